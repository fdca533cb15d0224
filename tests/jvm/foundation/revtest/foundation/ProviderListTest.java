// SPDX-License-Identifier: Apache-2.0
package revtest.foundation;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revtest.support.Registry;
import revtest.support.Trace;

/** _getProviders and _getProviderKey against registry files. */
class ProviderListTest {
    private static final String INSTALLED = "[" + Registry.INSTALLED + "]\r\n";

    @BeforeEach
    void setUp() {
        Registry.clear();
        Provider.reset();
    }

    @Test
    void noInstalledProvidersKeyGivesNull() {
        assertNull(JavaSCCInterface._getProviders());
        // Other keys, even the parent, do not stand in for it.
        Registry.write("a.reg", "[" + Registry.ROOT + "]\r\n\"ProviderRegKey\"=\"Software\\\\X\"\r\n"
                + "[HKEY_CURRENT_USER\\Software\\SourceCodeControlProvider\\InstalledSCCProviders]\r\n"
                + "\"User\"=\"Software\\\\User\"\r\n");
        assertNull(JavaSCCInterface._getProviders());
        assertNull(JavaSCCInterface._getProviderKey("User"));
    }

    @Test
    void keyWithoutValuesGivesAnEmptyArray() {
        Registry.write("a.reg", INSTALLED);
        assertArrayEquals(new String[0], JavaSCCInterface._getProviders());
        // A key that exists only because a key below it was written.
        Registry.clear();
        Registry.write("a.reg", "[" + Registry.INSTALLED + "\\Below]\r\n\"X\"=\"y\"\r\n");
        assertArrayEquals(new String[0], JavaSCCInterface._getProviders());
    }

    @Test
    void valueNameOfTwoHundredSixtyCharactersGivesNull() {
        String longest = Fixtures.repeat('n', 259);
        Registry.write("a.reg", INSTALLED + "\"First\"=\"Software\\\\First\"\r\n"
                + Registry.quote(longest) + "=\"Software\\\\Long\"\r\n");
        assertArrayEquals(new String[] {"First", longest}, JavaSCCInterface._getProviders());
        for (int length : new int[] {260, 261, 400}) {
            Registry.write("b.reg", INSTALLED + Registry.quote(Fixtures.repeat('m', length)) + "=\"Software\\\\M\"\r\n");
            assertNull(JavaSCCInterface._getProviders(), "name of " + length);
        }
    }

    @Test
    void namesComeInTheOrderOfFirstAppearance() {
        Registry.write("a.reg", INSTALLED + "\"Zeta\"=\"Software\\\\Z\"\r\n\"alpha\"=\"Software\\\\A\"\r\n");
        Registry.write("b.reg", INSTALLED + "\"Mid\"=\"Software\\\\M\"\r\n\"ZETA\"=\"Software\\\\Z2\"\r\n");
        assertArrayEquals(new String[] {"Zeta", "alpha", "Mid"}, JavaSCCInterface._getProviders());
        assertEquals("Software\\Z2", JavaSCCInterface._getProviderKey("Zeta"));
        // A value deleted by a later file leaves the list.
        Registry.write("c.reg", INSTALLED + "\"alpha\"=-\r\n");
        assertArrayEquals(new String[] {"Zeta", "Mid"}, JavaSCCInterface._getProviders());
        assertNull(JavaSCCInterface._getProviderKey("alpha"));
    }

    @Test
    void lookupIgnoresLetterCase() {
        Registry.write("a.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\sourcecodecontrolprovider\\installedSccProviders]\r\n"
                + "\"Recording SCC\"=\"Software\\\\Vendor\\\\Recording\"\r\n");
        assertArrayEquals(new String[] {"Recording SCC"}, JavaSCCInterface._getProviders());
        for (String name : new String[] {"Recording SCC", "recording scc", "RECORDING scc"}) {
            assertEquals("Software\\Vendor\\Recording", JavaSCCInterface._getProviderKey(name), name);
        }
        assertNull(JavaSCCInterface._getProviderKey("Recording"));
        assertNull(JavaSCCInterface._getProviderKey("Recording SCC "));
    }

    @Test
    void providerKeyOfMissingNamesAndKeys() {
        assertNull(JavaSCCInterface._getProviderKey("Anything"));
        assertNull(JavaSCCInterface._getProviderKey(null));
        Registry.write("a.reg", INSTALLED + "\"Known\"=\"Software\\\\Known\"\r\n");
        assertNull(JavaSCCInterface._getProviderKey(null));
        assertNull(JavaSCCInterface._getProviderKey("Unknown"));
        assertNull(JavaSCCInterface._getProviderKey(""));
        assertEquals("Software\\Known", JavaSCCInterface._getProviderKey("Known"));
    }

    @Test
    void overLongValueGivesNull() {
        // The value is read through 260 bytes, its terminator included.
        String fits = Fixtures.repeat('v', 259);
        Registry.write("a.reg", INSTALLED + "\"Fits\"=" + Registry.quote(fits) + "\r\n"
                + "\"Long\"=" + Registry.quote(Fixtures.repeat('w', 260)) + "\r\n"
                + "\"Longer\"=" + Registry.quote(Fixtures.repeat('x', 1000)) + "\r\n");
        assertEquals(fits, JavaSCCInterface._getProviderKey("Fits"));
        assertNull(JavaSCCInterface._getProviderKey("Long"));
        assertNull(JavaSCCInterface._getProviderKey("Longer"));
        // The over-long values are still listed.
        assertArrayEquals(new String[] {"Fits", "Long", "Longer"}, JavaSCCInterface._getProviders());
    }

