// SPDX-License-Identifier: Apache-2.0
package revtest.git;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.List;
import org.junit.jupiter.api.Test;

/** Names with blanks, quotes, pathspec magic and characters outside ASCII, end to end. */
class NamesTest {
    @Test
    void specialNamesGoThroughEveryCommand() {
        Revgit.install(null);
        Repo repo = Repo.create("names");
        String[] files = {"with space.txt", "quote\"d.txt", "it's.txt", "ünïcødé €.txt", "star*.txt",
            ":(glob)magic.txt", "-dash.txt", "back\\slash.txt", "日本/語.txt"};
        for (String file : files) repo.write(file, file + "\n");
        repo.write("starfish.txt", "must stay out\n");
        long handle = Revgit.open(repo.dir);
        String[] names = Revgit.names(repo, files);
        assertEquals(Scc.OK, JavaSCCInterface._add(handle, files.length, names, "names: ü"),
            Revgit.messages(handle).toString());
        assertEquals("names: ü", repo.subjectOf("HEAD"));
        List<String> committed = repo.filesOf("HEAD");
        assertEquals(files.length, committed.size(), committed.toString());
        for (String file : files) assertTrue(committed.contains(file), file + " in " + committed);
        assertEquals("??", repo.statusOf("starfish.txt"), "star*.txt is no pattern");

        int[] statuses = JavaSCCInterface._queryInfo(handle, files.length, names);
        for (int i = 0; i < files.length; i++) assertEquals(Scc.CONTROLLED, statuses[i], files[i]);
        assertEquals(Scc.OK, JavaSCCInterface._checkout(handle, files.length, names, null));
        for (String file : files) repo.append(file, "more\n");
        assertEquals(Scc.OK, JavaSCCInterface._checkin(handle, files.length, names, "all of them"));
        assertEquals(files.length, repo.filesOf("HEAD").size());
        assertEquals(Scc.OK, JavaSCCInterface._history(handle, 1, new String[] {names[3]}));
        assertTrue(Revgit.messages(handle).contains("1 History of ünïcødé €.txt:"));
        assertEquals(Scc.OK, JavaSCCInterface._remove(handle, 1, new String[] {names[1]}, "one less"));
        assertEquals(List.of("quote\"d.txt"), repo.filesOf("HEAD"));
        assertEquals("", repo.git("status", "--porcelain", "-uno"));
    }
}
