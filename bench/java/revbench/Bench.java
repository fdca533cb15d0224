// SPDX-License-Identifier: Apache-2.0
package revbench;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import com.sun.jna.Native;
import com.sun.jna.Pointer;
import com.sun.jna.ptr.IntByReference;
import com.sun.jna.ptr.PointerByReference;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Function;
import java.util.regex.Pattern;

/**
 * One fork of the benchmarks.  Each case is calibrated (the batch grows until it takes
 * {@code bench.batchMillis}), warmed up for a few batches, and then measured in
 * {@code bench.batches} batches; every batch is one CSV line "case,impl,names,fork,batch,ns".
 * scripts/bench.sh runs several forks and bench/report.py takes medians and spreads.
 *
 * <p>Properties: bench.floorProvider and bench.jnaProvider (copies of the provider library, so
 * that each caller has a provider of its own: the provider keeps the text-out callback of the
 * last SccOpenProject; the bridge's comes from the registry), bench.out (the CSV file, appended),
 * bench.fork, bench.only (a regular expression of case names), bench.work (a scratch folder),
 * bench.host (set: the provider is also registered to be served by a provider host, whose rows
 * are "bridge-oop"; the two take turns batch by batch, so that a ratio of the two compares
 * batches that ran on the same machine at the same time).
 */
public final class Bench {
    private static final int BATCHES = Integer.getInteger("bench.batches", 10);
    private static final long BATCH_NANOS = Long.getLong("bench.batchMillis", 50) * 1_000_000L;
    private static final int WARMUP_BATCHES = 3;
    private static final String KEY = "Software\\RevbridgeBench\\Bench";
    private static final String HOST_KEY = "Software\\RevbridgeBench\\BenchHost";

    static volatile long sink;

    /** One operation; only run() is timed. */
    interface Op {
        default void prepare() {}

        void run();

        default void finish() {}

        default boolean timedAlone() {
            return false;
        }
    }

    /** The project object of the bridge's records. */
    public static final class BenchProject {
        public String getUser() { return "user"; }
        public String getProjectName() { return "project"; }
        public String getLocalPath() { return "/work/project"; }
        public String reGetLocalPath() { return "/work/project"; }
        public String getAuxProjPath() { return ""; }
        public void setUser(String s) {}
        public void setProjectName(String s) {}
        public void setLocalPath(String s) {}
        public void setAuxProjPath(String s) {}
    }

    private final PrintStream out;
    private final int fork;
    private final Pattern only;
    private final long floor;
    private final long bridge;
    private final long host;
    private final JnaProvider jna;
    private final Pointer jnaContext;
    private final Path work;

    private Bench(PrintStream out) {
        this.out = out;
        this.fork = Integer.getInteger("bench.fork", 0);
        this.only = Pattern.compile(System.getProperty("bench.only", ".*"));
        this.work = Path.of(System.getProperty("bench.work", System.getProperty("java.io.tmpdir")));
        bridge = newRecord(KEY);
        host = System.getProperty("bench.host") != null ? newRecord(HOST_KEY) : 0;
        String floorProvider = System.getProperty("bench.floorProvider");
        floor = Floor.open(floorProvider);
        if (floor == 0) throw new IllegalStateException("floor: cannot open " + floorProvider);
        jna = Native.load(System.getProperty("bench.jnaProvider"), JnaProvider.class);
        PointerByReference context = new PointerByReference();
        jna.SccInitialize(context, Pointer.NULL, "Sorvella for Java SCM v2", new byte[261],
                new IntByReference(), new byte[261], new IntByReference(), new IntByReference());
        jnaContext = context.getValue();
    }

    private static long newRecord(String key) {
        long handle = JavaSCCInterface._initialize(key);
        if (handle == 0) throw new IllegalStateException("bridge: the bench provider did not start (" + key + ")");
        if (JavaSCCInterface._openProject(handle, new BenchProject()) != 0) {
            throw new IllegalStateException("bridge: _openProject failed");
        }
        return handle;
    }

    /** `count` names of exactly 75 characters; `wide` puts é and CJK in them. */
    static String[] names(int count, boolean wide) {
        String[] names = new String[count];
        for (int i = 0; i < count; i++) {
            String base = wide
                    ? String.format("src/main/résumé/données/模块/组件/文件%08d/", i)
                    : String.format("src/main/java/org/example/module/package/sub/Component%08d/", i);
            StringBuilder name = new StringBuilder(base);
            while (name.length() < 73) name.append(wide ? 'é' : 'x');
            name.setLength(73);
            names[i] = name.append(".c").toString();
        }
        return names;
    }

