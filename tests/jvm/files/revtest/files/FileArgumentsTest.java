// SPDX-License-Identifier: Apache-2.0
package revtest.files;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.function.LongSupplier;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revtest.support.Trace;

/** What the file natives hand the provider, and what comes back. */
class FileArgumentsTest {
    private long handle;

    @BeforeEach
    void setUp() {
        handle = Fixtures.handle(Fixtures.install(Provider.RECORDING));
        Provider.reset();
    }

    /** The only journal event, which must be a call of `entry`. */
    private static Provider.Call onlyEvent(String entry) {
        List<Provider.Call> journal = Provider.journal();
        assertEquals(List.of(entry), Provider.entries(), "journal: " + journal);
        return journal.get(0);
    }

    private static void assertListCall(ListOp op, Provider.Call call, List<String> names, String comment) {
        String what = op + ": " + call;
        assertEquals(Fixtures.CONTEXT_TEXT, call.raw("ctx"), what);
        assertTrue(call.isNull("hwnd"), what);
        assertEquals(names.size(), call.number("n"), what);
        assertEquals(names, call.names("names"), what);
        if (op.takesComment) assertEquals(comment, call.text("comment"), what);
        if (op.takesFlags) assertEquals(0, call.number("flags"), what);
        if (op == ListOp.ADD) {
            assertEquals("[" + String.join(",", Collections.nCopies(names.size(), "0")) + "]",
                         call.raw("fileFlags"), what);
        }
        // No _getCommandOptions ran on this record: every slot is still null.
        if (op.slot >= 0) assertTrue(call.isNull("opts"), what);
    }

    @Test
    void listOperationsHandTheProviderContextCountNamesCommentAndFlags() {
        String[] names = {"a.txt", "dir/b c.txt", "\u00e4\u00f6.txt"};
        for (ListOp op : ListOp.values()) {
            Provider.reset();
            assertEquals(0, op.call(handle, 3, names, "why\tnot"), op.toString());
            assertListCall(op, onlyEvent(op.entry), Arrays.asList(names), "why\tnot");
        }
    }

    @Test
    void diffAndPropertiesHandTheProviderOneName() {
        assertEquals(0, JavaSCCInterface._diff(handle, "d.txt"));
        Provider.Call diff = onlyEvent("SccDiff");
        assertEquals(Fixtures.CONTEXT_TEXT, diff.raw("ctx"));
        assertTrue(diff.isNull("hwnd"));
        assertEquals("d.txt", diff.text("name"));
        assertEquals(0, diff.number("flags"));
        assertTrue(diff.isNull("opts"));

        Provider.reset();
        assertEquals(0, JavaSCCInterface._properties(handle, "p \u00fc.txt"));
        Provider.Call properties = onlyEvent("SccProperties");
        assertEquals(Fixtures.CONTEXT_TEXT, properties.raw("ctx"));
        assertTrue(properties.isNull("hwnd"));
        assertEquals("p \u00fc.txt", properties.text("name"));
    }

    @Test
    void nullCommentsAndNamesReachTheProviderAsNullPointers() {
        String[] names = {"a.txt", null, "c.txt"};
        for (ListOp op : ListOp.values()) {
            Provider.reset();
            assertEquals(0, op.call(handle, 3, names, null), op.toString());
            assertListCall(op, onlyEvent(op.entry), Arrays.asList(names), null);
        }
        Provider.reset();
        assertEquals(0, JavaSCCInterface._diff(handle, null));
        assertTrue(onlyEvent("SccDiff").isNull("name"));
        Provider.reset();
        assertEquals(0, JavaSCCInterface._properties(handle, null));
        assertTrue(onlyEvent("SccProperties").isNull("name"));
    }

    @Test
    void aNullArrayIsAListOfNoNames() {
        for (ListOp op : ListOp.values()) {
            Provider.reset();
            assertEquals(0, op.call(handle, 0, null, "c"), op.toString());
            assertListCall(op, onlyEvent(op.entry), List.of(), "c");
        }
    }

    @Test
    void addHandsOneZeroOptionWordPerFile() {
        for (int count : new int[] {0, 1, 3, 7}) {
            Provider.reset();
            String[] names = Fixtures.numbered("f", count).toArray(new String[0]);
            assertEquals(0, JavaSCCInterface._add(handle, count, names, "new"));
            assertListCall(ListOp.ADD, onlyEvent("SccAdd"), Arrays.asList(names), "new");
        }
    }

