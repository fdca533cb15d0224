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
 * bench.fork, bench.only (a regular expression of case names), bench.work (a scratch folder).
 * With REVBRIDGE_OUT_OF_PROCESS=1 in the environment only the bridge runs, as "bridge-oop".
 */
public final class Bench {
    private static final int BATCHES = Integer.getInteger("bench.batches", 10);
    private static final long BATCH_NANOS = Long.getLong("bench.batchMillis", 50) * 1_000_000L;
    private static final int WARMUP_BATCHES = 3;
    private static final String KEY = "Software\\RevbridgeBench\\Bench";
    private static final boolean OUT_OF_PROCESS = "1".equals(System.getenv("REVBRIDGE_OUT_OF_PROCESS"));
    private static final String BRIDGE = OUT_OF_PROCESS ? "bridge-oop" : "bridge";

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
    private final JnaProvider jna;
    private final Pointer jnaContext;
    private final Path work;

    private Bench(PrintStream out) {
        this.out = out;
        this.fork = Integer.getInteger("bench.fork", 0);
        this.only = Pattern.compile(System.getProperty("bench.only", ".*"));
        this.work = Path.of(System.getProperty("bench.work", System.getProperty("java.io.tmpdir")));
        bridge = newRecord();
        if (OUT_OF_PROCESS) {
            floor = 0;
            jna = null;
            jnaContext = null;
        } else {
            String floorProvider = System.getProperty("bench.floorProvider");
            floor = Floor.open(floorProvider);
            if (floor == 0) throw new IllegalStateException("floor: cannot open " + floorProvider);
            jna = Native.load(System.getProperty("bench.jnaProvider"), JnaProvider.class);
            PointerByReference context = new PointerByReference();
            jna.SccInitialize(context, Pointer.NULL, "Sorvella for Java SCM v2", new byte[261],
                    new IntByReference(), new byte[261], new IntByReference(), new IntByReference());
            jnaContext = context.getValue();
        }
    }

    private static long newRecord() {
        long handle = JavaSCCInterface._initialize(KEY);
        if (handle == 0) throw new IllegalStateException("bridge: the bench provider did not start");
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
        int perBatch = 1;
        if (!op.timedAlone()) {
            while (time(op, perBatch) < BATCH_NANOS && perBatch < (1 << 24)) perBatch *= 2;
        }
        for (int i = 0; i < WARMUP_BATCHES; i++) time(op, perBatch);
        for (int batch = 0; batch < BATCHES; batch++) {
            double ns = (double) time(op, perBatch) / perBatch;
            out.printf("%s,%s,%d,%d,%d,%.1f%n", name, impl, count, fork, batch, ns);
        }
        out.flush();
        System.err.printf("  %-28s %-10s %12.1f ns%n", name, impl, (double) time(op, perBatch) / perBatch);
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
        measure("getVersion", BRIDGE, 0, () -> sink += JavaSCCInterface._getVersion(bridge));
        if (OUT_OF_PROCESS) return;
        measure("getVersion", "floor", 0, () -> sink += Floor.getVersion(floor));
        measure("getVersion", "jna", 0, () -> sink += jna.SccGetVersion());
    }

    private void checkout(String name, int count, boolean wide, boolean withJna) {
        String[] files = names(count, wide);
        String comment = "fixing the build";
        measure(name, BRIDGE, count,
                () -> sink += JavaSCCInterface._checkout(bridge, count, files, comment));
        if (OUT_OF_PROCESS) return;
        measure(name, "floor", count, () -> sink += Floor.checkout(floor, count, files, comment));
        if (withJna) {
            measure(name, "jna", count,
                    () -> sink += jna.SccCheckout(jnaContext, Pointer.NULL, count, files, comment, 0, Pointer.NULL));
        }
    }

    private void checkoutTraced() throws IOException {
        String[] files = names(10, false);
        Path trace = work.resolve("bench-trace.log");
        long traced = newRecord();
        JavaSCCInterface._setTracing(traced, 4, trace.toString());
        measure("checkout-10-trace4", BRIDGE, 10, new Op() {
            @Override
            public void run() {
                sink += JavaSCCInterface._checkout(traced, 10, files, "traced");
            }

            @Override
            public void finish() {}
        });
        JavaSCCInterface._setTracing(traced, 0, trace.toString());
        Files.deleteIfExists(trace);
        if (OUT_OF_PROCESS) return;
        measure("checkout-10-trace4", "floor", 10, () -> sink += Floor.checkout(floor, 10, files, "traced"));
    }

    private void queryInfo() {
        int count = 10_000;
        String[] files = names(count, false);
        measure("queryInfo-10000", BRIDGE, count,
                () -> sink += JavaSCCInterface._queryInfo(bridge, count, files).length);
        if (OUT_OF_PROCESS) return;
        measure("queryInfo-10000", "floor", count, () -> sink += Floor.queryInfo(floor, count, files).length);
    }

    private void messages() {
        int count = 100_000;
        String[] files = names(count, false);
        measure("messages-100000", BRIDGE, count, () -> {
            JavaSCCInterface._history(bridge, count, files);
            sink += expect(count, JavaSCCInterface._getErrList(bridge).length);
        });
        if (OUT_OF_PROCESS) return;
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
        measure(name, BRIDGE, count, new Op() {
            long record;

            @Override
            public void prepare() {
                record = newRecord();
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
        if (OUT_OF_PROCESS) return;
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
            out.printf("rss,%s,%d,%d,%d,%d%n", BRIDGE, calls, fork, calls / 100_000, residentKiB());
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
