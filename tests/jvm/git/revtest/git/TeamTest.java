// SPDX-License-Identifier: Apache-2.0
package revtest.git;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Two users of one repository on git daemon (127.0.0.1, tests/servers/serve.py), each with a
 * record of revgit through the bridge: a check-in is published, the other's status shows it out
 * of date once fetched, Get brings it, the same line changed by both is a conflict to fix, and a
 * server that never answers ends at the deadline.
 */
class TeamTest {
    private static final int OUTOFDATE = 0x0020;
    private static final long E_FIXMERGE = -19;
    private static final long E_CONNECTIONFAILURE = -29;

    private Process server;
    private final Map<String, String> facts = new HashMap<>();
    private Repo ann;
    private Repo bob;
    private long annHandle;
    private long bobHandle;

    /** A server of tests/servers/serve.py, its key=value lines read up to "ready". */
    private Process serve(String kind, Path work) throws IOException {
        ProcessBuilder builder = new ProcessBuilder("python3", "-B", System.getenv("REVBRIDGE_SERVE"),
            kind, "--work", work.toString(), "--deadline", "120");
        builder.redirectError(ProcessBuilder.Redirect.INHERIT);
        Process process = builder.start();
        BufferedReader lines = new BufferedReader(
            new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
        for (String line; (line = lines.readLine()) != null && !line.equals("ready");) {
            int equals = line.indexOf('=');
            if (equals > 0) facts.put(kind + "." + line.substring(0, equals), line.substring(equals + 1));
        }
        return process;
    }

    @BeforeEach
    void setUp() throws IOException {
        Revgit.install(null);
        Path work = Repo.folder("team");
        server = serve("daemon", work.resolve("server"));
        String url = facts.get("daemon.url");
        assertNotNull(url, "git daemon started");
        Repo seed = Repo.withFiles("team-seed", "a.txt", "b.txt");
        seed.git("push", "-q", url, "HEAD:refs/heads/main");
        Path annDir = Repo.folder("team-ann");
        Path bobDir = Repo.folder("team-bob");
        seed.git("clone", "-q", "-b", "main", url, annDir.toString());
        seed.git("clone", "-q", "-b", "main", url, bobDir.toString());
        ann = Repo.at(annDir);
        bob = Repo.at(bobDir);
        annHandle = Revgit.open(ann.dir);
        bobHandle = Revgit.open(bob.dir);
    }

    @AfterEach
    void tearDown() {
        JavaSCCInterface._uninitialize(annHandle);
        JavaSCCInterface._uninitialize(bobHandle);
        server.destroy();
    }

    /** Checks out, writes and checks in one file; the messages of the check-in. */
    private static List<String> change(long handle, Repo repo, String file, String content,
            long expected) {
        String[] names = Revgit.names(repo, file);
        assertEquals(Scc.OK, JavaSCCInterface._checkout(handle, 1, names, null));
        Revgit.messages(handle);
        repo.write(file, content);
        long rc = JavaSCCInterface._checkin(handle, 1, names, "a change of " + file);
        List<String> said = Revgit.messages(handle);
        assertEquals(expected, rc, String.join("\n", said));
        return said;
    }

    @Test
    void aCheckInIsPublishedAndGetBringsIt() {
        List<String> said = change(annHandle, ann, "a.txt", "ann's a\n", Scc.OK);
        assertTrue(said.stream().anyMatch(m -> m.contains("revgit: published")), said.toString());
        String[] a = Revgit.names(bob, "a.txt");
        assertEquals(Scc.CONTROLLED, JavaSCCInterface._queryInfo(bobHandle, 1, a)[0],
            "QueryInfo does not fetch");
        bob.git("fetch", "-q");
        assertEquals(Scc.CONTROLLED | OUTOFDATE, JavaSCCInterface._queryInfo(bobHandle, 1, a)[0]);
        assertEquals(Scc.OK, JavaSCCInterface._getFiles(bobHandle, 1, a));
        assertEquals("ann's a\n", bob.read("a.txt"));
        assertEquals(Scc.CONTROLLED, JavaSCCInterface._queryInfo(bobHandle, 1, a)[0]);
    }

    @Test
    void theSameLineChangedByBothIsAConflictToFix() {
        change(annHandle, ann, "a.txt", "ann's line\n", Scc.OK);
        change(bobHandle, bob, "a.txt", "bob's line\n", E_FIXMERGE);
        String text = bob.read("a.txt");
        assertTrue(text.contains("<<<<<<< yours") && text.contains("ann's line"), text);
        int status = JavaSCCInterface._queryInfo(bobHandle, 1, Revgit.names(bob, "a.txt"))[0];
        assertEquals(Scc.MINE | Scc.MERGED, status & (Scc.MINE | Scc.MERGED));
        bob.write("a.txt", "both\n");
        assertEquals(Scc.OK,
            JavaSCCInterface._checkin(bobHandle, 1, Revgit.names(bob, "a.txt"), "resolved"));
        ann.git("pull", "-q");
        assertEquals("both\n", ann.read("a.txt"));
    }

    @Test
    void aServerThatNeverAnswersEndsAtTheDeadline() throws IOException {
        Process silent = serve("silent", Repo.folder("team-silent"));
        try {
            bob.git("remote", "set-url", "origin", facts.get("silent.url"));
            bob.git("config", "revgit.networkTimeout", "1");
            long start = System.nanoTime();
            long rc = JavaSCCInterface._getFiles(bobHandle, 1, Revgit.names(bob, "a.txt"));
            long ms = (System.nanoTime() - start) / 1_000_000;
            assertEquals(E_CONNECTIONFAILURE, rc, String.join("\n", Revgit.messages(bobHandle)));
            assertTrue(ms >= 900 && ms < 20_000, ms + " ms");
        } finally {
            silent.destroy();
        }
    }
}
