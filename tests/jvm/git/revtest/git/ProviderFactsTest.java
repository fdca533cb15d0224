// SPDX-License-Identifier: Apache-2.0
package revtest.git;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** What revgit says of itself when started. */
class ProviderFactsTest {
    @BeforeEach
    void setUp() {
        Revgit.install(null);
    }

    @Test
    void nameVersionAndCapabilities() {
        long handle = Revgit.handle();
        assertEquals("Git", JavaSCCInterface._getSCCName(handle));
        assertEquals(0x00010003L, JavaSCCInterface._getVersion(handle));
        long caps = JavaSCCInterface._getCapabilities(handle);
        // remove, diff, history, properties, run, command options, query info,
        // project path, comments on check-in/add/remove, text-out, history of
        // several files, ignore-space, populate list, reentrant
        assertEquals(0x4340f2fdL, caps, Long.toHexString(caps));
        assertEquals(0, caps & 0x20000000, "Get is not hidden");
        assertEquals(0, caps & 0x2, "no rename");
        assertEquals(0, caps & 0x100, "no events");
        assertEquals(0, caps & 0x800, "no checkout comment");
    }

    @Test
    void contextsAreIndependent() {
        Repo first = Repo.withFiles("first", "a.txt");
        Repo second = Repo.withFiles("second", "b.txt");
        long one = Revgit.open(first.dir);
        long two = Revgit.open(second.dir);
        assertNotEquals(one, two);
        assertEquals(Scc.CONTROLLED, JavaSCCInterface._queryInfo(one, 1, Revgit.names(first, "a.txt"))[0]);
        // The first record's project is its own: the second's file lies outside it.
        assertEquals(0, JavaSCCInterface._queryInfo(one, 1, Revgit.names(second, "b.txt"))[0]);
        assertEquals(Scc.CONTROLLED, JavaSCCInterface._queryInfo(two, 1, Revgit.names(second, "b.txt"))[0]);
        assertEquals(Scc.OK, JavaSCCInterface._closeProject(one));
        assertEquals(Scc.CONTROLLED, JavaSCCInterface._queryInfo(two, 1, Revgit.names(second, "b.txt"))[0]);
        assertEquals(Scc.OK, JavaSCCInterface._uninitialize(one));
        assertEquals(Scc.OK, JavaSCCInterface._uninitialize(two));
    }

    @Test
    void commandOptionsThereAreNone() {
        long handle = Revgit.handle();
        for (int command = 0; command <= 10; command++) {
            assertEquals(Scc.OK, JavaSCCInterface._checkCommandOptions(handle, command), "probe " + command);
        }
        assertEquals(Scc.E_OPNOTSUPPORTED, JavaSCCInterface._getCommandOptions(handle, 0));
    }
}
