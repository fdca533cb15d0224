// SPDX-License-Identifier: Apache-2.0
package revtest.files;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.ArrayList;
import java.util.List;
import revtest.support.BridgeFixtures;
import revbridge.Project;

/** Helpers shared by the tests of the file operations and the lists. */
final class Fixtures extends BridgeFixtures {
    private Fixtures() {}

    /** Opens a project, so that the provider holds the text-out callback. */
    static void openProject(long handle) {
        assertEquals(0, JavaSCCInterface._openProject(handle, new Project("user", "project", "/work", "aux")));
    }

    /** The journal value of a pointer, as the recording provider writes it. */
    static String pointer(long value) {
        return value == 0 ? "null" : "0x" + Long.toHexString(value);
    }

    /** Names "prefix1", "prefix2", ... */
    static List<String> numbered(String prefix, int count) {
        List<String> names = new ArrayList<>();
        for (int i = 1; i <= count; i++) names.add(prefix + i);
        return names;
    }
}
