// SPDX-License-Identifier: Apache-2.0
package revtest.git;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;

/** For each command, the names it does not apply to come back in the bridge's remove list. */
class PopulateListTest {
    @Test
    void eachCommandDropsWhatItCannotDo() {
        Revgit.install(null);
        Repo repo = Repo.withFiles("lists", "clean.txt", "edited.txt", "out.txt", "gone.txt");
        long handle = Revgit.open(repo.dir);
        repo.append("edited.txt", "x\n");
        repo.write("new.txt", "x\n");
        repo.delete("gone.txt");
        JavaSCCInterface._checkout(handle, 1, Revgit.names(repo, "out.txt"), null);
        String[] files = {"clean.txt", "edited.txt", "out.txt", "new.txt", "gone.txt"};
        String[] names = Revgit.names(repo, files);
        Object[][] cases = {
            // command, the files dropped
            {Scc.COMMAND_GET, List.of("edited.txt", "out.txt", "new.txt")},
            {Scc.COMMAND_CHECKOUT, List.of("edited.txt", "out.txt", "new.txt")},
            {Scc.COMMAND_CHECKIN, List.of("clean.txt", "new.txt", "gone.txt")},
            {Scc.COMMAND_UNCHECKOUT, List.of("clean.txt", "new.txt")},
            {Scc.COMMAND_ADD, List.of("clean.txt", "edited.txt", "out.txt", "gone.txt")},
            {Scc.COMMAND_REMOVE, List.of("new.txt")},
            {Scc.COMMAND_DIFF, List.of("new.txt", "gone.txt")},
        };
        for (Object[] c : cases) {
            int command = (Integer) c[0];
            assertEquals(Scc.OK, JavaSCCInterface._populateList(handle, command, names.length, names));
            String[] dropped = JavaSCCInterface._getPopulateList(handle, 0);
            @SuppressWarnings("unchecked")
            List<String> expected = (List<String>) c[1];
            assertArrayEquals(Revgit.names(repo, expected.toArray(new String[0])), dropped,
                "command " + command + ": " + Arrays.toString(dropped));
            assertEquals(0, JavaSCCInterface._getPopulateList(handle, 1).length, "nothing added");
        }
    }
}
