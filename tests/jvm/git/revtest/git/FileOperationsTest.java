// SPDX-License-Identifier: Apache-2.0
package revtest.git;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Files;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Each file command's effect, checked in the repository with git. */
class FileOperationsTest {
    private Repo repo;
    private long handle;

    @BeforeEach
    void setUp() {
        Revgit.install(null);
        repo = Repo.withFiles("files", "a.txt", "b.txt", "c.txt", "sub/d.txt");
        handle = Revgit.open(repo.dir);
        Revgit.messages(handle);
    }

    private String[] names(String... files) {
        return Revgit.names(repo, files);
    }

    @Test
    void addCommitsExactlyTheNamedFiles() {
        repo.write("new1.txt", "one\n");
        repo.write("new2.txt", "two\n");
        repo.write("other.txt", "not named\n");
        repo.append("a.txt", "staged but not named\n");
        repo.git("add", "a.txt");
        assertEquals(Scc.OK, JavaSCCInterface._add(handle, 2, names("new1.txt", "new2.txt"), "adding two"));
        assertEquals("adding two", repo.subjectOf("HEAD"));
        assertEquals(List.of("new1.txt", "new2.txt"), repo.filesOf("HEAD"));
        assertEquals("??", repo.statusOf("other.txt"));
        assertEquals("M ", repo.statusOf("a.txt"), "what was staged before stays staged");
        assertEquals(Scc.E_FILEALREADYEXISTS, JavaSCCInterface._add(handle, 1, names("new1.txt"), "again"));
        assertEquals(Scc.E_FILENOTEXIST, JavaSCCInterface._add(handle, 1, names("missing.txt"), "no"));
        assertEquals(2, repo.commitCount());
    }

    @Test
    void checkoutMakesWritableAndIsRemembered() throws Exception {
        assertTrue(repo.dir.resolve("a.txt").toFile().setWritable(false));
        assertEquals(Scc.OK, JavaSCCInterface._checkout(handle, 1, names("a.txt"), "ignored"));
        assertTrue(Files.isWritable(repo.dir.resolve("a.txt")));
        assertEquals(Scc.MINE, JavaSCCInterface._queryInfo(handle, 1, names("a.txt"))[0]);
        assertEquals(Scc.E_ALREADYCHECKEDOUT, JavaSCCInterface._checkout(handle, 1, names("a.txt"), null));
        // Kept in the repository's git folder: a new session still knows it.
        assertTrue(Files.exists(repo.dir.resolve(".git/revgit-checkouts")));
        long later = Revgit.open(repo.dir);
        assertEquals(Scc.MINE, JavaSCCInterface._queryInfo(later, 1, names("a.txt"))[0]);
        assertEquals("", repo.statusOf("a.txt"), "git sees no change");
        assertEquals(Scc.E_FILENOTCONTROLLED, JavaSCCInterface._checkout(handle, 1, names("untracked.txt"), null));
    }

    @Test
    void checkinCommitsExactlyTheNamedFilesWithTheComment() {
        JavaSCCInterface._checkout(handle, 2, names("a.txt", "b.txt"), null);
        repo.append("a.txt", "changed\n");
        repo.append("b.txt", "changed\n");
        repo.append("c.txt", "changed, not named\n");
        assertEquals(Scc.OK, JavaSCCInterface._checkin(handle, 2, names("a.txt", "b.txt"), "two changes"));
        assertEquals("two changes", repo.subjectOf("HEAD"));
        assertEquals(List.of("a.txt", "b.txt"), repo.filesOf("HEAD"));
        assertEquals(" M", repo.statusOf("c.txt"));
        int[] statuses = JavaSCCInterface._queryInfo(handle, 3, names("a.txt", "b.txt", "c.txt"));
        assertEquals(Scc.CONTROLLED, statuses[0], "no longer checked out");
        assertEquals(Scc.CONTROLLED, statuses[1]);
        assertEquals(Scc.EDITED, statuses[2], "a changed file counts as checked out");
        List<String> messages = Revgit.messages(handle);
        assertTrue(messages.stream().anyMatch(m -> m.startsWith("1 [") && m.endsWith("] two changes")), messages.toString());
    }

    @Test
    void checkinOfAChangedFileThatWasNotCheckedOut() {
        repo.append("sub/d.txt", "edited in place\n");
        assertEquals(Scc.OK, JavaSCCInterface._checkin(handle, 1, names("sub/d.txt"), "in place"));
        assertEquals(List.of("sub/d.txt"), repo.filesOf("HEAD"));
        assertEquals(Scc.E_NOTCHECKEDOUT, JavaSCCInterface._checkin(handle, 1, names("a.txt"), "nothing"));
        assertEquals("in place", repo.subjectOf("HEAD"));
    }