    private void measure(String name, String impl, int count, Op op) {
        if (!only.matcher(name).matches()) return;
        measureInTurn(name, count, List.of(impl), List.of(op));
    }

    /** A record of the bridge: its key, its handle and the name of its rows. */
    record Bridge(String impl, String key, long handle) {}

    /**
     * The bridge in process and, with bench.host, out of process; `opFor` makes the operation
     * on a record.
     */
    private void measureBridge(String name, int count, Function<Bridge, Op> opFor) {
        if (!only.matcher(name).matches()) return;
        List<String> impls = new ArrayList<>(List.of("bridge"));
        List<Op> ops = new ArrayList<>(List.of(opFor.apply(new Bridge("bridge", KEY, bridge))));
        if (host != 0 && !name.equals("populate-1000000")) {
            impls.add("bridge-oop");
            ops.add(opFor.apply(new Bridge("bridge-oop", HOST_KEY, host)));
        }
        measureInTurn(name, count, impls, ops);
    }

    /** Each operation calibrated and warmed up, then their batches in turn. */
    private void measureInTurn(String name, int count, List<String> impls, List<Op> ops) {
        int[] perBatch = new int[ops.size()];
        for (int k = 0; k < ops.size(); k++) {
            Op op = ops.get(k);
            perBatch[k] = 1;
            if (!op.timedAlone()) {
                while (time(op, perBatch[k]) < BATCH_NANOS && perBatch[k] < (1 << 24)) perBatch[k] *= 2;
            }
        }
        for (int i = 0; i < WARMUP_BATCHES; i++) {
            for (int k = 0; k < ops.size(); k++) time(ops.get(k), perBatch[k]);
        }
        double[] last = new double[ops.size()];
        for (int batch = 0; batch < BATCHES; batch++) {
            for (int k = 0; k < ops.size(); k++) {
                double ns = (double) time(ops.get(k), perBatch[k]) / perBatch[k];
                out.printf("%s,%s,%d,%d,%d,%.1f%n", name, impls.get(k), count, fork, batch, ns);
                last[k] = ns;
            }
        }
        out.flush();
        for (int k = 0; k < ops.size(); k++) {
            System.err.printf("  %-28s %-10s %12.1f ns%n", name, impls.get(k), last[k]);
        }
    }

    /** Every implementation must have done the whole work, or its time means nothing. */
    private static int expect(int wanted, int got) {
        if (got != wanted) throw new IllegalStateException("expected " + wanted + " results, got " + got);
        return got;
    }

    private static long time(Op op, int times) {
        if (op.timedAlone()) {
            long total = 0;
            for (int i = 0; i < times; i++) {
                op.prepare();
                long start = System.nanoTime();
                op.run();
                total += System.nanoTime() - start;
                op.finish();
            }
            return total;
        }
        long start = System.nanoTime();
        for (int i = 0; i < times; i++) op.run();
        return System.nanoTime() - start;
    }

    private void getVersion() {
        measureBridge("getVersion", 0, b -> () -> sink += JavaSCCInterface._getVersion(b.handle()));
        measure("getVersion", "floor", 0, () -> sink += Floor.getVersion(floor));
        measure("getVersion", "jna", 0, () -> sink += jna.SccGetVersion());
    }

    private void checkout(String name, int count, boolean wide, boolean withJna) {
        String[] files = names(count, wide);
        String comment = "fixing the build";
        measureBridge(name, count,
                b -> () -> sink += JavaSCCInterface._checkout(b.handle(), count, files, comment));
        measure(name, "floor", count, () -> sink += Floor.checkout(floor, count, files, comment));
        if (withJna) {
            measure(name, "jna", count,
                    () -> sink += jna.SccCheckout(jnaContext, Pointer.NULL, count, files, comment, 0, Pointer.NULL));
        }
    }

