// SPDX-License-Identifier: Apache-2.0
package revtest.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;
import revbridge.SccCapability;
import revbridge.SccMessage;
import revbridge.SccResult;
import revbridge.SccStatus;

/** revbridge.jar's constants against the C declarations they are made from, and the Java reference. */
class ConstantsTest {
    // A value whose bit pattern is negative as a Long is written static_cast<Long>(0x...u).
    static final Pattern DECLARATION =
            Pattern.compile("(?m)^constexpr Long (SCC_[A-Z0-9_]+) = (static_cast<Long>\\()?(-?(?:0x)?[0-9A-Fa-f]+)(?:u\\))?;");

    /** The header's declarations whose names match, in its order. */
    static Map<String, Long> declared(String names) throws IOException {
        String header = Files.readString(Paths.get(System.getenv("SCC_API_HEADER")));
        Map<String, Long> found = new LinkedHashMap<>();
        Matcher matcher = DECLARATION.matcher(header);
        while (matcher.find()) {
            if (!matcher.group(1).matches(names)) continue;
            long value = Long.decode(matcher.group(3));
            found.put(matcher.group(1), matcher.group(2) != null ? (long) (int) value : value);
        }
        assertTrue(found.size() > 5, names);
        return found;
    }

    static Map<String, Long> fields(Class<?> type) throws IllegalAccessException {
        Map<String, Long> found = new LinkedHashMap<>();
        for (Field field : type.getFields()) {
            if (Modifier.isStatic(field.getModifiers())) found.put(field.getName(), ((Number) field.get(null)).longValue());
        }
        return found;
    }

    @Test
    void everyConstantOfTheHeaderAndNoOther() throws Exception {
        Map<String, Long> results = declared("SCC_(OK|E_.*|I_.*)");
        assertEquals(results, fields(SccResult.class));
        // Every code the SCC API names, -31 to 7.
        for (long code = -31; code <= 7; code++) {
            assertTrue(results.containsValue(code), "code " + code);
        }
        results.forEach((name, value) -> assertEquals(name, SccResult.name(value)));
        assertEquals("SCC code -99", SccResult.name(-99));
        assertEquals(declared("SCC_STATUS_.*"), fields(SccStatus.class));
        Map<String, Long> messages = declared("SCC_MSG_(INFO|WARNING|ERROR|STATUS|DOCANCEL|STARTCANCEL|STOPCANCEL)");
        assertEquals(messages, fields(SccMessage.class));
        messages.forEach((name, value) -> assertEquals(name, SccMessage.name(value.intValue())));
        Map<String, Long> capabilities = declared("SCC_CAP_.*");
        assertEquals(capabilities, fields(SccCapability.class));
        // One for each of the 32 bits, lowest first.
        assertEquals(32, capabilities.size());
        int bit = 0;
        for (Map.Entry<String, Long> capability : capabilities.entrySet()) {
            assertEquals((long) (1 << bit++), capability.getValue(), capability.getKey());
            assertEquals(List.of(capability.getKey()), SccCapability.names(capability.getValue()));
        }
    }

    @Test
    void capabilityNamesAreThoseOfTheBitsSet() {
        assertEquals(List.of(), SccCapability.names(0));
        assertEquals(List.of("SCC_CAP_REMOVE", "SCC_CAP_DIFF", "SCC_CAP_CREATESUBPROJECT", "SCC_CAP_SCCFILE"),
                SccCapability.names(0x80010005));
        // A value widened to long without its sign names the same bits.
        assertEquals(List.of("SCC_CAP_RUNSCC", "SCC_CAP_SCCFILE"), SccCapability.names(0x80000020L));
        assertEquals(32, SccCapability.names(-1).size());
    }

    @Test
    void statusNamesAreThoseSccPrints() {
        assertEquals(List.of("SCC_STATUS_INVALID"), SccStatus.names(-1));
        assertEquals(List.of("SCC_STATUS_NOTCONTROLLED"), SccStatus.names(0));
        assertEquals(List.of("SCC_STATUS_CONTROLLED", "SCC_STATUS_DELETED"), SccStatus.names(0x41));
        assertEquals(List.of("SCC_STATUS_CONTROLLED", "SCC_STATUS_CHECKEDOUT", "SCC_STATUS_OUTBYUSER"),
                SccStatus.names(0x1003));
        assertEquals(List.of("SCC_STATUS_NOMERGE", "SCC_STATUS_RESERVED_2", "0x30000"), SccStatus.names(0x3A000));
        assertEquals(List.of("0x80000000"), SccStatus.names(0x80000000));
    }

    @Test
    void messageEntriesComeApart() {
        assertEquals(3, SccMessage.typeOf("3 revgit: a.c: not under git's control"));
        assertEquals("revgit: a.c: not under git's control", SccMessage.textOf("3 revgit: a.c: not under git's control"));
        assertEquals(1, SccMessage.typeOf("1"));
        assertEquals("", SccMessage.textOf("1"));
        assertEquals(0, SccMessage.typeOf("no type"));
    }

    @Test
    void theJavaReferenceListsEveryConstant() throws IOException {
        String reference = Files.readString(Paths.get(System.getenv("JAVA_REFERENCE")));
        List<String> missing = new ArrayList<>();
        for (String names : new String[] {"SCC_(OK|E_.*|I_.*)", "SCC_STATUS_.*",
                "SCC_MSG_(INFO|WARNING|ERROR|STATUS|DOCANCEL|STARTCANCEL|STOPCANCEL)", "SCC_CAP_.*"}) {
            // Capability bits as eight hexadecimal digits of their 32 bits.
            String format = names.startsWith("SCC_CAP_") ? "0x%08x" : "0x%04x";
            declared(names).forEach((name, value) -> {
                String hex = String.format(format, names.startsWith("SCC_CAP_") ? value & 0xffffffffL : value);
                if (!reference.contains("`" + name + "` " + value) && !reference.contains("`" + name + "` " + hex)) {
                    missing.add(name + " " + value);
                }
            });
        }
        assertEquals(List.of(), missing);
    }
}
