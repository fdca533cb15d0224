// SPDX-License-Identifier: Apache-2.0
package revtest.foundation;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.InProcessOnly;
import revtest.support.Provider;
import revtest.support.Registry;

/**
 * _initialize with a key and with the default provider: what SccInitialize
 * receives, and every way of failing, each of which returns 0 and leaves the
 * provider library unloaded again.  Failing cases load a fresh copy of the
 * provider library, so its Load and Unload events are its own.
 */
class InitializeTest {
    private static final String KEY = "Software\\Test\\Recording";

    @BeforeEach
    void setUp() {
        Registry.clear();
        Provider.reset();
    }

    @Test
    void startsTheProviderUnderTheCallerName() {
        Registry.install("a.reg", "Recording", KEY, Fixtures.freshLibrary(Provider.RECORDING));
        long handle = JavaSCCInterface._initialize(KEY);
        assertNotEquals(0, handle);
        assertEquals(List.of("Load", "SccInitialize"), Provider.entries());
        Provider.Call call = Provider.only("SccInitialize");
        assertEquals("Sorvella for Java SCM v2", call.text("caller"));
        assertTrue(call.isNull("hwnd"), call.toString());
        for (String pointer : new String[] {"ppctx", "name", "caps", "aux", "cocl", "cl"}) {
            assertFalse(call.isNull(pointer), pointer + " in " + call);
        }
        // Four distinct places of the record.
        assertEquals(6, call.values.entrySet().stream()
                .filter(e -> List.of("ppctx", "name", "caps", "aux", "cocl", "cl").contains(e.getKey()))
                .map(e -> e.getValue()).distinct().count());
    }

    @Test
    void eachRecordIsItsOwnConnection() {
        Registry.install("a.reg", "Recording", KEY, Provider.library(Provider.RECORDING));
        Provider.set("init.name", "First");
        long first = JavaSCCInterface._initialize(KEY);
        Provider.set("init.name", "Second");
        long second = JavaSCCInterface._initialize(KEY);
        assertNotEquals(0, first);
        assertNotEquals(0, second);
        assertNotEquals(first, second);
        List<Provider.Call> calls = Provider.calls("SccInitialize");
        assertEquals(2, calls.size());
        assertNotEquals(calls.get(0).raw("ppctx"), calls.get(1).raw("ppctx"));
        assertEquals("First", JavaSCCInterface._getSCCName(first));
        assertEquals("Second", JavaSCCInterface._getSCCName(second));
    }

    @Test
    void keyLookupIgnoresLetterCase() {
        Registry.install("a.reg", "Recording", KEY, Provider.library(Provider.RECORDING));
        assertNotEquals(0, JavaSCCInterface._initialize("SOFTWARE\\test\\RECORDING"));
        assertEquals(1, Provider.calls("SccInitialize").size());
    }

    @Test
    void nullKeyStartsTheDefaultProvider() {
        Registry.install("a.reg", "Recording", KEY, Provider.library(Provider.RECORDING));
        Registry.setDefault("b.reg", KEY);
        Provider.set("init.name", "Default one");
        long handle = JavaSCCInterface._initialize(null);
        assertNotEquals(0, handle);
        assertEquals("Default one", JavaSCCInterface._getSCCName(handle));
        assertEquals("Sorvella for Java SCM v2", Provider.only("SccInitialize").text("caller"));
    }

    @Test
    void defaultProviderKeyOfAnotherValueType() {
        // The value's type is not looked at: expandable text reads as text.
        Registry.install("a.reg", "Recording", KEY, Provider.library(Provider.RECORDING));
        StringBuilder hex = new StringBuilder();
        for (char c : KEY.toCharArray()) hex.append(String.format("%02x,00,", (int) c));
        Registry.write("b.reg", "[" + Registry.ROOT + "]\r\n\"ProviderRegKey\"=hex(2):" + hex + "00,00\r\n");
        assertNotEquals(0, JavaSCCInterface._initialize(null));
    }

    @Test
    void keysUpTo259BytesOpen() {
        for (int length : new int[] {258, 259}) {
            String key = Fixtures.keyOfLength(length);
            assertEquals(length, key.length());
            Registry.install("k" + length + ".reg", "K" + length, key, Provider.library(Provider.RECORDING));
            assertNotEquals(0, JavaSCCInterface._initialize(key), "key of " + length);
        }
        assertEquals(2, Provider.calls("SccInitialize").size());
    }

    /** A way of failing: the registry it leaves, and the events the provider records. */
    private interface Setup {
        String prepare();
    }

    private static void assertFails(String what, String key, List<String> events) {
        assertEquals(0, JavaSCCInterface._initialize(key), what);
        assertEquals(events, Provider.entries(), what + ": " + Provider.journal());
    }

