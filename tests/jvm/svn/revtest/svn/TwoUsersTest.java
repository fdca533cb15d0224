// SPDX-License-Identifier: Apache-2.0
package revtest.svn;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermission;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revbridge.Project;
import revtest.support.Registry;

/**
 * Two users, alice and bob, each with a working copy of one repository that
 * svnserve serves on 127.0.0.1 (with a password file), and a session of
 * revsvn through the bridge: a file with svn:needs-lock can be checked out
 * by one of them only, and each sees the other's checkout.  svn stores one
 * user a server, so each user has a server of their own on one repository:
 * two svnserve processes on ports they were given, ended by the test and
 * by timeout(1).
 */
class TwoUsersTest {
    static final String KEY = "Software\\revbridge\\revsvn";
    static final int CONTROLLED = 0x0001, CHECKEDOUT = 0x0002, OUTOTHER = 0x0004,
        OUTEXCLUSIVE = 0x0008, OUTOFDATE = 0x0020, MODIFIED = 0x0800, OUTBYUSER = 0x1000;
    static final int LOCKED_BY_ME = CONTROLLED | CHECKEDOUT | OUTBYUSER | OUTEXCLUSIVE;
    static final int LOCKED_BY_OTHER = CONTROLLED | OUTOTHER | OUTEXCLUSIVE;
    static final long E_FILEOUTEXCLUSIVE = -7;
    // A name with a blank and letters beyond ASCII, through the bridge's conversion.
    static final String SPACED = "Pl\u00e4ne f\u00fcr \u00dcbermorgen.txt";

    private Path work;
    private long alice;
    private long bob;
    private final List<Process> servers = new ArrayList<>();

    static String run(Path folder, String... command) {
        try {
            Process process = new ProcessBuilder(command).directory(folder.toFile())
                .redirectErrorStream(true).start();
            byte[] out = process.getInputStream().readAllBytes();
            assertTrue(process.waitFor(60, TimeUnit.SECONDS), String.join(" ", command));
            String text = new String(out, StandardCharsets.UTF_8);
            assertEquals(0, process.exitValue(), String.join(" ", command) + ": " + text);
            return text;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            throw new IllegalStateException(e);
        }
    }

    static List<String> messages(long handle) {
        String[] list = JavaSCCInterface._getErrList(handle);
        return list == null ? List.of() : Arrays.asList(list);
    }

    /** svnserve of the repository on a free port of 127.0.0.1; its URL once it answers. */
    String serve() throws IOException, InterruptedException {
        for (int attempt = 0; attempt < 10; attempt++) {
            int port;
            try (ServerSocket probe = new ServerSocket(0, 1, InetAddress.getByName("127.0.0.1"))) {
                port = probe.getLocalPort();
            }
            Process server = new ProcessBuilder("timeout", "120", "svnserve", "--foreground", "-d",
                "--listen-host", "127.0.0.1", "--listen-port", String.valueOf(port), "-r", work.toString())
                .redirectErrorStream(true).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
            servers.add(server);
            for (int wait = 0; wait < 100 && server.isAlive(); wait++) {
                try {
                    new Socket(InetAddress.getByName("127.0.0.1"), port).close();
                    return "svn://127.0.0.1:" + port + "/repo";
                } catch (IOException notYet) {
                    Thread.sleep(20);
                }
            }
            server.destroy();
        }
        throw new IllegalStateException("svnserve did not start");
    }

    long open(String user, String password) throws IOException, InterruptedException {
        Path wc = work.resolve(user);
        String url = serve();
        // The password stored as a user's first svn call stores it.
        run(work, "svn", "checkout", "-q", "--non-interactive", "--username", user, "--password", password,
            "--config-option", "servers:global:store-plaintext-passwords=yes", url, wc.toString());
        long handle = JavaSCCInterface._initialize(KEY);
        assertNotEquals(0, handle, "initialize revsvn");
        long rc = JavaSCCInterface._openProject(handle, new Project(user, "", wc.toString(), ""));
        assertEquals(0, rc, "open as " + user + ": " + messages(handle));
        return handle;
    }

