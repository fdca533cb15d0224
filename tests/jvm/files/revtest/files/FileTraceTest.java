// SPDX-License-Identifier: Apache-2.0
package revtest.files;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revtest.support.Trace;

/** The trace lines of one operation of each kind, at every level. */
class FileTraceTest {
    /** Runs one operation of each kind and returns the lines it should have traced at `level`. */
    private static List<String> runScenario(long handle, int level) {
        List<String> lines = new ArrayList<>();
        // A list operation: the file list line leaves out the null name.
        assertEquals(0, JavaSCCInterface._checkout(handle, 3, new String[] {"a.txt", null, "b c.txt"}, "why"));
        lines.add("> -->checking out");
        if (level >= 4) lines.add("On Files:a.txt\tb c.txt\t");
        lines.add("> <--checking out");

        // The one-name operations, with a null name and with a name.
        assertEquals(0, JavaSCCInterface._diff(handle, null));
        lines.add("> -->Comparing");
        if (level >= 2) lines.add("> Comparing file of (null)");
        lines.add("> <--Comparing");
        assertEquals(0, JavaSCCInterface._properties(handle, null));
        lines.add("> -->Properties");
        if (level >= 2) lines.add("> Getting property of (null)");
        lines.add("> <--Properties");
        assertEquals(0, JavaSCCInterface._diff(handle, "d.txt"));
        lines.add("> -->Comparing");
        if (level >= 2) lines.add("> Comparing file of d.txt");
        lines.add("> <--Comparing");
        assertEquals(0, JavaSCCInterface._properties(handle, "p.txt"));
        lines.add("> -->Properties");
        if (level >= 2) lines.add("> Getting property of p.txt");
        lines.add("> <--Properties");

        // The status line shows every name, null as "(null)", after the call.
        assertArrayEquals(new int[] {0, Integer.MIN_VALUE, 0x1a, -1},
                          JavaSCCInterface._queryInfo(handle, 4, new String[] {"a.txt", null, "c.txt", "d.txt"}));
        lines.add("> -->Query Info");
        if (level >= 4) lines.add("Status: a.txt=0x0 (null)=0x80000000 c.txt=0x1a d.txt=0xffffffff");
        lines.add("> <--Query Info");
        assertArrayEquals(new int[0], JavaSCCInterface._queryInfo(handle, 0, new String[0]));
        lines.add("> -->Query Info");
        if (level >= 4) lines.add("Status:");
        lines.add("> <--Query Info");

        // The option calls show their command.
        assertEquals(0, JavaSCCInterface._getCommandOptions(handle, 1));
        lines.add("> -->Get command option");
        if (level >= 3) lines.add("> Getting command option: 1");
        lines.add("> <--Get command option");
        assertEquals(0, JavaSCCInterface._checkCommandOptions(handle, 10));
        lines.add("> -->Check command option");
        if (level >= 3) lines.add("> Checking command option: 10");
        lines.add("> <--Check command option");
        assertEquals(0, JavaSCCInterface._checkCommandOptions(handle, -3));
        lines.add("> -->Check command option");
        if (level >= 3) lines.add("> Checking command option: -3");
        lines.add("> <--Check command option");

        // A populate pass, with the release of the old lists, then reading them.
        assertEquals(0, JavaSCCInterface._populateList(handle, 0, 2, new String[] {"x.txt", "y.txt"}));
        lines.add("> -->Get populate list");
        if (level >= 4) {
            lines.add("On Files:x.txt\ty.txt\t");
            lines.add("> -->Free populate list");
            lines.add("> <--Free populate list");
        }
        lines.add("> <--Get populate list");
        assertArrayEquals(new String[] {"keep-1", "keep-2"}, JavaSCCInterface._getPopulateList(handle, 1));
        if (level >= 4) {
            lines.add("> getListNumber(1)=2");
            lines.add("> -->getList");
            lines.add("> getList(1) size=2");
            lines.add(">   1: keep-1");
            lines.add(">   2: keep-2");
            lines.add("> <--getList");
        }
        assertArrayEquals(new String[] {"remove-1"}, JavaSCCInterface._getPopulateList(handle, -1L << 32));
        if (level >= 4) {
            lines.add("> getListNumber(0)=1");
            lines.add("> -->getList");
            lines.add("> getList(0) size=1");
            lines.add(">   1: remove-1");
            lines.add("> <--getList");
        }
        assertArrayEquals(new String[] {"keep-1", "keep-2"}, JavaSCCInterface._getPopulateList(handle, -1));
        if (level >= 4) {
            lines.add("> getListNumber(-1)=2");
            lines.add("> -->getList");
            lines.add("> getList(-1) size=2");
            lines.add(">   1: keep-1");
            lines.add(">   2: keep-2");
            lines.add("> <--getList");
        }

        // The messages the provider sent during the calls above.
        assertArrayEquals(new String[] {"1 checked out"}, JavaSCCInterface._getErrList(handle));
        if (level >= 4) {
            lines.add("SCCIH errMsg> getErrList for 1 messages");
            lines.add("SCCIH errMsg> 1 checked out");
        }
        return lines;
    }

    @Test
    void eachLevelWritesItsLinesAndThoseBelow() {
        long handle = Fixtures.handle(Fixtures.install(Provider.RECORDING));
        Fixtures.openProject(handle);
        Provider.set("queryinfo.status", "0,0x80000000,0x1a");
        Provider.set("populate.keep", 2);
        Provider.set("populate.remove", 1);
        Provider.set("message.SccCheckout.1", "1 checked out");
        for (int level : new int[] {1, 2, 3, 4, 9}) {
            Path trace = Trace.into(handle, level);
            List<String> expected = runScenario(handle, level);
            assertEquals(expected, Trace.afterSetting(trace), "level " + level);
            // Every line ends in a lone line feed.
            String text = new String(Trace.bytes(trace), StandardCharsets.ISO_8859_1);
            assertFalse(text.contains("\r"), "level " + level);
        }
        // Level 0 keeps the file name and writes nothing.
        Path off = Trace.work().resolve("off.log");
        JavaSCCInterface._setTracing(handle, 0, off.toString());
        runScenario(handle, 0);
        assertFalse(Files.exists(off));
    }
}
