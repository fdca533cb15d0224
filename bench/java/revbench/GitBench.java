// SPDX-License-Identifier: Apache-2.0
package revbench;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.regex.Pattern;

/**
 * revgit through the bridge in process against git alone doing the same work, on repositories of
 * 10,000 and 100,000 files in 100 folders with 1 % of them modified.  Each case runs
 * {@code bench.gitRuns} times (after 3 warm-up runs), revgit and git taking turns, and every run
 * is one CSV line "case,impl,names,fork,run,ns" (impl "revgit" or "git").  git alone runs with
 * the environment revgit gives git (GIT_OPTIONAL_LOCKS=0, LC_ALL=C), its output read whole.
 */
public final class GitBench {
    private static final int RUNS = Integer.getInteger("bench.gitRuns", 15);
    private static final int WARMUP = 3;
    private static final String KEY = "Software\\revbridge\\revgit";

    static volatile long sink;

    /** The project of the bridge's records: the repository's folder. */
    public static final class GitProject {
        private final String folder;

        GitProject(String folder) {
            this.folder = folder;
        }

        public String getUser() { return "bench"; }
        public String getProjectName() { return ""; }
        public String getLocalPath() { return folder; }
        public String reGetLocalPath() { return folder; }
        public String getAuxProjPath() { return ""; }
        public void setUser(String s) {}
        public void setProjectName(String s) {}
        public void setLocalPath(String s) {}
        public void setAuxProjPath(String s) {}
    }

    /** One timed step, with untimed work before and after. */
    interface Step {
        default void before() throws Exception {}

        void run() throws Exception;

        default void after() throws Exception {}
    }

    private final PrintStream out;
    private final Pattern only;
    private final int fork;

    private GitBench(PrintStream out) {
        this.out = out;
        this.only = Pattern.compile(System.getProperty("bench.only", ".*"));
        this.fork = Integer.getInteger("bench.fork", 1);
    }