    private void checkoutTraced() throws IOException {
        String[] files = names(10, false);
        List<Long> tracedRecords = new ArrayList<>();
        List<Path> traces = new ArrayList<>();
        measureBridge("checkout-10-trace4", 10, b -> {
            Path trace = work.resolve("bench-trace-" + b.impl() + ".log");
            long traced = newRecord(b.key());
            JavaSCCInterface._setTracing(traced, 4, trace.toString());
            tracedRecords.add(traced);
            traces.add(trace);
            return () -> sink += JavaSCCInterface._checkout(traced, 10, files, "traced");
        });
        for (int i = 0; i < tracedRecords.size(); i++) {
            JavaSCCInterface._setTracing(tracedRecords.get(i), 0, traces.get(i).toString());
            JavaSCCInterface._uninitialize(tracedRecords.get(i));
            Files.deleteIfExists(traces.get(i));
        }
        measure("checkout-10-trace4", "floor", 10, () -> sink += Floor.checkout(floor, 10, files, "traced"));
    }

    private void queryInfo() {
        int count = 10_000;
        String[] files = names(count, false);
        measureBridge("queryInfo-10000", count,
                b -> () -> sink += JavaSCCInterface._queryInfo(b.handle(), count, files).length);
        measure("queryInfo-10000", "floor", count, () -> sink += Floor.queryInfo(floor, count, files).length);
    }

    private void messages() {
        int count = 100_000;
        String[] files = names(count, false);
        measureBridge("messages-100000", count, b -> () -> {
            JavaSCCInterface._history(b.handle(), count, files);
            sink += expect(count, JavaSCCInterface._getErrList(b.handle()).length);
        });
        measure("messages-100000", "floor", count, () -> {
            Floor.history(floor, count, files);
            sink += expect(count, Floor.getErrList(floor).length);
        });
    }

    /** _populateList and _getPopulateList of the kept names, each on a new record. */
    private void populate(int count) {
        String[] files = names(count, false);
        String[] none = new String[0];
        String name = "populate-" + count;
        measureBridge(name, count, b -> new Op() {
            long record;

            @Override
            public void prepare() {
                record = newRecord(b.key());
            }

            @Override
            public void run() {
                JavaSCCInterface._populateList(record, 0, count, files);
                sink += expect(count, JavaSCCInterface._getPopulateList(record, 1).length);
            }

            @Override
            public void finish() {
                // A pass of no names lets the names of this one go.
                JavaSCCInterface._populateList(record, 0, 0, none);
                JavaSCCInterface._uninitialize(record);
            }

            @Override
            public boolean timedAlone() {
                return true;
            }
        });
        measure(name, "floor", count, new Op() {
            @Override
            public void run() {
                Floor.populateList(floor, 0, count, files);
                sink += expect(count, Floor.getPopulateList(floor, 1).length);
            }

            @Override
            public void finish() {
                Floor.reset(floor);
            }

            @Override
            public boolean timedAlone() {
                return true;
            }
        });
    }

    /** Resident memory over a million _checkout calls of 10 names, every 100,000 calls. */
    private void residentMemory() throws IOException {
        if (!only.matcher("rss").matches()) return;
        String[] files = names(10, false);
        for (int i = 0; i < 100_000; i++) sink += JavaSCCInterface._checkout(bridge, 10, files, "rss");
        for (int calls = 0; calls <= 1_000_000; calls += 100_000) {
            if (calls > 0) {
                for (int i = 0; i < 100_000; i++) sink += JavaSCCInterface._checkout(bridge, 10, files, "rss");
            }
            out.printf("rss,%s,%d,%d,%d,%d%n", "bridge", calls, fork, calls / 100_000, residentKiB());
        }
        out.flush();
    }

    private static long residentKiB() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
        }
        return -1;
    }

    public static void main(String[] args) throws IOException {
        Path csv = Path.of(System.getProperty("bench.out"));
        try (PrintStream out = new PrintStream(
                Files.newOutputStream(csv, java.nio.file.StandardOpenOption.CREATE,
                        java.nio.file.StandardOpenOption.APPEND), true, "UTF-8")) {
            Bench bench = new Bench(out);
            bench.getVersion();
            for (int count : new int[] {1, 10, 100, 1_000, 10_000, 100_000}) {
                bench.checkout("checkout-" + count, count, false, true);
            }
            bench.checkout("checkout-10000-nonascii", 10_000, true, true);
            bench.checkoutTraced();
            bench.queryInfo();
            bench.messages();
            bench.populate(100_000);
            bench.populate(1_000_000);
            bench.residentMemory();
        }
        List<String> done = new ArrayList<>(Arrays.asList(args));
        System.err.println("fork " + Integer.getInteger("bench.fork", 0) + " done " + done);
    }
}
