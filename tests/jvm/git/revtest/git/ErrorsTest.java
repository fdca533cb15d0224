// SPDX-License-Identifier: Apache-2.0
package revtest.git;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Files;
import java.util.List;
import org.junit.jupiter.api.Test;
import revbridge.Project;

/** git failing, and names git cannot take: a result code and git's own words, never a hang. */
class ErrorsTest {
    private static boolean said(List<String> messages, String part) {
        return messages.stream().anyMatch(m -> m.contains(part));
    }

    @Test
    void nothingToCommit() {
        Revgit.install(null);
        Repo repo = Repo.withFiles("nothing", "a.txt");
        long handle = Revgit.open(repo.dir);
        assertEquals(Scc.OK, JavaSCCInterface._checkout(handle, 1, Revgit.names(repo, "a.txt"), null));
        assertEquals(Scc.E_OPNOTPERFORMED, JavaSCCInterface._checkin(handle, 1, Revgit.names(repo, "a.txt"), "none"));
        List<String> messages = Revgit.messages(handle);
        assertTrue(said(messages, "3 revgit: git commit failed (exit code 1)"), messages.toString());
        assertTrue(said(messages, "nothing to commit"), messages.toString());
        assertEquals(1, repo.commitCount());
        assertEquals(Scc.MINE, JavaSCCInterface._queryInfo(handle, 1, Revgit.names(repo, "a.txt"))[0], "still checked out");
    }

    @Test
    void aLockedIndex() throws Exception {
        Revgit.install(null);
        Repo repo = Repo.withFiles("locked", "a.txt");
        long handle = Revgit.open(repo.dir);
        repo.append("a.txt", "x\n");
        Files.write(repo.dir.resolve(".git/index.lock"), new byte[0]);
        assertEquals(Scc.E_ACCESSFAILURE, JavaSCCInterface._checkin(handle, 1, Revgit.names(repo, "a.txt"), "x"));
        assertTrue(said(Revgit.messages(handle), "index.lock"));
        // Reading needs no lock.
        assertEquals(Scc.EDITED, JavaSCCInterface._queryInfo(handle, 1, Revgit.names(repo, "a.txt"))[0]);
        Files.delete(repo.dir.resolve(".git/index.lock"));
        assertEquals(Scc.OK, JavaSCCInterface._checkin(handle, 1, Revgit.names(repo, "a.txt"), "x"));
    }

    @Test
    void theRepositoryWentAway() throws Exception {
        Revgit.install(null);
        Repo repo = Repo.withFiles("vanished", "a.txt");
        long handle = Revgit.open(repo.dir);
        Repo.deleteTree(repo.dir.resolve(".git"));
        repo.append("a.txt", "x\n");
        assertEquals(Scc.E_FILENOTCONTROLLED, JavaSCCInterface._checkin(handle, 1, Revgit.names(repo, "a.txt"), "x"));
        assertTrue(said(Revgit.messages(handle), "not a git repository"));
        int[] statuses = JavaSCCInterface._queryInfo(handle, 1, Revgit.names(repo, "a.txt"));
        assertEquals(-1, statuses[0]);
    }

    @Test
    void theWorkTreeWentAway() throws Exception {
        Revgit.install(null);
        Repo repo = Repo.withFiles("deleted", "a.txt");
        long handle = Revgit.open(repo.dir);
        Repo.deleteTree(repo.dir);
        // git is not started in a folder that is gone: a non-specific error, with the reason.
        assertEquals(-15, JavaSCCInterface._checkin(handle, 1, Revgit.names(repo, "a.txt"), "x"));
        assertEquals(-15, JavaSCCInterface._getFiles(handle, 1, Revgit.names(repo, "a.txt")));
        List<String> messages = Revgit.messages(handle);
        assertTrue(said(messages, "3 revgit: git was not run: no folder " + repo.dir), messages.toString());
    }

    @Test
    void outsideTheWorkTreeAndMissingFiles() {
        Revgit.install(null);
        Repo repo = Repo.withFiles("inside", "a.txt");
        Repo other = Repo.withFiles("outside", "b.txt");
        long handle = Revgit.open(repo.dir);
        String[] outside = Revgit.names(other, "b.txt");
        assertEquals(Scc.E_FILENOTCONTROLLED, JavaSCCInterface._checkout(handle, 1, outside, null));
        assertTrue(Revgit.messages(handle).contains("3 revgit: " + outside[0] + " lies outside the work tree " + repo.dir));
        assertEquals(Scc.E_FILENOTCONTROLLED, JavaSCCInterface._add(handle, 1, outside, "x"));
        assertEquals(Scc.E_FILENOTCONTROLLED, JavaSCCInterface._diff(handle, repo.dir.getParent().resolve("x").toString()));
        assertEquals(1, other.commitCount());
        // A path that climbs out with ".." is outside too.
        String climbing = repo.dir + "/../outside/b.txt";
        assertEquals(Scc.E_FILENOTCONTROLLED, JavaSCCInterface._checkout(handle, 1, new String[] {climbing}, null));
        repo.delete("a.txt");
        assertEquals(Scc.E_FILENOTEXIST, JavaSCCInterface._checkin(handle, 1, Revgit.names(repo, "a.txt"), "x"));
        assertEquals(Scc.E_FILENOTEXIST, JavaSCCInterface._diff(handle, repo.path("a.txt")));
        // The others take a missing file that git still has.
        assertEquals(Scc.OK, JavaSCCInterface._getFiles(handle, 1, Revgit.names(repo, "a.txt")));
        assertEquals("a.txt\n", repo.read("a.txt"));
        // A mix: the good file is done, the last error is returned.
        repo.write("n.txt", "n\n");
        assertEquals(Scc.E_FILENOTEXIST, JavaSCCInterface._add(handle, 2, Revgit.names(repo, "n.txt", "missing.txt"), "mix"));
        assertEquals(List.of("n.txt"), repo.filesOf("HEAD"));
    }

    @Test
    void gitThatCannotBeStarted() {
        String missing = Repo.folder("nogit").resolve("git").toString();
        Revgit.install(missing);
        Repo repo = Repo.withFiles("nogitrepo", "a.txt");
        long handle = Revgit.handle();
        assertEquals(Scc.E_INITIALIZEFAILED,
            JavaSCCInterface._openProject(handle, new Project("", "", repo.dir.toString(), "")));
        List<String> messages = Revgit.messages(handle);
        assertTrue(said(messages, "3 revgit: git could not be started (" + missing), messages.toString());
        assertTrue(said(messages, "GitPath"), messages.toString());
    }

    @Test
    void gitFromTheRegistry() {
        Revgit.install("/usr/bin/git");
        Repo repo = Repo.withFiles("registrygit", "a.txt");
        long handle = Revgit.open(repo.dir);
        assertEquals(Scc.CONTROLLED, JavaSCCInterface._queryInfo(handle, 1, Revgit.names(repo, "a.txt"))[0]);
    }
}
