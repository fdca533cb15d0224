// SPDX-License-Identifier: Apache-2.0
package revtest.project;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.project.Fixtures.Project;
import revtest.support.Provider;

/**
 * Conversions between Java strings and the bridge's multibyte encoding, seen
 * through the project object (getter values reaching the provider, provider
 * texts reaching the setters) and through the file names and comment of
 * _checkout.  Runs in C.UTF-8 and in "C", where only ASCII can be represented.
 */
class ConversionTest {
    private static final boolean UTF8 = Fixtures.utf8();
    private static final String E_ACUTE = "\u00e9";
    private static final String GRINNING = "\ud83d\ude00";
    private long handle;

    @BeforeEach
    void setUp() {
        handle = Fixtures.handle(Fixtures.install(Provider.RECORDING));
    }

    /** What the provider receives as the project name for a getProjectName value. */
    private byte[] projectNameReceived(String value) {
        Provider.reset();
        Project project = new Project("u", value, "/l", "a");
        assertEquals(0, JavaSCCInterface._getProjPath(handle, project, false, false));
        return Provider.only("SccGetProjPath").bytes("projectName");
    }

    /** What setProjectName receives when the provider writes these bytes as the project name. */
    private String projectNameSet(byte[] written) {
        Provider.reset();
        Provider.setBytes("projpath.projectName", written);
        Project project = new Project("u", "p", "/l", "a");
        assertEquals(0, JavaSCCInterface._getProjPath(handle, project, false, false));
        return project.valueOf("setProjectName");
    }

    @Test
    void getterValuesReachTheProviderInTheLocaleEncodingWithin260Bytes() {
        String none = "";
        // getter value, bytes received in a UTF-8 locale, bytes received in "C"
        Object[][] cases = {
            {"", "", ""},
            {"plain ascii", "plain ascii", "plain ascii"},
            {"ab\u0000cd", "ab", "ab"},
            {"\u0000", "", ""},
            {null, none, none},
            {E_ACUTE, E_ACUTE, none},
            {"x" + E_ACUTE, "x" + E_ACUTE, none},
            {GRINNING, GRINNING, none},
            // Three bytes a character, and all lengths of UTF-8 in one text.
            {"\u4e2d\u6587", "\u4e2d\u6587", none},
            {"a" + E_ACUTE + "\u4e2d" + GRINNING + "\uffff", "a" + E_ACUTE + "\u4e2d" + GRINNING + "\uffff", none},
            // Unpaired surrogates: no character, in any locale.
            {"\ud800", none, none},
            {"a\udc00b", none, none},
            {"\ude00\ud83d", none, none},
            {"z\ud83d", none, none},
            // The limit is 260 bytes after conversion, whatever the number of Java characters.
            {"x".repeat(260), "x".repeat(260), "x".repeat(260)},
            {"x".repeat(261), none, none},
            {E_ACUTE.repeat(130), E_ACUTE.repeat(130), none},
            {E_ACUTE.repeat(131), none, none},
            {"x".repeat(200), "x".repeat(200), "x".repeat(200)},
            {E_ACUTE.repeat(200), none, none},
            {GRINNING.repeat(65), GRINNING.repeat(65), none},
            {GRINNING.repeat(66), none, none},
            {"x".repeat(300) + "\u0000", none, none},
            {"x".repeat(250) + "\u0000" + "y".repeat(50), "x".repeat(250), "x".repeat(250)},
        };
        for (Object[] c : cases) {
            String value = (String) c[0];
            String what = value == null ? "null" : value.length() + " units starting " + value.substring(0, Math.min(4, value.length()));
            String expected = (String) (UTF8 ? c[1] : c[2]);
            assertArrayEquals(Fixtures.utf8(expected), projectNameReceived(value), what);
        }
    }

    @Test
    void providerTextsReachTheSettersOrGiveNull() {
        // bytes the provider writes, setter value in a UTF-8 locale, setter value in "C"
        Object[][] cases = {
            {new byte[0], "", ""},
            {Fixtures.utf8("plain ascii"), "plain ascii", "plain ascii"},
            {Fixtures.utf8(E_ACUTE), E_ACUTE, null},
            {Fixtures.utf8(GRINNING + "!"), GRINNING + "!", null},
            {Fixtures.utf8(E_ACUTE.repeat(130)), E_ACUTE.repeat(130), null},
            {Fixtures.utf8(GRINNING.repeat(65)), GRINNING.repeat(65), null},
            {new byte[] {'a', (byte) 0xff, 'b'}, null, null},
            {new byte[] {'a', (byte) 0xc3}, null, null},
            {new byte[] {(byte) 0x80}, null, null},
        };
        for (Object[] c : cases) {
            byte[] written = (byte[]) c[0];
            String expected = (String) (UTF8 ? c[1] : c[2]);
            assertEquals(expected, projectNameSet(written), Arrays.toString(written));
        }
    }

    @Test
    void reGetProjPathArgumentsConvertLikeGetterValues() {
        Project project = new Project("getter-user", "p", "/getter/path", "a");
        assertEquals(0, JavaSCCInterface._reGetProjPath(handle, project, E_ACUTE, GRINNING, false, false));
        Provider.Call call = Provider.only("SccGetProjPath");
        // In "C" neither argument can be converted, and each empties its buffer.
        assertEquals(UTF8 ? E_ACUTE : "", call.text("user"));
        assertEquals(UTF8 ? GRINNING : "", call.text("localPath"));
        assertEquals(UTF8 ? E_ACUTE : "", project.valueOf("setUser"));
    }

    @Test
    void fileNameArraysConvertEntryByEntry() {
        String[] names = {"a.txt", null, E_ACUTE + ".txt", "\ud800.txt", "", "x\u0000y", GRINNING};
        assertEquals(0, JavaSCCInterface._checkout(handle, names.length, names, E_ACUTE));
        Provider.Call call = Provider.only("SccCheckout");
        List<String> expected = Arrays.asList("a.txt", null, UTF8 ? E_ACUTE + ".txt" : null, null, "", "x",
                UTF8 ? GRINNING : null);
        assertEquals(expected, call.names("names"));
        if (UTF8) {
            assertEquals(E_ACUTE, call.text("comment"));
        } else {
            assertNull(call.bytes("comment"), call.toString());
        }
    }

    @Test
    void emptyAndNullArraysHandTheProviderNoNames() {
        assertEquals(0, JavaSCCInterface._checkout(handle, 0, new String[0], "c"));
        assertEquals(0, JavaSCCInterface._checkout(handle, 0, null, "c"));
        assertEquals(0, JavaSCCInterface._getFiles(handle, 0, null));
        for (String entry : new String[] {"SccCheckout", "SccGet"}) {
            for (Provider.Call call : Provider.calls(entry)) {
                assertEquals(0, call.number("n"), call.toString());
                assertEquals(List.of(), call.names("names"), call.toString());
            }
        }
        assertEquals(2, Provider.calls("SccCheckout").size());
    }

    @Test
    void tenThousandNamesConvertWithoutRunningOutOfLocalReferences() {
        String[] names = new String[10_000];
        for (int i = 0; i < names.length; i++) names[i] = "file-" + i + (i % 1000 == 7 ? E_ACUTE : "");
        assertEquals(0, JavaSCCInterface._getFiles(handle, names.length, names));
        List<String> received = Provider.only("SccGet").names("names");
        List<String> expected = new ArrayList<>();
        for (String name : names) expected.add(UTF8 || !name.endsWith(E_ACUTE) ? name : null);
        assertEquals(expected, received);
    }
}
