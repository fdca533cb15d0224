// SPDX-License-Identifier: Apache-2.0
package revtest.util;

import static java.nio.charset.StandardCharsets.UTF_8;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;

import com.obrek.vantae.managedprojects.Utility;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * getenvNative against variables set from native code, some before revutil
 * loads and some after.  The class Utility, and with it revutil, is first
 * used at the end of {@link #setUp}; nothing else in this JVM touches it.
 */
class EnvironmentTest {
    static final String NON_ASCII_NAME = "REVUTIL_NAM\u00c9_\u00df";
    static final String NON_ASCII_VALUE = "v\u00e4lue \u2713 \ud834\udd1e \u65e5\u672c";

    @BeforeAll
    static void setUp() {
        set("RevUtil_Path", "/opt/one:/opt/two");
        set("REVUTIL_PREFIXED", "long name");
        set("REVUTIL_EMPTY", "");
        set("REVUTIL_EQ", "left=right");
        set("REVUTIL_DUP", "first");
        set("revutil_dup", "second");
        set("REVUTIL_CHANGED", "before");
        set("REVUTIL_REMOVED", "still here");
        set(NON_ASCII_NAME, NON_ASCII_VALUE);
        assertEquals(0, ProcessEnvironment.setenv("REVUTIL_BAD_UTF8".getBytes(UTF_8),
                new byte[] {'f', (byte) 0xff, 'o', (byte) 0xc3, (byte) 0x28, (byte) 0xe2, (byte) 0x82}));
        assertEquals(0, ProcessEnvironment.setenv("REVUTIL_OVERLONG".getBytes(UTF_8),
                new byte[] {(byte) 0xc0, (byte) 0xaf, (byte) 0xed, (byte) 0xa0, (byte) 0x80, 'z'}));
        // An entry with an empty name, which the copy leaves out.
        assertEquals(0, ProcessEnvironment.putenv("=revutil hidden".getBytes(UTF_8)));

        // revutil loads here and copies the environment.
        assertNull(Utility.getenvNative("REVUTIL_NOT_SET_BEFORE_LOAD"));

        set("REVUTIL_AFTER_LOAD", "too late");
        set("REVUTIL_CHANGED", "after");
        assertEquals(0, ProcessEnvironment.unsetenv("REVUTIL_REMOVED"));
        assertEquals(0, ProcessEnvironment.putenv("REVUTIL_PUT_AFTER=too late".getBytes(UTF_8)));
    }

    static void set(String name, String value) {
        assertEquals(0, ProcessEnvironment.setenv(name, value), name);
    }

    static Stream<Arguments> lookups() {
        return Stream.of(
                // the exact name, and names differing only in letter case
                Arguments.of("RevUtil_Path", "/opt/one:/opt/two"),
                Arguments.of("REVUTIL_PATH", "/opt/one:/opt/two"),
                Arguments.of("revutil_path", "/opt/one:/opt/two"),
                Arguments.of("rEVuTIL_pATH", "/opt/one:/opt/two"),
                // a prefix of a name, a name with more after it
                Arguments.of("REVUTIL_PREFIX", null),
                Arguments.of("REVUTIL_PREFIXE", null),
                Arguments.of("REVUTIL_PREFIXED", "long name"),
                Arguments.of("REVUTIL_PREFIXEDX", null),
                Arguments.of("REVUTIL_PREFIXED ", null),
                Arguments.of(" REVUTIL_PREFIXED", null),
                // an empty value is an empty string
                Arguments.of("REVUTIL_EMPTY", ""),
                Arguments.of("revutil_empty", ""),
                // the value is everything after the first '=' that follows the name
                Arguments.of("REVUTIL_EQ", "left=right"),
                Arguments.of("REVUTIL_EQ=left", "right"),
                Arguments.of("REVUTIL_EQ=", null),
                // the first matching entry wins, even over an exact match later
                Arguments.of("REVUTIL_DUP", "first"),
                Arguments.of("revutil_dup", "first"),
                Arguments.of("Revutil_Dup", "first"),
                // the empty name finds nothing, not even an entry that starts with '='
                Arguments.of("", null),
                Arguments.of("=", null),
                Arguments.of("=revutil hidden", null),
                // the copy taken at load: later changes are not seen
                Arguments.of("REVUTIL_AFTER_LOAD", null),
                Arguments.of("REVUTIL_PUT_AFTER", null),
                Arguments.of("REVUTIL_CHANGED", "before"),
                Arguments.of("REVUTIL_REMOVED", "still here"),
                // text outside ASCII: only the letters A-Z differ by case
                Arguments.of(NON_ASCII_NAME, NON_ASCII_VALUE),
                Arguments.of("revutil_nam\u00c9_\u00df", NON_ASCII_VALUE),
                Arguments.of("REVUTIL_NAM\u00e9_\u00df", null),
                Arguments.of("REVUTIL_NAM\u00c9_SS", null),
                // bytes that are no UTF-8 come back as U+FFFD, one per byte
                Arguments.of("REVUTIL_BAD_UTF8", "f\ufffdo\ufffd(\ufffd\ufffd"),
                Arguments.of("REVUTIL_OVERLONG", "\ufffd\ufffd\ufffd\ufffd\ufffdz"),
                // names that no entry can have
                Arguments.of("REVUTIL_EMPTY\u0000", null),
                Arguments.of("REVUTIL_\ud800PATH", null),
                Arguments.of("\udc00", null));
    }

    @ParameterizedTest
    @MethodSource("lookups")
    void looksUpTheLoadedEnvironment(String name, String expected) {
        assertEquals(expected, Utility.getenvNative(name));
    }

    @Test
    void aNullNameGivesNull() {
        assertNull(Utility.getenvNative(null));
    }

    @Test
    void findsTheEnvironmentTheProcessStartedWith() {
        String path = System.getenv("PATH");
        assertNotNull(path);
        assertEquals(path, Utility.getenvNative("PATH"));
        assertEquals(path, Utility.getenvNative("Path"));
        assertEquals(path, Utility.getenvNative("path"));
        assertEquals(System.getenv("REVUTIL_TESTSUPPORT"), Utility.getenvNative("revutil_testsupport"));
    }

    @Test
    void threadsLookUpAtTheSameTime() throws Exception {
        Thread[] threads = new Thread[8];
        String[] failures = new String[threads.length];
        for (int t = 0; t < threads.length; t++) {
            final int slot = t;
            threads[t] = new Thread(() -> {
                for (int i = 0; i < 2000; i++) {
                    String value = Utility.getenvNative((i & 1) == 0 ? "revutil_path" : NON_ASCII_NAME);
                    String expected = (i & 1) == 0 ? "/opt/one:/opt/two" : NON_ASCII_VALUE;
                    if (!expected.equals(value)) {
                        failures[slot] = value;
                        return;
                    }
                }
            });
            threads[t].start();
        }
        for (int t = 0; t < threads.length; t++) {
            threads[t].join();
            assertNull(failures[t], "thread " + t);
        }
    }
}
