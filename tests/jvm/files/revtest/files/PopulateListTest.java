// SPDX-License-Identifier: Apache-2.0
package revtest.files;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revtest.support.Registry;
import revtest.support.Trace;

/** _populateList passes and the keep and remove lists that _getPopulateList reads. */
class PopulateListTest {
    private String key;

    @BeforeEach
    void setUp() {
        key = Fixtures.install(Provider.RECORDING);
    }

    private static List<String> list(long handle, long which) {
        String[] names = JavaSCCInterface._getPopulateList(handle, which);
        if (names == null) throw new AssertionError("no list for " + which);
        return Arrays.asList(names);
    }

    @Test
    void beforeAnyPassBothListsAreEmptyArrays() {
        long handle = Fixtures.handle(key);
        for (long which : new long[] {1, -1, 0, 2, 1L << 32}) {
            assertEquals(List.of(), list(handle, which), "which " + which);
        }
        assertEquals(List.of(), Provider.calls("SccPopulateList"));
    }

    @Test
    void aPassHandsTheProviderItsArgumentsAndTheRecordAsCallerData() {
        long handle = Fixtures.handle(key);
        Provider.reset();
        Provider.set("populate.keep", 2);
        String[] names = {"a.txt", null, "c.txt"};
        assertEquals(0, JavaSCCInterface._populateList(handle, 3, 3, names));
        List<Provider.Call> journal = Provider.journal();
        assertEquals(List.of("SccPopulateList", "PopulateCallbacks"), Provider.entries(), "journal: " + journal);
        Provider.Call call = journal.get(0);
        assertEquals(Fixtures.CONTEXT_TEXT, call.raw("ctx"));
        assertEquals(3, call.number("command"));
        assertEquals(3, call.number("n"));
        assertEquals(Arrays.asList(names), call.names("names"));
        assertFalse(call.isNull("callback"));
        assertEquals(Fixtures.pointer(handle), call.raw("callerData"));
        assertFalse(call.isNull("statuses"));
        assertEquals(0, call.number("flags"));
        assertEquals(2, journal.get(1).number("calls"));
        assertEquals(1, journal.get(1).number("allTrue"));

        // Command and count are the low words of the Java longs.
        Provider.reset();
        assertEquals(0, JavaSCCInterface._populateList(handle, (1L << 32) | 10, (1L << 32) | 1, names));
        call = Provider.only("SccPopulateList");
        assertEquals(10, call.number("command"));
        assertEquals(1, call.number("n"));
        assertEquals(List.of("a.txt"), call.names("names"));
        Provider.reset();
        assertEquals(0, JavaSCCInterface._populateList(handle, -1, 0, null));
        call = Provider.only("SccPopulateList");
        assertEquals(-1, call.number("command"));
        assertEquals(List.of(), call.names("names"));
    }

    @Test
    void theProvidersResultComesBackUnchanged() {
        long handle = Fixtures.handle(key);
        for (int code : new int[] {0, 5, -11, -15, Integer.MIN_VALUE, Integer.MAX_VALUE}) {
            Provider.reset();
            Provider.set("result.SccPopulateList", code);
            Provider.set("populate.keep", 1);
            assertEquals((long) code, JavaSCCInterface._populateList(handle, 0, 1, new String[] {"f"}));
            // The names reported before a failure are kept all the same.
            assertEquals(List.of("keep-1"), list(handle, 1));
        }
    }

    @Test
    void aPassOf150KeepNamesKeepsTheirOrder() {
        long handle = Fixtures.handle(key);
        Provider.set("populate.keep", 150);
        assertEquals(0, JavaSCCInterface._populateList(handle, 0, 1, new String[] {"dir"}));
        List<String> keep = Fixtures.numbered("keep-", 150);
        for (long which : new long[] {1, -1, 7, Integer.MIN_VALUE, (1L << 32) | 1}) {
            assertEquals(keep, list(handle, which), "which " + which);
        }
        for (long which : new long[] {0, 1L << 32}) {
            assertEquals(List.of(), list(handle, which), "which " + which);
        }
        // Reading changes nothing.
        assertEquals(keep, list(handle, 1));
        assertEquals(keep, list(handle, 1));
    }

    @Test
    void passesOf3000NamesFillBothListsAndEachPassStartsAfresh() {
        long handle = Fixtures.handle(key);
        // keep names, remove names, extra single callbacks (flag and name)
        Object[][] passes = {
            {3000, 150, null},
            {5, 0, null},
            {0, 0, null},
            {3000, 2999, new String[] {"1 extra-keep", "0 extra-remove"}},
            {150, 3000, null},
        };
        for (Object[] pass : passes) {
            Provider.reset();
            Provider.set("populate.keep", pass[0]);
            Provider.set("populate.remove", pass[1]);
            List<String> keep = Fixtures.numbered("keep-", (Integer) pass[0]);
            List<String> remove = Fixtures.numbered("remove-", (Integer) pass[1]);
            if (pass[2] != null) {
                String[] calls = (String[]) pass[2];
                for (int i = 0; i < calls.length; i++) {
                    Provider.set("populate.call." + (i + 1), calls[i]);
                    (calls[i].startsWith("1") ? keep : remove).add(calls[i].substring(2));
                }
            }
            String what = "pass " + Arrays.toString(pass);
            assertEquals(0, JavaSCCInterface._populateList(handle, 0, 0, new String[0]), what);
            assertEquals(keep, list(handle, 1), what);
            assertEquals(remove, list(handle, 0), what);
            assertEquals(keep.size() + remove.size(),
                         Provider.only("PopulateCallbacks").number("calls"), what);
        }
    }

