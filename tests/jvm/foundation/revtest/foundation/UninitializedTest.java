// SPDX-License-Identifier: Apache-2.0
package revtest.foundation;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.LongFunction;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.BridgeFixtures;
import revtest.support.Provider;
import revbridge.Project;
import revtest.support.Trace;

/**
 * After _uninitialize the provider's context is gone: the natives that
 * would hand it to the provider call nothing and give -15 (null for
 * _queryInfo), while the ones that only read what the record holds, and
 * _getVersion, keep working.
 */
class UninitializedTest {
    private static final String[] FILES = {"a.txt", "b.txt"};

    private long handle;

    /** A refused native and the words of its trace markers (null: it has none). */
    private record Refused(String words, LongFunction<Object> call) {}

    @BeforeEach
    void setUp() {
        String key = BridgeFixtures.install(Provider.RECORDING);
        Provider.set("message.SccCheckout.1", "1 before");
        Provider.set("populate.keep", 2);
        handle = BridgeFixtures.handle(key);
        assertEquals(0, JavaSCCInterface._openProject(handle, new Project("u", "p", "/l", "")));
        assertEquals(0, JavaSCCInterface._checkout(handle, 2, FILES, "c"));
        assertEquals(0, JavaSCCInterface._populateList(handle, 0, 2, FILES));
        assertEquals(0, JavaSCCInterface._uninitialize(handle));
        assertEquals(BridgeFixtures.CONTEXT_TEXT, Provider.only("SccUninitialize").raw("ctx"));
        Provider.reset();
    }

    private static Map<String, Refused> refused() {
        Project project = new Project("u", "p", "/l", "x");
        Map<String, Refused> n = new LinkedHashMap<>();
        n.put("_uninitialize", new Refused(null, h -> JavaSCCInterface._uninitialize(h)));
        n.put("_openProject", new Refused("Open Project(with parameter)",
                h -> JavaSCCInterface._openProject(h, project)));
        n.put("_closeProject", new Refused("close project", h -> JavaSCCInterface._closeProject(h)));
        n.put("_getProjPath", new Refused("GetProjectPath",
                h -> JavaSCCInterface._getProjPath(h, project, true, true)));
        n.put("_reGetProjPath", new Refused("GetProjectPath",
                h -> JavaSCCInterface._reGetProjPath(h, project, "u2", "/l2", false, false)));
        n.put("_getFiles", new Refused("Getting files", h -> JavaSCCInterface._getFiles(h, 2, FILES)));
        n.put("_checkout", new Refused("checking out", h -> JavaSCCInterface._checkout(h, 2, FILES, "c")));
        n.put("_checkin", new Refused("checking in", h -> JavaSCCInterface._checkin(h, 2, FILES, "c")));
        n.put("_uncheckout", new Refused("Undo checkout", h -> JavaSCCInterface._uncheckout(h, 2, FILES)));
        n.put("_add", new Refused("Add", h -> JavaSCCInterface._add(h, 2, FILES, "c")));
        n.put("_remove", new Refused("Removing", h -> JavaSCCInterface._remove(h, 2, FILES, "c")));
        n.put("_diff", new Refused("Comparing", h -> JavaSCCInterface._diff(h, "a.txt")));
        n.put("_history", new Refused("History", h -> JavaSCCInterface._history(h, 2, FILES)));
        n.put("_properties", new Refused("Properties", h -> JavaSCCInterface._properties(h, "a.txt")));
        n.put("_queryInfo", new Refused("Query Info", h -> JavaSCCInterface._queryInfo(h, 2, FILES)));
        n.put("_runScc", new Refused("Launching native UI", h -> JavaSCCInterface._runScc(h, 2, FILES)));
        n.put("_getCommandOptions", new Refused("Get command option",
                h -> JavaSCCInterface._getCommandOptions(h, 1)));
        n.put("_checkCommandOptions", new Refused("Check command option",
                h -> JavaSCCInterface._checkCommandOptions(h, 1)));
        n.put("_populateList", new Refused("Get populate list",
                h -> JavaSCCInterface._populateList(h, 0, 2, FILES)));
        return n;
    }

    @Test
    void nativesThatWouldHandOverTheContextCallNothing() {
        for (int pass = 0; pass < 2; pass++) {
            for (Map.Entry<String, Refused> entry : refused().entrySet()) {
                String what = entry.getKey() + ", pass " + pass;
                Object result = entry.getValue().call().apply(handle);
                if (entry.getKey().equals("_queryInfo")) {
                    assertNull(result, what);
                } else {
                    assertEquals(-15L, result, what);
                }
                assertEquals(List.of(), Provider.entries(), what);
            }
        }
    }

    @Test
    void refusedCallsTraceTheirMarkersAndWhy() {
        for (Map.Entry<String, Refused> entry : refused().entrySet()) {
            Path file = Trace.into(handle, 4);
            entry.getValue().call().apply(handle);
            String words = entry.getValue().words();
            List<String> expected = words == null
                    ? List.of("> Provider was uninitialized")
                    : List.of("> -->" + words, "> Provider was uninitialized", "> <--" + words);
            assertEquals(expected, Trace.afterSetting(file), entry.getKey());
        }
    }

    @Test
    void whatTheRecordHoldsStaysReadable() {
        // SccGetVersion takes no context: the provider answers, wherever it runs.
        assertEquals(0x00010003L, JavaSCCInterface._getVersion(handle));
        assertEquals(Provider.askedForTheVersionAfterUninitialize(), Provider.entries());
        assertEquals("Recording Provider", JavaSCCInterface._getSCCName(handle));
        assertEquals(-1L, JavaSCCInterface._getCapabilities(handle));
        assertArrayEquals(new String[] {"1 before"}, JavaSCCInterface._getErrList(handle));
        assertArrayEquals(new String[] {"keep-1", "keep-2"}, JavaSCCInterface._getPopulateList(handle, 1));
        assertArrayEquals(new String[0], JavaSCCInterface._getPopulateList(handle, 0));
        Path file = Trace.into(handle, 1);
        assertEquals("> Setting tracing in " + file + " level=1", Trace.texts(file).get(0));
        assertEquals(Provider.askedForTheVersionAfterUninitialize(), Provider.entries());
    }
}
