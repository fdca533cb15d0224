// SPDX-License-Identifier: Apache-2.0
package revtest.host;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.List;
import java.util.stream.Collectors;
import revtest.support.BridgeFixtures;
import revtest.support.Provider;
import revtest.support.Registry;
import revbridge.Project;

/** Providers served by a provider host through their key's OutOfProcess value. */
final class Fixtures extends BridgeFixtures {
    private Fixtures() {}

    /** Installs the recording provider with "OutOfProcess"=dword:00000001; returns its key. */
    static String installOutOfProcess() {
        String key = install(Provider.RECORDING);
        Registry.write("host.reg",
                "[HKEY_LOCAL_MACHINE\\" + key + "]\r\n\"OutOfProcess\"=dword:00000001\r\n");
        return key;
    }

    /** The processes this JVM started that are still there, collected or not. */
    static List<ProcessHandle> children() {
        return ProcessHandle.current().children().collect(Collectors.toList());
    }

    /** The command lines of the JVM's child processes, for messages. */
    static String describeChildren() {
        return children().stream()
                .map(p -> p.pid() + " " + p.info().commandLine().orElse("?"))
                .collect(Collectors.joining(", ", "[", "]"));
    }

    static void openProject(long handle) {
        assertEquals(0, JavaSCCInterface._openProject(handle, new Project("user", "project", "/work", "aux")));
    }
}