    // By the mode bits: the tests may run as root, whom Files.isWritable lets write anything.
    boolean writable(String user, String file) {
        try {
            return Files.getPosixFilePermissions(work.resolve(user).resolve(file))
                .contains(PosixFilePermission.OWNER_WRITE);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    String[] names(String user, String... files) {
        List<String> names = new ArrayList<>();
        for (String file : files) names.add(work.resolve(user).resolve(file).toString());
        return names.toArray(new String[0]);
    }

    int status(long handle, String user, String file) {
        return JavaSCCInterface._queryInfo(handle, 1, names(user, file))[0];
    }

    @BeforeEach
    void setUp() throws IOException, InterruptedException {
        String variant = System.getenv("REVBRIDGE_OUT_OF_PROCESS") != null ? "oop" : "inproc";
        work = Paths.get(System.getProperty("test.work"), "twousers-" + variant).toAbsolutePath();
        run(Paths.get("/"), "rm", "-rf", work.toString());
        Files.createDirectories(work);
        work = work.toRealPath();
        Registry.clear();
        Registry.install("revsvn.reg", "Subversion", KEY, System.getenv("REVSVN_LIBRARY"));
        run(work, "svnadmin", "create", "repo");
        Path seed = work.resolve("seed");
        run(work, "svn", "checkout", "-q", "file://" + work.resolve("repo"), seed.toString());
        Files.write(seed.resolve("plan.txt"), "plan\n".getBytes(StandardCharsets.UTF_8));
        Files.write(seed.resolve(SPACED), "draft\n".getBytes(StandardCharsets.UTF_8));
        run(seed, "svn", "add", "-q", "plan.txt", SPACED);
        run(seed, "svn", "propset", "-q", "svn:needs-lock", "*", "plan.txt", SPACED);
        run(seed, "svn", "commit", "-q", "--username", "admin", "-m", "start");
        Files.write(work.resolve("repo/conf/svnserve.conf"),
            ("[general]\nanon-access = none\nauth-access = write\npassword-db = passwd\n"
                + "realm = revsvn-jvm\n").getBytes(StandardCharsets.UTF_8));
        Files.write(work.resolve("repo/conf/passwd"),
            "[users]\nalice = a-secret\nbob = b-secret\n".getBytes(StandardCharsets.UTF_8));
        alice = open("alice", "a-secret");
        bob = open("bob", "b-secret");
    }

    @AfterEach
    void tearDown() throws InterruptedException {
        for (long handle : new long[] {alice, bob}) {
            if (handle == 0) continue;
            JavaSCCInterface._closeProject(handle);
            JavaSCCInterface._uninitialize(handle);
        }
        // SIGTERM, which timeout(1) passes on to svnserve (SIGKILL would
        // end timeout alone and leave svnserve running).
        for (Process server : servers) {
            server.destroy();
            server.waitFor(10, TimeUnit.SECONDS);
        }
    }

    @Test
    void onlyOneCanCheckOutAndEachSeesTheOther() {
        for (String file : new String[] {"plan.txt", SPACED}) {
            assertFalse(writable("alice", file), file);
            assertEquals(0, JavaSCCInterface._checkout(alice, 1, names("alice", file), "mine now"),
                file + ": " + messages(alice));
            assertTrue(writable("alice", file), file);
            messages(bob);
            assertEquals(E_FILEOUTEXCLUSIVE, JavaSCCInterface._checkout(bob, 1, names("bob", file), "mine"),
                file);
            String said = String.join("\n", messages(bob));
            assertTrue(said.contains("checked out by alice since ") && said.contains("(\"mine now\")"),
                said);
            assertEquals(LOCKED_BY_OTHER, status(bob, "bob", file), file);
            assertEquals(LOCKED_BY_ME, status(alice, "alice", file), file);
        }
    }

    @Test
    void aCheckInReleasesTheLockAndTheOtherGetsIt() throws IOException {
        assertEquals(0, JavaSCCInterface._checkout(alice, 1, names("alice", SPACED), "editing"));
        Files.write(work.resolve("alice").resolve(SPACED), "final\n".getBytes(StandardCharsets.UTF_8));
        assertEquals(LOCKED_BY_ME | MODIFIED, status(alice, "alice", SPACED));
        assertEquals(0, JavaSCCInterface._checkin(alice, 1, names("alice", SPACED), "the final text"),
            String.valueOf(messages(alice)));
        assertEquals(CONTROLLED, status(alice, "alice", SPACED));
        assertEquals(CONTROLLED | OUTOFDATE, status(bob, "bob", SPACED));
        assertEquals(0, JavaSCCInterface._getFiles(bob, 1, names("bob", SPACED)), String.valueOf(messages(bob)));
        assertEquals("final\n", new String(Files.readAllBytes(work.resolve("bob").resolve(SPACED)),
            StandardCharsets.UTF_8));
        assertEquals(0, JavaSCCInterface._checkout(bob, 1, names("bob", SPACED), "my turn"),
            String.valueOf(messages(bob)));
        assertEquals(LOCKED_BY_OTHER, status(alice, "alice", SPACED));
        String log = run(work.resolve("bob"), "svn", "log", "-q", SPACED);
        assertTrue(log.contains("r2 | alice"), log);
    }
}
