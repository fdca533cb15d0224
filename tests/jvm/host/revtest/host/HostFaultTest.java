// SPDX-License-Identifier: Apache-2.0
package revtest.host;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import revtest.support.Provider;
import revtest.support.Trace;

/**
 * A provider host that dies in a call: the call gives -15, a trace line at
 * level 1 and an error message of the provider say how the host ended, later
 * calls on the record give -15 without waiting, the host is collected, and
 * the JVM and the other records go on.
 */
class HostFaultTest {
    private String key;

    @BeforeEach
    void setUp() {
        key = Fixtures.installOutOfProcess();
    }

    /** Runs one _checkout into a fault and checks what the bridge reports. */
    static void checkoutInto(String key, String fault, String ending) {
        long other = Fixtures.handle(key);
        long handle = Fixtures.handle(key);
        Fixtures.openProject(handle);
        JavaSCCInterface._getErrList(handle);
        Path trace = Trace.into(handle, 1);
        Provider.reset();
        Provider.set("fault.SccCheckout", fault);
        assertEquals(-15, JavaSCCInterface._checkout(handle, 1, new String[] {"a.txt"}, "c"), fault);

        String report = "Provider host failed in SccCheckout: " + ending;
        assertEquals(List.of("> -->checking out", "> " + report, "> <--checking out"), Trace.afterSetting(trace),
                fault);
        assertEquals(List.of("3 " + report), List.of(JavaSCCInterface._getErrList(handle)), fault);
        // A provider that exits runs its library's exit handlers (Unload).
        assertEquals(List.of("SccCheckout"),
                Provider.entries().stream().filter(e -> !e.equals("Unload")).collect(Collectors.toList()), fault);
        assertEquals(1, Fixtures.children().size(), fault + ": " + Fixtures.describeChildren());

        // Every later call gives -15 and reports nothing more.
        Provider.reset();
        assertEquals(-15, JavaSCCInterface._checkout(handle, 1, new String[] {"a.txt"}, "c"));
        assertEquals(-15, JavaSCCInterface._getVersion(handle));
        assertEquals(-15, JavaSCCInterface._closeProject(handle));
        assertEquals(-15, JavaSCCInterface._uninitialize(handle));
        assertEquals(List.of(), List.of(JavaSCCInterface._getErrList(handle)));
        assertEquals(List.of("> -->checking out", "> " + report, "> <--checking out", "> -->checking out",
                "> <--checking out", "> -->close project", "> <--close project"), Trace.afterSetting(trace));

        // The other record's host is untouched.
        assertEquals(0x00010003L, JavaSCCInterface._getVersion(other));
        assertEquals(List.of("SccGetVersion"), Provider.entries());
        assertEquals(0, JavaSCCInterface._uninitialize(other));
        assertEquals(List.of(), Fixtures.children(), Fixtures.describeChildren());
    }

    @Test
    @Timeout(value = 60, unit = TimeUnit.SECONDS)
    void aHostThatCrashesOrExitsEndsTheCallWithMinus15() {
        String[][] cases = {
            {"crash", "the host ended (signal 11 (Segmentation fault))"},
            {"exit 7", "the host ended (exit code 7)"},
            {"exit 0", "the host ended (exit code 0)"},
        };
        for (String[] c : cases) checkoutInto(key, c[0], c[1]);
    }

    @Test
    void aHostKilledFromOutsideIsReportedWithItsSignal() {
        List<ProcessHandle> before = Fixtures.children();
        long handle = Fixtures.handle(key);
        List<ProcessHandle> hosts = Fixtures.children();
        hosts.removeAll(before);
        assertEquals(1, hosts.size(), Fixtures.describeChildren());
        assertTrue(hosts.get(0).destroyForcibly());
        Path trace = Trace.into(handle, 2);
        assertEquals(-15, JavaSCCInterface._getVersion(handle));
        List<String> lines = Trace.afterSetting(trace);
        assertEquals(List.of("> -->Getting SCCI version", "> Provider host failed in SccGetVersion: the host ended"
                + " (signal 9 (Killed))", "> <--Getting SCCI version"), lines);
        assertEquals(before, Fixtures.children(), Fixtures.describeChildren());
    }
}
