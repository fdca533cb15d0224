// SPDX-License-Identifier: Apache-2.0
package revtest.foundation;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revtest.support.Registry;

/** _getVersion, _getSCCName, _getCapabilities and _uninitialize. */
class ProviderFactsTest {
    private static final String KEY = "Software\\Test\\Recording";

    @BeforeEach
    void setUp() {
        Registry.clear();
        Provider.reset();
    }

    private static long start(String variant) {
        Registry.install("a.reg", variant, KEY, Provider.library(variant));
        long handle = JavaSCCInterface._initialize(KEY);
        assertNotEquals(0, handle, variant);
        return handle;
    }

    @Test
    void versionIsWidenedWithItsSign() {
        long handle = start(Provider.RECORDING);
        long[][] cases = {
            {0x00010003L, 0x00010003L},
            {0, 0},
            {-15, -15},
            {-1, -1},
            {0x7fffffffL, 0x7fffffffL},
            {0x80000000L, -0x80000000L},
            {0xfffffff1L, -15},
        };
        for (long[] c : cases) {
            Provider.reset();
            Provider.set("result.SccGetVersion", c[0]);
            assertEquals(c[1], JavaSCCInterface._getVersion(handle), "SccGetVersion gives " + c[0]);
            assertEquals(List.of("SccGetVersion"), Provider.entries());
        }
    }

    @Test
    void missingSccGetVersionGivesZero() {
        for (String variant : new String[] {Provider.NO_GETVERSION, Provider.MINIMAL}) {
            long handle = start(variant);
            Provider.reset();
            Provider.set("result.SccGetVersion", 7);
            assertEquals(0, JavaSCCInterface._getVersion(handle), variant);
            assertEquals(List.of(), Provider.entries(), variant);
        }
    }

    @Test
    void nameIsWhatSccInitializeReported() {
        String[] names = {"Recording Provider", "", "Pr\u00f6vider \u20ac", Fixtures.repeat('z', 260)};
        for (String name : names) {
            Provider.set("init.name", name);
            long handle = start(Provider.RECORDING);
            Provider.reset();
            assertEquals(name, JavaSCCInterface._getSCCName(handle));
            // No provider call.
            assertEquals(List.of(), Provider.entries());
        }
    }

    @Test
    void unterminatedNameIsCutAtItsLastByte() {
        Provider.set("init.unterminated", 1);
        long handle = start(Provider.RECORDING);
        assertEquals(Fixtures.repeat('N', 260), JavaSCCInterface._getSCCName(handle));
        // Filling the buffers to the end harms nothing next to them.
        assertEquals(0, JavaSCCInterface._getCapabilities(handle));
        Provider.reset();
        assertEquals(0x00010003L, JavaSCCInterface._getVersion(handle));
        assertEquals(0, JavaSCCInterface._uninitialize(handle));
        assertTrue(Provider.only("SccUninitialize").raw("ctx").startsWith("0x"));
        assertEquals(Fixtures.repeat('N', 260), JavaSCCInterface._getSCCName(handle));
    }

    @Test
    void capabilitiesAreWidenedWithTheirSign() {
        long[][] cases = {
            {0, 0},
            {0x12345, 0x12345},
            {0x7fffffffL, 0x7fffffffL},
            {0x80000000L, -0x80000000L},
            {0x80000001L, -0x7fffffffL},
            {0xffffffffL, -1},
        };
        for (long[] c : cases) {
            Provider.reset();
            Provider.set("init.caps", c[0]);
            long handle = start(Provider.RECORDING);
            Provider.reset();
            assertEquals(c[1], JavaSCCInterface._getCapabilities(handle), "caps " + Long.toHexString(c[0]));
            assertTrue(JavaSCCInterface._getCapabilities(handle) < 0 == (c[0] >= 0x80000000L));
            assertEquals(List.of(), Provider.entries());
        }
    }

    @Test
    void uninitializeHandsBackTheContextOnce() {
        // The provider's code comes back widened with its sign; a second
        // _uninitialize calls nothing.
        long[][] results = {{-7, -7}, {0x80000000L, -0x80000000L}, {3, 3}, {0, 0}};
        for (long[] r : results) {
            Provider.set("init.context", "0x1234");
            long handle = start(Provider.RECORDING);
            Provider.reset();
            Provider.set("result.SccUninitialize", r[0]);
            assertEquals(r[1], JavaSCCInterface._uninitialize(handle));
            assertEquals(-15, JavaSCCInterface._uninitialize(handle));
            assertEquals(-15, JavaSCCInterface._uninitialize(handle));
            assertEquals("0x1234", Provider.only("SccUninitialize").raw("ctx"));
            assertEquals(Provider.afterUninitialize("SccUninitialize"), Provider.entries());
        }
    }

    @Test
    void contextIsGoneWhateverTheResult() {
        Provider.set("init.context", "0x4321");
        long handle = start(Provider.RECORDING);
        Provider.reset();
        Provider.set("result.SccUninitialize", -1);
        assertEquals(-1, JavaSCCInterface._uninitialize(handle));
        // Later calls do not reach the provider.
        assertEquals(-15, JavaSCCInterface._checkout(handle, 1, new String[] {"a"}, "c"));
        assertEquals(Provider.afterUninitialize("SccUninitialize"), Provider.entries());
        assertEquals("0x4321", Provider.only("SccUninitialize").raw("ctx"));
    }

    @Test
    void missingSccUninitializeGivesMinus15() {
        Provider.set("init.context", "0x99");
        long handle = start(Provider.NO_UNINITIALIZE);
        Provider.reset();
        assertEquals(-15, JavaSCCInterface._uninitialize(handle));
        assertEquals(-15, JavaSCCInterface._uninitialize(handle));
        // The record counts as uninitialized all the same.
        assertEquals(-15, JavaSCCInterface._checkout(handle, 1, new String[] {"a"}, null));
        assertEquals(Provider.afterUninitialize(), Provider.entries());
    }

    @Test
    void factsOutliveUninitialize() {
        Provider.set("init.name", "Still here");
        Provider.set("init.caps", 0x80000010L);
        long handle = start(Provider.RECORDING);
        assertEquals(0, JavaSCCInterface._uninitialize(handle));
        Provider.reset();
        assertEquals("Still here", JavaSCCInterface._getSCCName(handle));
        assertEquals(-0x7ffffff0L, JavaSCCInterface._getCapabilities(handle));
        // The same answer in and out of process: the provider's.
        assertEquals(0x00010003L, JavaSCCInterface._getVersion(handle));
        assertEquals(Provider.askedForTheVersionAfterUninitialize(), Provider.entries());
    }
}