    @Test
    void valuesOfOtherTypesComeBackAsTheirText() {
        Registry.write("a.reg", INSTALLED
                + "\"Expandable\"=hex(2):53,00,6f,00,66,00,74,00,5c,00,45,00,00,00\r\n"
                + "\"Bytes\"=hex:53,6f,66,74,5c,42,00\r\n");
        assertEquals("Soft\\E", JavaSCCInterface._getProviderKey("Expandable"));
        assertEquals("Soft\\B", JavaSCCInterface._getProviderKey("Bytes"));
    }

    @Test
    void nonAsciiNamesCrossAsUtf8() {
        String name = "Pr\u00f6vider \u20ac";
        String key = "Software\\V\u00e9ndor\\\u00c5";
        Registry.write("a.reg", INSTALLED + Registry.quote(name) + "=" + Registry.quote(key) + "\r\n");
        assertArrayEquals(new String[] {name}, JavaSCCInterface._getProviders());
        assertEquals(key, JavaSCCInterface._getProviderKey(name));
    }

    @Test
    void namesOutsideTheBasicPlaneAreListedAndFound() throws Exception {
        String fox = "\uD83E\uDD8A";
        String name = "Fox " + fox + " SCC \uD800\uDF48";
        String key = "Software\\Vendor " + fox + "\\Fox";
        // The library's path has one too.
        Path library = Trace.work().resolve("fox " + fox + ".so");
        Files.copy(Paths.get(Provider.library(Provider.RECORDING)), library, StandardCopyOption.REPLACE_EXISTING);
        Registry.install("a.reg", name, key, library.toString());
        Registry.write("b.reg", INSTALLED + "\"Plain\"=\"Software\\\\Plain\"\r\n");
        assertArrayEquals(new String[] {name, "Plain"}, JavaSCCInterface._getProviders());
        assertEquals(key, JavaSCCInterface._getProviderKey(name));
        assertEquals(key, JavaSCCInterface._getProviderKey(name.toUpperCase(java.util.Locale.ROOT)));
        assertNull(JavaSCCInterface._getProviderKey("Fox " + fox));
        long handle = JavaSCCInterface._initialize(JavaSCCInterface._getProviderKey(name));
        assertNotEquals(0, handle);
        JavaSCCInterface._uninitialize(handle);
    }

    @Test
    void fileThatDoesNotParseIsLeftOut() {
        Registry.write("a.reg", INSTALLED + "\"Good\"=\"Software\\\\Good\"\r\n");
        Registry.write("b.reg", INSTALLED + "\"Hidden\"=\"Software\\\\Hidden\"\r\n\"Broken\"=nonsense\r\n");
        Registry.writeRaw("c.reg", "not a registry file\r\n" + INSTALLED + "\"Other\"=\"Software\\\\Other\"\r\n");
        Registry.write("d.reg", INSTALLED + "\"Last\"=\"Software\\\\Last\"\r\n");
        assertArrayEquals(new String[] {"Good", "Last"}, JavaSCCInterface._getProviders());
        assertNull(JavaSCCInterface._getProviderKey("Hidden"));
        assertNull(JavaSCCInterface._getProviderKey("Other"));
        assertEquals("Software\\Good", JavaSCCInterface._getProviderKey("Good"));
    }

    @Test
    void providerInstalledWhileRunningIsSeenAtTheNextCall() {
        Registry.install("a.reg", "First", "Software\\Test\\First", Provider.library(Provider.RECORDING));
        assertArrayEquals(new String[] {"First"}, JavaSCCInterface._getProviders());
        assertNull(JavaSCCInterface._getProviderKey("Second"));
        assertEquals(0, JavaSCCInterface._initialize("Software\\Test\\Second"));

        Registry.install("b.reg", "Second", "Software\\Test\\Second", Provider.library(Provider.RECORDING));
        assertArrayEquals(new String[] {"First", "Second"}, JavaSCCInterface._getProviders());
        String key = JavaSCCInterface._getProviderKey("Second");
        assertEquals("Software\\Test\\Second", key);
        assertNotEquals(0, JavaSCCInterface._initialize(key));

        Registry.clear();
        assertNull(JavaSCCInterface._getProviders());
    }

    @Test
    void manyProvidersAreListed() {
        StringBuilder body = new StringBuilder(INSTALLED);
        List<String> names = new ArrayList<>();
        for (int i = 0; i < 10000; i++) {
            String name = "Provider " + i;
            names.add(name);
            body.append(Registry.quote(name)).append("=\"Software\\\\P").append(i).append("\"\r\n");
        }
        Registry.write("a.reg", body.toString());
        assertArrayEquals(names.toArray(new String[0]), JavaSCCInterface._getProviders());
        assertEquals("Software\\P9999", JavaSCCInterface._getProviderKey("provider 9999"));
    }
}
