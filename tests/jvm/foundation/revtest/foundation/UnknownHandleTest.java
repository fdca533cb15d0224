// SPDX-License-Identifier: Apache-2.0
package revtest.foundation;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.function.LongFunction;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revbridge.Project;
import revtest.support.Registry;
import revtest.support.Trace;

/**
 * Handles that _initialize never returned: every native gives -15, null or
 * nothing, and calls nothing, while the records that were handed out keep
 * working.
 */
class UnknownHandleTest {
    private static final String KEY = "Software\\Test\\Recording";
    private static final String[] FILES = {"a.txt", "b.txt"};

    private long valid;

    @BeforeEach
    void setUp() {
        Registry.clear();
        Provider.reset();
        Registry.install("a.reg", "Recording", KEY, Provider.library(Provider.RECORDING));
        Provider.set("init.name", "Valid");
        Provider.set("message.SccCheckout.1", "1 kept");
        valid = JavaSCCInterface._initialize(KEY);
        assertNotEquals(0, valid);
        Project project = new Project("u", "p", "/l", "x");
        assertEquals(0, JavaSCCInterface._openProject(valid, project));
        Provider.reset();
        Provider.set("message.SccCheckout.1", "1 kept");
    }

    /** Every native that takes a handle, with what it returns (null for void). */
    private static Map<String, LongFunction<Object>> natives(Path traceFile) {
        Project project = new Project("u", "p", "/l", "x");
        Map<String, LongFunction<Object>> n = new LinkedHashMap<>();
        n.put("_uninitialize", h -> JavaSCCInterface._uninitialize(h));
        n.put("_getVersion", h -> JavaSCCInterface._getVersion(h));
        n.put("_getSCCName", h -> JavaSCCInterface._getSCCName(h));
        n.put("_getCapabilities", h -> JavaSCCInterface._getCapabilities(h));
        n.put("_openProject", h -> JavaSCCInterface._openProject(h, project));
        n.put("_closeProject", h -> JavaSCCInterface._closeProject(h));
        n.put("_getProjPath", h -> JavaSCCInterface._getProjPath(h, project, true, true));
        n.put("_reGetProjPath", h -> JavaSCCInterface._reGetProjPath(h, project, "u2", "/l2", false, false));
        n.put("_getFiles", h -> JavaSCCInterface._getFiles(h, 2, FILES));
        n.put("_checkout", h -> JavaSCCInterface._checkout(h, 2, FILES, "c"));
        n.put("_checkin", h -> JavaSCCInterface._checkin(h, 2, FILES, "c"));
        n.put("_uncheckout", h -> JavaSCCInterface._uncheckout(h, 2, FILES));
        n.put("_add", h -> JavaSCCInterface._add(h, 2, FILES, "c"));
        n.put("_remove", h -> JavaSCCInterface._remove(h, 2, FILES, "c"));
        n.put("_diff", h -> JavaSCCInterface._diff(h, "a.txt"));
        n.put("_history", h -> JavaSCCInterface._history(h, 2, FILES));
        n.put("_properties", h -> JavaSCCInterface._properties(h, "a.txt"));
        n.put("_queryInfo", h -> JavaSCCInterface._queryInfo(h, 2, FILES));
        n.put("_runScc", h -> JavaSCCInterface._runScc(h, 2, FILES));
        n.put("_getCommandOptions", h -> JavaSCCInterface._getCommandOptions(h, 1));
        n.put("_checkCommandOptions", h -> JavaSCCInterface._checkCommandOptions(h, 1));
        n.put("_populateList", h -> JavaSCCInterface._populateList(h, 0, 2, FILES));
        n.put("_getPopulateList", h -> JavaSCCInterface._getPopulateList(h, 1));
        n.put("_getErrList", h -> JavaSCCInterface._getErrList(h));
        n.put("_setTracing", h -> {
            JavaSCCInterface._setTracing(h, 4, traceFile.toString());
            return null;
        });
        return n;
    }

    private static final List<String> REFERENCE_RESULTS =
            List.of("_getSCCName", "_queryInfo", "_getPopulateList", "_getErrList", "_setTracing");

    @Test
    void unknownHandlesCallNothing() {
        long[] handles = {
            0, 1, -1, 8, Long.MIN_VALUE, Long.MAX_VALUE,
            valid + 1, valid + 8, valid - 8, valid + 4096, valid ^ (1L << 40), valid ^ 0x80000000L,
            0x00007f0000001000L, 0xdeadbeefL,
        };
        Path trace = Trace.work().resolve("unknown-trace.log");
        for (long handle : handles) {
            for (Map.Entry<String, LongFunction<Object>> entry : natives(trace).entrySet()) {
                String what = entry.getKey() + " on " + Long.toHexString(handle);
                Object result = entry.getValue().apply(handle);
                if (REFERENCE_RESULTS.contains(entry.getKey())) {
                    assertNull(result, what);
                } else {
                    assertEquals(-15L, result, what);
                }
                assertEquals(List.of(), Provider.entries(), what);
            }
            assertFalse(Files.exists(trace), "trace file made for " + Long.toHexString(handle));
        }
    }

    @Test
    void unknownHandlesLeaveTheIssuedRecordAlone() {
        // A message is waiting on the shared list; no native of an unknown
        // handle may take or clear it.
        assertEquals(0, JavaSCCInterface._checkout(valid, 2, FILES, "c"));
        Provider.reset();
        Path trace = Trace.work().resolve("unknown-trace.log");
        for (LongFunction<Object> call : natives(trace).values()) call.apply(0);
        for (LongFunction<Object> call : natives(trace).values()) call.apply(valid + 1);
        assertEquals(List.of(), Provider.entries());

        assertEquals("Valid", JavaSCCInterface._getSCCName(valid));
        assertEquals(List.of("1 kept"), List.of(JavaSCCInterface._getErrList(valid)));
        assertEquals(0x00010003L, JavaSCCInterface._getVersion(valid));
        assertEquals(0, JavaSCCInterface._uninitialize(valid));
        // A provider host unloads the library and ends after SccUninitialize.
        List<String> expected = Provider.outOfProcess()
                ? List.of("SccGetVersion", "SccUninitialize", "Unload")
                : List.of("SccGetVersion", "SccUninitialize");
        assertEquals(expected, Provider.entries());
    }

    @Test
    void everyIssuedHandleStaysKnown() {
        Provider.set("init.name", "Valid");
        long second = JavaSCCInterface._initialize(KEY);
        assertNotEquals(0, second);
        Provider.reset();
        for (long handle : new long[] {valid, second}) {
            assertEquals(0, JavaSCCInterface._uninitialize(handle));
            // Still known after _uninitialize, which is not made twice.
            assertEquals(-15, JavaSCCInterface._uninitialize(handle));
            assertEquals("Valid", JavaSCCInterface._getSCCName(handle));
        }
        assertEquals(2, Provider.calls("SccUninitialize").size());
    }

    @Test
    void failedInitializeHandsOutNoUsableHandle() {
        Provider.set("result.SccInitialize", -1);
        long failed = JavaSCCInterface._initialize(KEY);
        assertEquals(0, failed);
        Provider.reset();
        assertEquals(-15, JavaSCCInterface._uninitialize(failed));
        assertNull(JavaSCCInterface._getSCCName(failed));
        assertEquals(List.of(), Provider.entries());
    }
}