    @Test
    void aNullNameRecordsNothingAndTheProviderGoesOn() {
        long handle = Fixtures.handle(key);
        String[] calls = {"1 first", "1 <null>", "0 <null>", "0 gone", "1 ", "1 last", "0 <null>"};
        for (int i = 0; i < calls.length; i++) Provider.set("populate.call." + (i + 1), calls[i]);
        assertEquals(0, JavaSCCInterface._populateList(handle, 0, 0, new String[0]));
        Provider.Call callbacks = Provider.only("PopulateCallbacks");
        assertEquals(calls.length, callbacks.number("calls"));
        assertEquals(1, callbacks.number("allTrue"));
        assertEquals(List.of("first", "", "last"), list(handle, 1));
        assertEquals(List.of("gone"), list(handle, 0));
        // The next pass releases these lists and fills new ones.
        Provider.reset();
        Provider.set("populate.remove", 1);
        assertEquals(0, JavaSCCInterface._populateList(handle, 0, 0, new String[0]));
        assertEquals(List.of(), list(handle, 1));
        assertEquals(List.of("remove-1"), list(handle, 0));
    }

    @Test
    void namesCrossInTheLocalEncoding() {
        long handle = Fixtures.handle(key);
        Provider.set("populate.call.1", "1 \u00e4rger.txt");
        Provider.set("populate.call.2", "0 \u20ac/\u00df");
        assertEquals(0, JavaSCCInterface._populateList(handle, 0, 1, new String[] {"\u00fcber"}));
        assertEquals(List.of("\u00fcber"), Provider.only("SccPopulateList").names("names"));
        assertEquals(List.of("\u00e4rger.txt"), list(handle, 1));
        assertEquals(List.of("\u20ac/\u00df"), list(handle, 0));
    }

    @Test
    void withoutSccPopulateListThePassGivesMinus15AndEmptyLists() {
        String minimalKey = "Software\\Test\\" + Provider.MINIMAL;
        Registry.install("minimal.reg", Provider.MINIMAL, minimalKey, Provider.library(Provider.MINIMAL));
        long minimal = Fixtures.handle(minimalKey);
        long recording = Fixtures.handle(key);

        // The recording provider reports to the other record, which fills its lists.
        Provider.reset();
        Provider.set("populate.callerData", minimal);
        Provider.set("populate.keep", 120);
        Provider.set("populate.remove", 3);
        assertEquals(0, JavaSCCInterface._populateList(recording, 0, 0, new String[0]));
        if (Provider.outOfProcess()) {
            // A caller data made up in a provider host is no address in the
            // bridge: the names it comes with reach no record.
            assertEquals(List.of(), list(minimal, 1));
            assertEquals(List.of(), list(minimal, 0));
        } else {
            assertEquals(Fixtures.numbered("keep-", 120), list(minimal, 1));
            assertEquals(Fixtures.numbered("remove-", 3), list(minimal, 0));
        }
        assertEquals(List.of(), list(recording, 1));

        Provider.reset();
        Path trace = Trace.into(minimal, 1);
        assertEquals(-15, JavaSCCInterface._populateList(minimal, 0, 2, new String[] {"a", "b"}));
        assertEquals(List.of(), list(minimal, 1));
        assertEquals(List.of(), list(minimal, 0));
        assertEquals(List.of("> -->Get populate list", "> <--Get populate list"), Trace.afterSetting(trace));
        assertEquals(List.of(), Provider.journal());
    }

    @Test
    void aCountTheArrayCannotHoldCallsNothing() {
        long handle = Fixtures.handle(key);
        Provider.set("populate.keep", 3);
        assertEquals(0, JavaSCCInterface._populateList(handle, 0, 1, new String[] {"a"}));
        Object[][] cases = {
            {-1L, new String[] {"a"}},
            {2L, new String[] {"a"}},
            {1L, null},
            {0xffffffffL, new String[] {"a"}},
        };
        for (Object[] c : cases) {
            Provider.reset();
            Provider.set("populate.keep", 1);
            Path trace = Trace.into(handle, 4);
            String what = c[0] + " of " + Arrays.toString((String[]) c[1]);
            assertEquals(-15, JavaSCCInterface._populateList(handle, 0, (Long) c[0], (String[]) c[1]), what);
            assertEquals(List.of(), Provider.journal(), what);
            List<String> lines = Trace.afterSetting(trace);
            assertTrue(lines.stream().noneMatch(l -> l.contains("populate list")), what + ": " + lines);
        }
        JavaSCCInterface._setTracing(handle, 0, "off");
        assertEquals(Fixtures.numbered("keep-", 3), list(handle, 1));
    }
}
