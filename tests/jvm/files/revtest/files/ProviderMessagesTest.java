// SPDX-License-Identifier: Apache-2.0
package revtest.files;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revtest.support.Trace;

/** Texts the provider sends through the text-out callback, fetched with _getErrList. */
class ProviderMessagesTest {
    private String key;

    @BeforeEach
    void setUp() {
        key = Fixtures.install(Provider.RECORDING);
    }

    /** A record with an open project: its provider holds the callback. */
    private long openHandle() {
        long handle = Fixtures.handle(key);
        Fixtures.openProject(handle);
        return handle;
    }

    private static String[] errList(long handle) {
        return JavaSCCInterface._getErrList(handle);
    }

    @Test
    void messagesOfEveryTypeAreStoredAsTypeBlankText() {
        long handle = openHandle();
        // the message as the provider sends it (type, blank, text), and as Java gets it (null: never stored)
        String[][] cases = {
            {"1 info", "1 info"},
            {"2 warning", "2 warning"},
            {"3 error", "3 error"},
            {"4 cancel?", null},
            {"0 zero", "0 zero"},
            {"-1 minus one", "-1 minus one"},
            {"5 five", "5 five"},
            {"6 six", "6 six"},
            {"2 <null>", null},
            {"4 <null>", null},
            {"2147483647 largest", "2147483647 largest"},
            {"-2147483648 smallest", "-2147483648 smallest"},
            {"1 ", "1 "},
            {"1 two  blanks and\ta tab", "1 two  blanks and\ta tab"},
            {"3 Gr\u00f6\u00dfe \u20ac", "3 Gr\u00f6\u00dfe \u20ac"},
        };
        List<String> expected = new ArrayList<>();
        for (int i = 0; i < cases.length; i++) {
            Provider.set("message.SccCheckout." + (i + 1), cases[i][0]);
            if (cases[i][1] != null) expected.add(cases[i][1]);
        }
        Provider.set("result.SccCheckout", 3);
        assertEquals(3, JavaSCCInterface._checkout(handle, 1, new String[] {"f"}, "c"));
        List<Provider.Call> sent = Provider.calls("TextOut");
        assertEquals(cases.length, sent.size(), "journal: " + Provider.journal());
        for (Provider.Call call : sent) assertEquals(0, call.number("returned"), call.toString());
        assertArrayEquals(expected.toArray(new String[0]), errList(handle));
    }

    @Test
    void messagesArriveDuringEveryKindOfCall() {
        Provider.set("message.SccOpenProject.1", "1 opening");
        long handle = openHandle();
        String[] entries = {"SccGet", "SccAdd", "SccDiff", "SccProperties", "SccQueryInfo", "SccRunScc",
                            "SccGetCommandOptions", "SccPopulateList", "SccCloseProject"};
        for (String entry : entries) Provider.set("message." + entry + ".1", "2 during " + entry);
        String[] one = {"f"};
        JavaSCCInterface._getFiles(handle, 1, one);
        JavaSCCInterface._add(handle, 1, one, "c");
        JavaSCCInterface._diff(handle, "f");
        JavaSCCInterface._properties(handle, "f");
        JavaSCCInterface._queryInfo(handle, 1, one);
        JavaSCCInterface._runScc(handle, 1, one);
        JavaSCCInterface._getCommandOptions(handle, 1);
        JavaSCCInterface._checkCommandOptions(handle, 1);
        JavaSCCInterface._populateList(handle, 0, 1, one);
        JavaSCCInterface._closeProject(handle);
        List<String> expected = new ArrayList<>(List.of("1 opening"));
        for (String entry : entries) {
            expected.add("2 during " + entry);
            if (entry.equals("SccGetCommandOptions")) expected.add("2 during " + entry);
        }
        assertEquals(expected, List.of(errList(handle)));
    }

    @Test
    void eachMessageIsDeliveredOnce() {
        long handle = openHandle();
        assertArrayEquals(new String[0], errList(handle));
        Provider.set("message.SccGet.1", "1 first");
        Provider.set("message.SccGet.2", "3 second");
        JavaSCCInterface._getFiles(handle, 0, new String[0]);
        assertArrayEquals(new String[] {"1 first", "3 second"}, errList(handle));
        assertArrayEquals(new String[0], errList(handle));
        JavaSCCInterface._getFiles(handle, 0, new String[0]);
        JavaSCCInterface._getFiles(handle, 0, new String[0]);
        assertArrayEquals(new String[] {"1 first", "3 second", "1 first", "3 second"}, errList(handle));
        assertArrayEquals(new String[0], errList(handle));
    }

    @Test
    void manyMessagesInOneCallAreAllDelivered() {
        long handle = openHandle();
        for (int count : new int[] {40, 33, 65, 32}) {
            Provider.reset();
            Provider.set("message.SccHistory.repeat", count);
            JavaSCCInterface._history(handle, 1, new String[] {"f"});
            List<String> expected = new ArrayList<>();
            for (String text : Fixtures.numbered("message ", count)) expected.add("1 " + text);
            assertEquals(expected, List.of(errList(handle)), count + " messages");
            assertArrayEquals(new String[0], errList(handle));
        }
    }

    @Test
    void messagesToOneRecordsProviderAreFetchedThroughAnother() {
        long first = Fixtures.handle(key);
        long second = Fixtures.handle(key);
        assertNotEquals(first, second);
        Fixtures.openProject(first);
        Provider.set("message.SccCheckin.1", "2 for the first");
        JavaSCCInterface._checkin(first, 1, new String[] {"f"}, "c");
        assertArrayEquals(new String[] {"2 for the first"}, errList(second));
        assertArrayEquals(new String[0], errList(first));
    }

    @Test
    void anotherInitializeDiscardsTheCollectedMessages() {
        long handle = openHandle();
        Provider.set("message.SccRemove.1", "1 lost");
        JavaSCCInterface._remove(handle, 1, new String[] {"f"}, "c");
        Fixtures.handle(key);
        assertArrayEquals(new String[0], errList(handle));

        // Also when the new record finds no provider and is torn down again.
        JavaSCCInterface._remove(handle, 1, new String[] {"f"}, "c");
        assertEquals(0, JavaSCCInterface._initialize("Software\\Test\\Nobody"));
        assertArrayEquals(new String[0], errList(handle));

        // The callback goes on storing afterwards.
        Provider.reset();
        Provider.set("message.SccRemove.1", "1 kept");
        JavaSCCInterface._remove(handle, 1, new String[] {"f"}, "c");
        assertArrayEquals(new String[] {"1 kept"}, errList(handle));
    }

    @Test
    void getErrListWritesItsMessagesUnstampedFromLevel4() {
        long handle = openHandle();
        Provider.set("message.SccUncheckout.1", "1 hello");
        Provider.set("message.SccUncheckout.2", "4 not stored");
        Provider.set("message.SccUncheckout.3", "-1 bye\tnow");
        for (int level : new int[] {1, 3, 4, 9}) {
            JavaSCCInterface._uncheckout(handle, 1, new String[] {"f"});
            Path trace = Trace.into(handle, level);
            assertArrayEquals(new String[] {"1 hello", "-1 bye\tnow"}, errList(handle));
            assertArrayEquals(new String[0], errList(handle));
            List<String> expected = level < 4 ? List.of()
                : List.of("SCCIH errMsg> getErrList for 2 messages",
                          "SCCIH errMsg> 1 hello",
                          "SCCIH errMsg> -1 bye\tnow",
                          "SCCIH errMsg> getErrList for 0 messages");
            assertEquals(expected, Trace.afterSetting(trace), "level " + level);
        }
    }
}
