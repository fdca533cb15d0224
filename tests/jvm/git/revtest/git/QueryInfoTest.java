// SPDX-License-Identifier: Apache-2.0
package revtest.git;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** SCC status bits of every kind of file, against what git status says of it. */
class QueryInfoTest {
    private Repo repo;
    private long handle;

    @BeforeEach
    void setUp() {
        Revgit.install(null);
        repo = Repo.withFiles("status", "clean.txt", "edited.txt", "staged.txt", "gone.txt",
            "unstaged-rm.txt", "out.txt", "dir/deep.txt");
        repo.write(".gitignore", "*.log\nbuild/\n");
        repo.git("add", ".gitignore");
        repo.git("commit", "-q", "-m", "ignore");
        handle = Revgit.open(repo.dir);
    }

    @Test
    void statusesMatchGit() {
        repo.append("edited.txt", "x\n");
        repo.append("staged.txt", "x\n");
        repo.git("add", "staged.txt");
        repo.git("rm", "-q", "--cached", "gone.txt");
        repo.delete("unstaged-rm.txt");
        repo.write("new.txt", "x\n");
        repo.write("newdir/inner.txt", "x\n");
        repo.write("app.log", "x\n");
        repo.write("build/out.o", "x\n");
        JavaSCCInterface._checkout(handle, 1, Revgit.names(repo, "out.txt"), null);
        Object[][] cases = {
            // file, git status --porcelain, SCC status
            {"clean.txt", "", Scc.CONTROLLED},
            {"dir/deep.txt", "", Scc.CONTROLLED},
            {"edited.txt", " M", Scc.EDITED},
            {"staged.txt", "M ", Scc.EDITED},
            {"gone.txt", "D ", Scc.DELETED},
            {"unstaged-rm.txt", " D", Scc.CONTROLLED | Scc.DELETED},
            {"out.txt", "", Scc.MINE},
            {"new.txt", "??", 0},
            {"newdir/inner.txt", "??", 0},
            {"app.log", "!!", 0},
            {"build/out.o", "!!", 0},
            {"never-was.txt", "", 0},
        };
        String[] names = new String[cases.length + 1];
        for (int i = 0; i < cases.length; i++) names[i] = repo.path((String) cases[i][0]);
        names[cases.length] = Repo.folder("elsewhere").resolve("x.txt").toString();
        int[] statuses = JavaSCCInterface._queryInfo(handle, names.length, names);
        for (int i = 0; i < cases.length; i++) {
            String file = (String) cases[i][0];
            assertEquals(cases[i][1], repo.statusOf(file), "git on " + file);
            assertEquals((int) (Integer) cases[i][2], statuses[i], file + ": 0x" + Integer.toHexString(statuses[i]));
        }
        assertEquals(0, statuses[cases.length], "outside the work tree");
        assertEquals(java.util.List.of(), Revgit.messages(handle), "no messages for a status query");
    }

    @Test
    void aLargeBatchTakesTheFolderRoute() {
        // More than a few names: git is asked about their common folder once.
        String[] names = new String[60];
        for (int i = 0; i < names.length; i++) {
            String file = "many/f" + i + ".txt";
            repo.write(file, "x\n");
            names[i] = repo.path(file);
        }
        repo.git("add", "many");
        repo.git("commit", "-q", "-m", "many");
        repo.append("many/f7.txt", "y\n");
        repo.write("many/f59.txt", "x\n");
        repo.git("rm", "-q", "--cached", "many/f59.txt");
        int[] statuses = JavaSCCInterface._queryInfo(handle, names.length, names);
        for (int i = 0; i < names.length; i++) {
            int expected = i == 7 ? Scc.EDITED : i == 59 ? Scc.DELETED : Scc.CONTROLLED;
            assertEquals(expected, statuses[i], names[i]);
        }
    }

    @Test
    void aConflictIsMerged() {
        repo.git("checkout", "-q", "-b", "other");
        repo.write("clean.txt", "theirs\n");
        repo.git("commit", "-q", "-am", "theirs");
        repo.git("checkout", "-q", "-");
        repo.write("clean.txt", "ours\n");
        repo.git("commit", "-q", "-am", "ours");
        assertEquals(1, repo.run("merge", "-q", "other").exitCode);
        assertEquals("UU", repo.statusOf("clean.txt"));
        assertEquals(Scc.EDITED | Scc.MERGED, JavaSCCInterface._queryInfo(handle, 1, Revgit.names(repo, "clean.txt"))[0]);
        assertEquals(Scc.E_CHECKINCONFLICT, JavaSCCInterface._checkin(handle, 1, Revgit.names(repo, "clean.txt"), "x"));
        // Another file changed meanwhile: git refuses a partial commit during a merge.
        repo.append("edited.txt", "x\n");
        assertEquals(Scc.E_CHECKINCONFLICT, JavaSCCInterface._checkin(handle, 1, Revgit.names(repo, "edited.txt"), "x"));
        assertEquals("ours", repo.subjectOf("HEAD"));
    }
}