    @Test
    void aCountTheArrayCannotHoldCallsNothing() {
        // count, then the array (null for none)
        Object[][] cases = {
            {-1L, new String[] {"a", "b"}},
            {Long.valueOf(Integer.MIN_VALUE), new String[] {"a", "b"}},
            {0xffffffffL, new String[] {"a", "b"}},  // low word -1
            {3L, new String[] {"a", "b"}},
            {1L, new String[0]},
            {1L, null},
            {0x7fffffffL, new String[] {"a"}},
        };
        for (Object[] c : cases) {
            long count = (Long) c[0];
            String[] names = (String[]) c[1];
            for (ListOp op : ListOp.values()) {
                Provider.reset();
                Provider.set("result." + op.entry, 5);
                Path trace = Trace.into(handle, 4);
                String what = op + " count " + count + " of " + Arrays.toString(names);
                assertEquals(-15, op.call(handle, count, names, "c"), what);
                assertEquals(List.of(), Provider.journal(), what);
                assertEquals(List.of(), Trace.afterSetting(trace), what);
            }
        }
        JavaSCCInterface._setTracing(handle, 0, "off");
    }

    @Test
    void aCountSmallerThanTheArrayHandsOnTheFirstNamesOnly() {
        String[] names = {"a.txt", null, "c.txt", "d.txt"};
        // count as passed, the names that reach the provider and the file list line
        Object[][] cases = {
            {0L, List.of(), "On Files:"},
            {1L, List.of("a.txt"), "On Files:a.txt\t"},
            {2L, Arrays.asList("a.txt", null), "On Files:a.txt\t"},
            {3L, Arrays.asList("a.txt", null, "c.txt"), "On Files:a.txt\tc.txt\t"},
            {(1L << 32) | 3L, Arrays.asList("a.txt", null, "c.txt"), "On Files:a.txt\tc.txt\t"},
        };
        for (Object[] c : cases) {
            long count = (Long) c[0];
            @SuppressWarnings("unchecked")
            List<String> expected = (List<String>) c[1];
            for (ListOp op : ListOp.values()) {
                Provider.reset();
                Path trace = Trace.into(handle, 4);
                String what = op + " count " + count;
                assertEquals(0, op.call(handle, count, names, "c"), what);
                assertListCall(op, onlyEvent(op.entry), expected, "c");
                assertEquals(List.of("> -->" + op.words, c[2], "> <--" + op.words),
                             Trace.afterSetting(trace), what);
            }
        }
        JavaSCCInterface._setTracing(handle, 0, "off");
    }

    /** Every native that returns the provider's code, with its entry point. */
    private static List<Object[]> codeNatives(long handle) {
        List<Object[]> natives = new ArrayList<>();
        for (ListOp op : ListOp.values()) {
            natives.add(new Object[] {op.toString(), op.entry,
                                      (LongSupplier) () -> op.call(handle, 1, new String[] {"x"}, "c")});
        }
        natives.add(new Object[] {"_diff", "SccDiff", (LongSupplier) () -> JavaSCCInterface._diff(handle, "x")});
        natives.add(new Object[] {"_properties", "SccProperties",
                                  (LongSupplier) () -> JavaSCCInterface._properties(handle, "x")});
        natives.add(new Object[] {"_getCommandOptions", "SccGetCommandOptions",
                                  (LongSupplier) () -> JavaSCCInterface._getCommandOptions(handle, 9)});
        natives.add(new Object[] {"_checkCommandOptions", "SccGetCommandOptions",
                                  (LongSupplier) () -> JavaSCCInterface._checkCommandOptions(handle, 2)});
        return natives;
    }

    @Test
    void providerCodesReachJavaUnchangedWithTheirSign() {
        int[] codes = {0, 5, -11, 1, -1, 2, 0x7fffffff, Integer.MIN_VALUE, 0x12345678, 0xfedcba98};
        for (Object[] n : codeNatives(handle)) {
            for (int code : codes) {
                Provider.reset();
                Provider.set("result." + n[1], code);
                assertEquals((long) code, ((LongSupplier) n[2]).getAsLong(), n[0] + " with " + code);
                assertEquals(List.of(n[1]), Provider.entries(), n[0] + " with " + code);
            }
        }
    }

    @Test
    void noCapabilityIsConsultedBeforeACall() {
        String key = Fixtures.install(Provider.RECORDING);
        Provider.set("init.caps", 0);
        long bare = Fixtures.handle(key);
        Provider.reset();
        for (Object[] n : codeNatives(bare)) {
            Provider.reset();
            Provider.set("result." + n[1], 4);
            assertEquals(4, ((LongSupplier) n[2]).getAsLong(), n[0].toString());
            assertEquals(List.of(n[1]), Provider.entries(), n[0].toString());
        }
        Provider.reset();
        Provider.set("queryinfo.status", "9");
        assertArrayEquals(new int[] {9}, JavaSCCInterface._queryInfo(bare, 1, new String[] {"x"}));
        assertEquals(List.of("SccQueryInfo"), Provider.entries());
    }
}