    @Test
    void keyLongerThan259BytesCannotBeOpened() {
        for (int length : new int[] {260, 261, 300, 2000}) {
            Provider.reset();
            Registry.clear();
            String key = Fixtures.keyOfLength(length);
            Registry.install("long.reg", "Long", key, Fixtures.freshLibrary(Provider.RECORDING));
            // The registry does hold the key (keysUpTo259BytesOpen shows the
            // same fixture opening at 259): only its length keeps it shut.
            assertFails("key of " + length, key, List.of());
            // Nor as the default provider's key.
            Registry.setDefault("default.reg", key);
            assertFails("default key of " + length, null, List.of());
        }
    }

    @Test
    void missingRegistryEntriesLoadNothing() {
        String library = Fixtures.freshLibrary(Provider.RECORDING);
        // No key at all.
        assertFails("no key", KEY, List.of());
        assertFails("no default", null, List.of());
        // The key without SCCServerPath.
        Registry.write("a.reg", "[HKEY_LOCAL_MACHINE\\" + KEY + "]\r\n\"ServerPath\"=" + Registry.quote(library) + "\r\n");
        assertFails("no SCCServerPath", KEY, List.of());
        // SCCServerPath naming no library, or nothing.
        Registry.write("a.reg", "[HKEY_LOCAL_MACHINE\\" + KEY + "]\r\n\"SCCServerPath\"=" + Registry.quote(library + ".missing") + "\r\n");
        assertFails("no library", KEY, List.of());
        Registry.write("a.reg", "[HKEY_LOCAL_MACHINE\\" + KEY + "]\r\n\"SCCServerPath\"=\"\"\r\n");
        assertFails("empty path", KEY, List.of());
        // SCCServerPath longer than its buffer.
        Registry.write("a.reg", "[HKEY_LOCAL_MACHINE\\" + KEY + "]\r\n\"SCCServerPath\"="
                + Registry.quote("/" + Fixtures.repeat('p', 300) + "/../.." + library) + "\r\n");
        assertFails("over-long path", KEY, List.of());
        // The default provider: root without ProviderRegKey, a key that is
        // not there, and a value longer than its buffer.
        Registry.install("a.reg", "Recording", KEY, library);
        Registry.write("b.reg", "[" + Registry.ROOT + "]\r\n\"Other\"=" + Registry.quote(KEY) + "\r\n");
        assertFails("no ProviderRegKey", null, List.of());
        Registry.setDefault("b.reg", "Software\\Test\\Elsewhere");
        assertFails("default key missing", null, List.of());
        Registry.setDefault("b.reg", KEY + "\\" + Fixtures.repeat('x', 300));
        assertFails("default value too long", null, List.of());
    }

    @Test
    void libraryWithoutSccInitializeIsUnloaded() {
        Registry.install("a.reg", "NoInit", KEY, Fixtures.freshLibrary(Provider.NO_INITIALIZE));
        assertFails("no SccInitialize", KEY, List.of("Load", "SccUninitialize", "Unload"));
        assertTrue(Provider.only("SccUninitialize").isNull("ctx"));
    }

    @Test
    void sccInitializeErrorStillUninitializesAndUnloads() {
        for (long code : new long[] {-1, -15, 1, 0x7fffffffL}) {
            Provider.reset();
            Registry.install("a.reg", "Failing", KEY, Fixtures.freshLibrary(Provider.RECORDING));
            Provider.set("result.SccInitialize", code);
            Provider.set("init.context", "0x5678");
            assertFails("SccInitialize " + code, KEY, List.of("Load", "SccInitialize", "SccUninitialize", "Unload"));
            // The context the provider handed out before it failed.
            assertEquals("0x5678", Provider.only("SccUninitialize").raw("ctx"));
        }
    }

    @Test
    void defaultProviderFailingIsUnloadedToo() {
        Registry.install("a.reg", "Failing", KEY, Fixtures.freshLibrary(Provider.MINIMAL));
        Registry.setDefault("b.reg", KEY);
        Provider.set("result.SccInitialize", -3);
        assertFails("default failing", null, List.of("Load", "SccInitialize", "SccUninitialize", "Unload"));
    }

    @Test
    void failingWithoutSccUninitializeStillUnloads() {
        Registry.install("a.reg", "NoUninit", KEY, Fixtures.freshLibrary(Provider.NO_UNINITIALIZE));
        Provider.set("result.SccInitialize", -2);
        assertFails("no SccUninitialize", KEY, List.of("Load", "SccInitialize", "Unload"));
    }

    @Test
    @InProcessOnly
    void successKeepsTheLibraryLoaded() {
        String library = Fixtures.freshLibrary(Provider.MINIMAL);
        Registry.install("a.reg", "Minimal", KEY, library);
        long handle = JavaSCCInterface._initialize(KEY);
        assertNotEquals(0, handle);
        assertEquals(0, JavaSCCInterface._uninitialize(handle));
        // A second record of the same library fails; the first still holds
        // the library, so it is not unloaded.
        Provider.set("result.SccInitialize", -1);
        assertEquals(0, JavaSCCInterface._initialize(KEY));
        assertEquals(List.of("Load", "SccInitialize", "SccUninitialize", "SccInitialize", "SccUninitialize"),
                Provider.entries());
    }
}