    @Test
    void uncheckoutRestoresAndForgets() {
        JavaSCCInterface._checkout(handle, 1, names("a.txt"), null);
        repo.write("a.txt", "scribbled\n");
        assertEquals(Scc.OK, JavaSCCInterface._uncheckout(handle, 1, names("a.txt")));
        assertEquals("a.txt\n", repo.read("a.txt"));
        assertEquals(Scc.CONTROLLED, JavaSCCInterface._queryInfo(handle, 1, names("a.txt"))[0]);
        assertEquals("", repo.statusOf("a.txt"));
        assertEquals(Scc.E_NOTCHECKEDOUT, JavaSCCInterface._uncheckout(handle, 1, names("b.txt")));
    }

    @Test
    void getRestoresFromHeadButNotWhatIsCheckedOut() {
        repo.delete("a.txt");
        repo.write("b.txt", "my work\n");
        assertEquals(Scc.E_FILEISCHECKEDOUT, JavaSCCInterface._getFiles(handle, 2, names("a.txt", "b.txt")));
        assertEquals("a.txt\n", repo.read("a.txt"));
        assertEquals("my work\n", repo.read("b.txt"), "a change is never overwritten");
        assertEquals(Scc.E_FILENOTCONTROLLED, JavaSCCInterface._getFiles(handle, 1, names("untracked.txt")));
    }

    @Test
    void removeCommitsTheRemovalAndKeepsTheFile() {
        repo.append("c.txt", "staged, not named\n");
        repo.git("add", "c.txt");
        assertEquals(Scc.OK, JavaSCCInterface._remove(handle, 1, names("a.txt"), "away"));
        assertEquals("away", repo.subjectOf("HEAD"));
        assertEquals(List.of("a.txt"), repo.filesOf("HEAD"));
        assertEquals("D", repo.git("show", "--name-status", "--format=", "HEAD").substring(0, 1));
        assertTrue(repo.exists("a.txt"));
        assertEquals("??", repo.statusOf("a.txt"));
        assertEquals("M ", repo.statusOf("c.txt"));
        assertEquals(0, JavaSCCInterface._queryInfo(handle, 1, names("a.txt"))[0]);
        assertEquals(Scc.E_FILENOTCONTROLLED, JavaSCCInterface._remove(handle, 1, names("a.txt"), "again"));
    }

    @Test
    void diffThroughTextOutAndQuietly() {
        assertEquals(Scc.OK, JavaSCCInterface._diff(handle, repo.path("a.txt")));
        assertEquals(List.of(), Revgit.messages(handle));
        repo.append("a.txt", "added line\n");
        assertEquals(Scc.I_FILEDIFFERS, JavaSCCInterface._diff(handle, repo.path("a.txt")));
        List<String> messages = Revgit.messages(handle);
        assertTrue(messages.contains("1 --- a/a.txt"), messages.toString());
        assertTrue(messages.contains("1 +added line"), messages.toString());
        repo.delete("b.txt");
        assertEquals(Scc.E_FILENOTEXIST, JavaSCCInterface._diff(handle, repo.path("b.txt")));
        repo.write("new.txt", "x\n");
        assertEquals(Scc.E_FILENOTCONTROLLED, JavaSCCInterface._diff(handle, repo.path("new.txt")));
    }

    @Test
    void historyAndProperties() {
        repo.append("a.txt", "second\n");
        repo.git("commit", "-q", "-am", "second version");
        assertEquals(Scc.OK, JavaSCCInterface._history(handle, 1, names("a.txt")));
        List<String> history = Revgit.messages(handle);
        assertEquals("1 History of a.txt:", history.get(0));
        assertEquals(3, history.size(), history.toString());
        assertTrue(history.get(1).endsWith("  Tess Tester  second version"), history.get(1));
        assertTrue(history.get(2).endsWith("  Tess Tester  start"), history.get(2));

        assertEquals(Scc.OK, JavaSCCInterface._properties(handle, repo.path("a.txt")));
        List<String> properties = Revgit.messages(handle);
        String blob = repo.git("rev-parse", "HEAD:a.txt").strip();
        String head = repo.git("rev-parse", "HEAD").strip();
        assertTrue(properties.contains("1 Blob: " + blob), properties.toString());
        assertTrue(properties.contains("1 Size: 13 bytes"), properties.toString());
        assertTrue(properties.contains("1 Last commit: " + head), properties.toString());
        repo.write("new.txt", "x\n");
        assertEquals(Scc.E_FILENOTCONTROLLED, JavaSCCInterface._properties(handle, repo.path("new.txt")));
    }

    @Test
    void runSccSummarises() {
        repo.append("a.txt", "x\n");
        repo.write("new.txt", "x\n");
        JavaSCCInterface._checkout(handle, 1, names("b.txt"), null);
        Revgit.messages(handle);
        assertEquals(Scc.OK, JavaSCCInterface._runScc(handle, 0, new String[0]));
        List<String> messages = Revgit.messages(handle);
        assertTrue(messages.contains("1 Work tree: " + repo.dir), messages.toString());
        assertTrue(messages.contains("1 1 changed, 1 untracked, 0 with conflicts"), messages.toString());
        assertTrue(messages.contains("1 1 checked out through revgit"), messages.toString());
        assertFalse(messages.isEmpty());
    }
}
