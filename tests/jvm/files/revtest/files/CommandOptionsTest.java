// SPDX-License-Identifier: Apache-2.0
package revtest.files;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revtest.support.Trace;

/** The option slots: filled by _getCommandOptions, handed on by the operations of their command. */
class CommandOptionsTest {
    /** The pointer the provider leaves in the slot of a command. */
    private static long block(int command) {
        return 0xa000L + command;
    }

    private static long freshHandle() {
        return Fixtures.handle(Fixtures.install(Provider.RECORDING));
    }

    /** The option pointer each operation hands on now, by slot (-1: none). */
    private static void assertSlotsHandedOn(long handle, long[] expected, String what) {
        for (ListOp op : ListOp.values()) {
            Provider.reset();
            assertEquals(0, op.call(handle, 1, new String[] {"f"}, "c"), what);
            Provider.Call call = Provider.only(op.entry);
            if (op.slot < 0) {
                assertTrue(!call.values.containsKey("opts"), what);
            } else {
                assertEquals(Fixtures.pointer(expected[op.slot]), call.raw("opts"), what + ": " + op);
            }
        }
        Provider.reset();
        assertEquals(0, JavaSCCInterface._diff(handle, "f"));
        assertEquals(Fixtures.pointer(expected[6]), Provider.only("SccDiff").raw("opts"), what + ": _diff");
    }

    private static Provider.Call getOptions(long handle, long command) {
        Provider.reset();
        Provider.set("options." + command, block((int) command));
        assertEquals(0, JavaSCCInterface._getCommandOptions(handle, command));
        return Provider.only("SccGetCommandOptions");
    }

    @Test
    void aSlotReachesOnlyTheOperationsOfItsCommand() {
        for (int command = 0; command <= 9; command++) {
            long handle = freshHandle();
            Provider.Call call = getOptions(handle, command);
            String what = "command " + command;
            assertEquals(Fixtures.CONTEXT_TEXT, call.raw("ctx"), what);
            assertTrue(call.isNull("hwnd"), what);
            assertEquals(command, call.number("command"), what);
            assertEquals("set", call.raw("slot"), what);
            assertEquals("null", call.raw("current"), what);

            long[] expected = new long[10];
            expected[command] = block(command);
            // 8 (rename) and 9 (properties) are kept but no operation hands them on.
            assertSlotsHandedOn(handle, expected, what);
            Provider.Call again = getOptions(handle, command);
            assertEquals(Fixtures.pointer(block(command)), again.raw("current"), what);
        }
    }

    @Test
    void everyCommandKeepsItsOwnSlot() {
        long handle = freshHandle();
        long[] expected = new long[10];
        for (int command = 0; command <= 9; command++) {
            getOptions(handle, command);
            expected[command] = block(command);
        }
        assertSlotsHandedOn(handle, expected, "all filled");
        for (int command = 0; command <= 9; command++) {
            Provider.reset();
            assertEquals(0, JavaSCCInterface._getCommandOptions(handle, command));
            assertEquals(Fixtures.pointer(block(command)), Provider.only("SccGetCommandOptions").raw("current"));
        }
    }

    @Test
    void aLaterGetCommandOptionsSeesAndMayReplaceThePointer() {
        long handle = freshHandle();
        getOptions(handle, 1);

        // A provider that leaves the slot alone keeps the first pointer.
        Provider.reset();
        assertEquals(0, JavaSCCInterface._getCommandOptions(handle, 1));
        assertEquals(Fixtures.pointer(block(1)), Provider.only("SccGetCommandOptions").raw("current"));
        long[] expected = new long[10];
        expected[1] = block(1);
        assertSlotsHandedOn(handle, expected, "kept");

        // One that leaves another pointer replaces it.
        Provider.reset();
        Provider.set("options.1", 0xb001L);
        assertEquals(0, JavaSCCInterface._getCommandOptions(handle, 1));
        assertEquals(Fixtures.pointer(block(1)), Provider.only("SccGetCommandOptions").raw("current"));
        expected[1] = 0xb001L;
        assertSlotsHandedOn(handle, expected, "replaced");

        // And one that clears it leaves null.
        Provider.reset();
        Provider.set("options.1", 0);
        Provider.set("result.SccGetCommandOptions", 2);
        assertEquals(2, JavaSCCInterface._getCommandOptions(handle, 1));
        assertEquals(Fixtures.pointer(0xb001L), Provider.only("SccGetCommandOptions").raw("current"));
        expected[1] = 0;
        assertSlotsHandedOn(handle, expected, "cleared");
    }

    @Test
    void checkCommandOptionsPassesNoSlotForAnyCommand() {
        long handle = freshHandle();
        getOptions(handle, 1);
        getOptions(handle, 9);
        long[] commands = {0, 1, 2, 7, 8, 9, 10, 11, -1, Integer.MAX_VALUE, Integer.MIN_VALUE};
        for (long command : commands) {
            Provider.reset();
            // The provider would store these if it were given a slot.
            for (int c = 0; c <= 9; c++) Provider.set("options." + c, 0xc000L + c);
            Provider.set("options." + command, 0xc0ffeeL);
            Provider.set("result.SccGetCommandOptions", 3);
            assertEquals(3, JavaSCCInterface._checkCommandOptions(handle, command), "command " + command);
            Provider.Call call = Provider.only("SccGetCommandOptions");
            assertEquals(Fixtures.CONTEXT_TEXT, call.raw("ctx"));
            assertTrue(call.isNull("hwnd"));
            assertEquals(command, call.number("command"));
            assertEquals("null", call.raw("slot"));
        }
        // The command is the low word of the Java long.
        Provider.reset();
        assertEquals(0, JavaSCCInterface._checkCommandOptions(handle, (5L << 32) | 10));
        assertEquals(10, Provider.only("SccGetCommandOptions").number("command"));

        long[] expected = new long[10];
        expected[1] = block(1);
        expected[9] = block(9);
        assertSlotsHandedOn(handle, expected, "after the checks");
        for (int command : new int[] {1, 9, 0}) {
            Provider.reset();
            assertEquals(0, JavaSCCInterface._getCommandOptions(handle, command));
            assertEquals(Fixtures.pointer(expected[command]),
                         Provider.only("SccGetCommandOptions").raw("current"), "command " + command);
        }
    }

    @Test
    void getCommandOptionsWithoutASlotCallsNothing() {
        long handle = freshHandle();
        long[] outside = {10, 11, 100, -1, Integer.MIN_VALUE, Integer.MAX_VALUE, 0xffffffffL, (1L << 32) | 10};
        for (long command : outside) {
            Provider.reset();
            Provider.set("result.SccGetCommandOptions", 3);
            Provider.set("options." + (int) command, 0xdeadL);
            Path trace = Trace.into(handle, 4);
            assertEquals(-15, JavaSCCInterface._getCommandOptions(handle, command), "command " + command);
            assertEquals(List.of(), Provider.journal(), "command " + command);
            assertEquals(List.of(), Trace.afterSetting(trace), "command " + command);
        }
        JavaSCCInterface._setTracing(handle, 0, "off");
        assertSlotsHandedOn(handle, new long[10], "after the refused calls");

        // Only the low word counts: this is command 2.
        Provider.reset();
        Provider.set("options.2", block(2));
        assertEquals(0, JavaSCCInterface._getCommandOptions(handle, (7L << 32) | 2));
        assertEquals(2, Provider.only("SccGetCommandOptions").number("command"));
        long[] expected = new long[10];
        expected[2] = block(2);
        assertSlotsHandedOn(handle, expected, "command 2 by its low word");
    }
}
