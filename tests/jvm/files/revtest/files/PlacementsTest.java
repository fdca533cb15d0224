// SPDX-License-Identifier: Apache-2.0
package revtest.files;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revtest.support.Registry;

/**
 * One provider in process and in a provider host, over a pass that calls the populate-list and
 * the text-out callbacks in turn: the message list and the keep and remove lists come out the
 * same, in the same order, with the same types and texts.
 */
class PlacementsTest {
    // Enough rounds for the host to send its callbacks in several batches.
    private static final int ROUNDS = 20_000;

    private static List<String> list(long handle, long which) {
        return Arrays.asList(JavaSCCInterface._getPopulateList(handle, which));
    }

    /** What a pass leaves: the keep list, the remove list and the messages. */
    private static List<List<String>> pass(String key) {
        long handle = Fixtures.handle(key);
        Fixtures.openProject(handle);
        JavaSCCInterface._getErrList(handle);
        assertEquals(0, JavaSCCInterface._populateList(handle, 3, 1, new String[] {"a.txt"}));
        List<List<String>> lists =
                List.of(list(handle, 1), list(handle, 0), Arrays.asList(JavaSCCInterface._getErrList(handle)));
        JavaSCCInterface._uninitialize(handle);
        return lists;
    }

    /** The same lists, or the first place where they part (a whole list is too long to print). */
    private static void assertSame(List<List<String>> expected, List<List<String>> actual, String where) {
        String[] names = {"keep list", "remove list", "messages"};
        for (int list = 0; list < expected.size(); list++) {
            List<String> want = expected.get(list);
            List<String> got = actual.get(list);
            for (int i = 0; i < Math.min(want.size(), got.size()); i++) {
                assertEquals(want.get(i), got.get(i), where + ", " + names[list] + " at " + i);
            }
            assertEquals(want.size(), got.size(), where + ", length of the " + names[list]);
        }
    }

    @Test
    void bothPlacementsLeaveTheSameListsInTheSameOrder() {
        String inProcess = Fixtures.install(Provider.RECORDING);
        String hosted = "Software\\Test\\hosted";
        Registry.write("hosted.reg",
                "[HKEY_LOCAL_MACHINE\\" + hosted + "]\r\n"
                        + "\"SCCServerPath\"=" + Registry.quote(Provider.library(Provider.RECORDING)) + "\r\n"
                        + "\"OutOfProcess\"=dword:00000001\r\n");
        Provider.set("populate.interleave", ROUNDS);

        // What the provider sends, as the bridge keeps it in process: messages of type 4
        // (status) and null texts and names are not kept.
        List<String> keep = new ArrayList<>();
        List<String> remove = new ArrayList<>();
        List<String> messages = new ArrayList<>();
        for (int i = 1; i <= ROUNDS; i++) {
            if (i % 5 != 0) (i % 2 == 1 ? keep : remove).add("name-" + i);
            if (i % 11 != 0 && i % 7 != 4) messages.add(i % 7 + " message " + i + " " + ".".repeat(i % 97));
        }
        List<List<String>> expected = List.of(keep, remove, messages);

        assertSame(expected, pass(inProcess), "in process");
        assertSame(expected, pass(hosted), "in a provider host");
        assertSame(expected, pass(inProcess), "in process again");
    }
}
