// SPDX-License-Identifier: Apache-2.0
package revtest.files;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revtest.support.Trace;

/**
 * A provider that has only SccInitialize and SccUninitialize: every operation
 * gives -15, calls nothing and still writes its markers and detail lines.
 */
class MissingEntryPointsTest {
    @Test
    void everyOperationGivesMinus15WithItsTraceLines() {
        long handle = Fixtures.handle(Fixtures.install(Provider.MINIMAL));
        String[] names = {"a.txt", null, "b.txt"};
        for (int level : new int[] {1, 4}) {
            Provider.reset();
            Path trace = Trace.into(handle, level);
            List<String> expected = new ArrayList<>();
            for (ListOp op : ListOp.values()) {
                assertEquals(-15, op.call(handle, 3, names, "c"), op.toString());
                expected.add("> -->" + op.words);
                if (level >= 4) expected.add("On Files:a.txt\tb.txt\t");
                expected.add("> <--" + op.words);
            }
            assertEquals(-15, JavaSCCInterface._diff(handle, "d.txt"));
            expected.add("> -->Comparing");
            if (level >= 2) expected.add("> Comparing file of d.txt");
            expected.add("> <--Comparing");
            assertEquals(-15, JavaSCCInterface._properties(handle, "p.txt"));
            expected.add("> -->Properties");
            if (level >= 2) expected.add("> Getting property of p.txt");
            expected.add("> <--Properties");
            assertArrayEquals(new int[] {-1, -1, -1}, JavaSCCInterface._queryInfo(handle, 3, names));
            expected.add("> -->Query Info");
            if (level >= 4) expected.add("Status: a.txt=0xffffffff (null)=0xffffffff b.txt=0xffffffff");
            expected.add("> <--Query Info");
            assertEquals(-15, JavaSCCInterface._getCommandOptions(handle, 1));
            expected.add("> -->Get command option");
            if (level >= 3) expected.add("> Getting command option: 1");
            expected.add("> <--Get command option");
            assertEquals(-15, JavaSCCInterface._checkCommandOptions(handle, 10));
            expected.add("> -->Check command option");
            if (level >= 3) expected.add("> Checking command option: 10");
            expected.add("> <--Check command option");
            assertEquals(-15, JavaSCCInterface._populateList(handle, 0, 3, names));
            expected.add("> -->Get populate list");
            if (level >= 4) {
                expected.add("On Files:a.txt\tb.txt\t");
                expected.add("> -->Free populate list");
                expected.add("> <--Free populate list");
            }
            expected.add("> <--Get populate list");

            assertEquals(expected, Trace.afterSetting(trace), "level " + level);
            assertEquals(List.of(), Provider.journal(), "level " + level);
        }
        JavaSCCInterface._setTracing(handle, 0, "off");
        assertArrayEquals(new String[0], JavaSCCInterface._getPopulateList(handle, 1));
        assertArrayEquals(new String[0], JavaSCCInterface._getPopulateList(handle, 0));
    }
}