    static String git(Path folder, String... args) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of("git", "-C", folder.toString()));
        command.addAll(List.of(args));
        ProcessBuilder builder = new ProcessBuilder(command);
        Map<String, String> environment = builder.environment();
        environment.put("GIT_OPTIONAL_LOCKS", "0");
        environment.put("LC_ALL", "C");
        environment.put("GIT_TERMINAL_PROMPT", "0");
        builder.redirectErrorStream(true);
        Process process = builder.start();
        byte[] output;
        try (InputStream stream = process.getInputStream()) {
            output = stream.readAllBytes();
        }
        int code = process.waitFor();
        if (code != 0) {
            throw new IllegalStateException("git " + String.join(" ", args) + ": exit code " + code
                    + ": " + new String(output, StandardCharsets.UTF_8));
        }
        sink += output.length;
        return new String(output, StandardCharsets.UTF_8);
    }

    /** A committed repository of `count` files in 100 folders, 1 % of them modified. */
    static String[] repository(Path repo, int count) throws Exception {
        Files.createDirectories(repo);
        git(repo, "init", "-q");
        git(repo, "config", "user.name", "Bench");
        git(repo, "config", "user.email", "bench@example.org");
        String[] names = new String[count];
        for (int i = 0; i < count; i++) {
            Path folder = repo.resolve(String.format("d%02d", i % 100));
            Files.createDirectories(folder);
            Path file = folder.resolve(String.format("file %06d.txt", i));
            Files.writeString(file, "line " + i + "\n");
            names[i] = file.toString();
        }
        git(repo, "add", "-A");
        git(repo, "commit", "-q", "-m", "bench");
        for (int i = 0; i < count; i += 100) Files.writeString(Path.of(names[i]), "changed\n", java.nio.file.StandardOpenOption.APPEND);
        return names;
    }

    static long open(Path repo) {
        long handle = JavaSCCInterface._initialize(KEY);
        if (handle == 0) throw new IllegalStateException("revgit did not start");
        long rc = JavaSCCInterface._openProject(handle, new GitProject(repo.toString()));
        if (rc != 0) throw new IllegalStateException("revgit: _openProject gave " + rc);
        return handle;
    }

    private static long time(Step step) throws Exception {
        step.before();
        long start = System.nanoTime();
        step.run();
        long ns = System.nanoTime() - start;
        step.after();
        return ns;
    }

    /** revgit and git take turns, so that both meet the same state of the machine. */
    private void compare(String name, int files, Step revgit, Step git) throws Exception {
        compare(name, files, "revgit", revgit, "git", git);
    }

    /** The same with other names for the two sides (the second is the baseline). */
    private void compare(String name, int files, String first, Step revgit, String second, Step git)
            throws Exception {
        if (!only.matcher(name).matches()) return;
        for (int i = 0; i < WARMUP; i++) {
            time(revgit);
            time(git);
        }
        List<Long> revgitTimes = new ArrayList<>();
        List<Long> gitTimes = new ArrayList<>();
        for (int run = 0; run < RUNS; run++) {
            long a = time(revgit);
            long b = time(git);
            out.printf("%s,%s,%d,%d,%d,%d%n", name, first, files, fork, run, a);
            out.printf("%s,%s,%d,%d,%d,%d%n", name, second, files, fork, run, b);
            revgitTimes.add(a);
            gitTimes.add(b);
        }
        out.flush();
        revgitTimes.sort(null);
        gitTimes.sort(null);
        System.err.printf("  %-24s %s %9.2f ms   %s %9.2f ms%n", name, first,
                revgitTimes.get(RUNS / 2) / 1e6, second, gitTimes.get(RUNS / 2) / 1e6);
    }

    /** SccQueryInfo of every name: every file is controlled, 1 % are modified. */
    private static Step queryInfoStep(long handle, String[] names) {
        int count = names.length;
        return () -> {
            int[] statuses = JavaSCCInterface._queryInfo(handle, count, names);
            if (statuses == null || statuses.length != count) throw new IllegalStateException("_queryInfo");
            if ((statuses[0] & 0x0800) == 0 || (statuses[1] & 0x0001) == 0) {
                throw new IllegalStateException("unexpected statuses " + statuses[0] + " " + statuses[1]);
            }
            sink += statuses[count - 1];
        };
    }

    /** `work`, timed after the file was given a new line of its own (untimed). */
    private static Step edited(String file, String who, int[] round, Step work) {
        return new Step() {
            @Override
            public void before() throws IOException {
                Files.writeString(Path.of(file), who + round[0]++ + "\n");
            }

            @Override
            public void run() throws Exception {
                work.run();
            }
        };
    }

    /** SccCheckin of the one file, edited first. */
    private static Step checkinStep(long handle, String[] one, int[] round) {
        return edited(one[0], "revgit ", round, () -> {
            long rc = JavaSCCInterface._checkin(handle, 1, one, "bench");
            if (rc != 0) throw new IllegalStateException("_checkin gave " + rc);
        });
    }

    private void queryInfo(Path repo, String[] names) throws Exception {
        long handle = open(repo);
        int count = names.length;
        compare("git-queryInfo-" + count, count, queryInfoStep(handle, names),
                () -> git(repo, "status", "--porcelain=v2", "-z"));
        JavaSCCInterface._uninitialize(handle);
    }

    private void checkoutAndCheckin(Path repo, String[] names) throws Exception {
        long handle = open(repo);
        int count = names.length;
        String[] one = {names[1]};
        String relative = repo.relativize(Path.of(names[1])).toString();
        compare("git-checkout-1-of-" + count, count,
                new Step() {
                    @Override
                    public void run() {
                        long rc = JavaSCCInterface._checkout(handle, 1, one, null);
                        if (rc != 0) throw new IllegalStateException("_checkout gave " + rc);
                    }

                    @Override
                    public void after() {
                        JavaSCCInterface._uncheckout(handle, 1, one);
                    }
                },
                () -> git(repo, "ls-files", "-z", "--", relative));
        int[] round = {0};
        compare("git-checkin-1-of-" + count, count, checkinStep(handle, one, round),
                edited(one[0], "git ", round,
                        () -> git(repo, "commit", "-q", "--only", "-m", "bench", "--", relative)));
        JavaSCCInterface._uninitialize(handle);
    }

    /** A server of tests/servers/serve.py on 127.0.0.1: what it printed; ended with the JVM. */
    private static Map<String, String> serve(String kind, Path work, List<Process> started)
            throws Exception {
        String serve = System.getProperty("bench.serve");
        ProcessBuilder builder = new ProcessBuilder("python3", "-B", serve, kind, "--work",
                work.toString(), "--deadline", "1800");
        builder.redirectError(ProcessBuilder.Redirect.INHERIT);
        Process process = builder.start();
        started.add(process);
        Map<String, String> values = new java.util.HashMap<>();
        java.io.BufferedReader lines = new java.io.BufferedReader(
                new java.io.InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        for (String line; (line = lines.readLine()) != null && !line.equals("ready");) {
            int equals = line.indexOf('=');
            if (equals > 0) values.put(line.substring(0, equals), line.substring(equals + 1));
        }
        if (!values.containsKey("url")) throw new IllegalStateException(kind + " did not start: " + values);
        return values;
    }

    /** git daemon on 127.0.0.1 from tests/servers/serve.py: its URL; ended with the JVM. */
    private static String daemon(Path work, List<Process> started) throws Exception {
        return serve("daemon", work, started).get("url");
    }

    /**
     * Exclusive checkouts on the lock server beside the smart-HTTP repository (serve.py lfs): a
     * clone of 10,000 files, all lockable (revgit.lockAll), 100 of them locked.  SccQueryInfo of
     * every file, asking the server on every call (revgit.lockCacheSeconds 0), against the same
     * call on the same repository without lockable files; SccCheckout of one file (then undone,
     * untimed) against git lfs lock of it (then unlocked, untimed).
     */
    private void locks(Path work) throws Exception {
        int count = 10_000;
        if (!only.matcher("git-locks-queryInfo-" + count).matches()
                && !only.matcher("git-locks-checkout-1-of-" + count).matches()) {
            return;
        }
        List<Process> started = new ArrayList<>();
        try {
            Map<String, String> server = serve("lfs", work.resolve("lfs"), started);
            Path repo = work.resolve("locks-" + count);
            System.err.println("making a repository of " + count + " files, published on " + server.get("url"));
            String[] names = repository(repo, count);
            git(repo, "config", "credential.helper", "store --file=" + server.get("credentials_alice"));
            git(repo, "remote", "add", "origin", server.get("url_alice"));
            git(repo, "push", "-q", "-u", "origin", "HEAD");
            git(repo, "config", "revgit.lockCacheSeconds", "0");
            long plain = open(repo);
            git(repo, "config", "revgit.lockAll", "true");
            for (int i = 0; i < count; i += count / 100) {
                git(repo, "lfs", "lock", repo.relativize(Path.of(names[i + 2])).toString());
            }
            long locking = open(repo);
            compare("git-locks-queryInfo-" + count, count, "revgit-100-locked", queryInfoStep(locking, names),
                    "revgit-no-locks", queryInfoStep(plain, names));
            String[] one = {names[3]};
            String relative = repo.relativize(Path.of(names[3])).toString();
            compare("git-locks-checkout-1-of-" + count, count, "revgit",
                    new Step() {
                        @Override
                        public void run() {
                            long rc = JavaSCCInterface._checkout(locking, 1, one, null);
                            if (rc != 0) throw new IllegalStateException("_checkout gave " + rc);
                        }

                        @Override
                        public void after() {
                            JavaSCCInterface._uncheckout(locking, 1, one);
                        }
                    },
                    "git", new Step() {
                        @Override
                        public void run() throws Exception {
                            git(repo, "lfs", "lock", relative);
                        }

                        @Override
                        public void after() throws Exception {
                            git(repo, "lfs", "unlock", relative);
                        }
                    });
            JavaSCCInterface._uninitialize(locking);
            JavaSCCInterface._uninitialize(plain);
        } finally {
            for (Process process : started) process.destroy();
        }
    }

    /**
     * revgit with sync on against git's own commands, on a clone of 10,000 files whose upstream is
     * on git daemon on 127.0.0.1: Get with nothing new against git pull --ff-only, Check In of one
     * file against git commit --only and git push, SccQueryInfo of every file against git status.
     */
    private void team(Path work) throws Exception {
        int count = 10_000;
        if (!only.matcher("git-team-get-nothing-new-" + count).matches()
                && !only.matcher("git-team-checkin-1-of-" + count).matches()
                && !only.matcher("git-team-queryInfo-" + count).matches()) {
            return;
        }
        List<Process> started = new ArrayList<>();
        try {
            String url = daemon(work.resolve("daemon"), started);
            Path repo = work.resolve("team-" + count);
            System.err.println("making a repository of " + count + " files, published on " + url);
            String[] names = repository(repo, count);
            git(repo, "remote", "add", "origin", url);
            git(repo, "push", "-q", "-u", "origin", "HEAD");
            long handle = open(repo);
            String[] one = {names[1]};
            String relative = repo.relativize(Path.of(names[1])).toString();
            compare("git-team-get-nothing-new-" + count, count,
                    () -> {
                        long rc = JavaSCCInterface._getFiles(handle, 1, one);
                        if (rc != 0) throw new IllegalStateException("_getFiles gave " + rc);
                    },
                    () -> git(repo, "pull", "-q", "--ff-only"));
            int[] round = {0};
            compare("git-team-checkin-1-of-" + count, count, checkinStep(handle, one, round),
                    edited(one[0], "git ", round, () -> {
                        git(repo, "commit", "-q", "--only", "-m", "bench", "--", relative);
                        git(repo, "push", "-q", "origin", "HEAD");
                    }));
            compare("git-team-queryInfo-" + count, count, queryInfoStep(handle, names),
                    () -> git(repo, "status", "--porcelain=v2", "-z"));
            JavaSCCInterface._uninitialize(handle);
        } finally {
            for (Process process : started) process.destroy();
        }
    }

    public static void main(String[] args) throws Exception {
        Path work = Path.of(System.getProperty("bench.work"));
        Path csv = Path.of(System.getProperty("bench.out"));
        try (PrintStream out = new PrintStream(
                Files.newOutputStream(csv, java.nio.file.StandardOpenOption.CREATE,
                        java.nio.file.StandardOpenOption.APPEND), true, "UTF-8")) {
            GitBench bench = new GitBench(out);
            for (int count : new int[] {10_000, 100_000}) {
                if (!bench.only.matcher("git-queryInfo-" + count).matches()
                        && !bench.only.matcher("git-checkout-1-of-" + count).matches()
                        && !bench.only.matcher("git-checkin-1-of-" + count).matches()) {
                    continue;
                }
                Path repo = work.resolve("git-" + count);
                System.err.println("making a repository of " + count + " files");
                String[] names = repository(repo, count);
                bench.queryInfo(repo, names);
                if (count == 100_000) bench.checkoutAndCheckin(repo, names);
            }
            bench.team(work);
            bench.locks(work);
        }
    }
}
