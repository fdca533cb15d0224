// SPDX-License-Identifier: Apache-2.0
package revtest.support;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Collectors;

/**
 * Control of the recording test providers: their configuration file and the
 * journal of the calls they received (see tests/providers/recording_provider.cpp).
 */
public final class Provider {
    private Provider() {}

    public static final String RECORDING = "recording_provider";
    public static final String NO_INITIALIZE = "recording_no_initialize";
    public static final String NO_GETVERSION = "recording_no_getversion";
    public static final String NO_UNINITIALIZE = "recording_no_uninitialize";
    public static final String MINIMAL = "recording_minimal";

    private static final Map<String, String> config = new LinkedHashMap<>();
    private static final Map<String, byte[]> rawConfig = new LinkedHashMap<>();

    /** Whether every provider is served by a provider host (REVBRIDGE_OUT_OF_PROCESS=1). */
    public static boolean outOfProcess() {
        return "1".equals(System.getenv("REVBRIDGE_OUT_OF_PROCESS"));
    }

    /**
     * The journal entries expected after _uninitialize: a provider host
     * unloads the library and ends after SccUninitialize (Unload).
     */
    public static List<String> afterUninitialize(String... entries) {
        List<String> expected = new ArrayList<>(List.of(entries));
        if (outOfProcess()) expected.add("Unload");
        return expected;
    }

    /**
     * The journal of a _getVersion after _uninitialize: the provider is asked
     * in process, and out of process in a provider host started for it once.
     */
    public static List<String> askedForTheVersionAfterUninitialize() {
        return outOfProcess() ? List.of("Load", "SccGetVersion", "Unload") : List.of("SccGetVersion");
    }

    public static Path folder() {
        return Paths.get(System.getenv("SCCTEST_DIR"));
    }

    /** The library file of a provider variant. */
    public static String library(String variant) {
        String suffix = System.getProperty("os.name").startsWith("Windows") ? ".dll" : ".so";
        return Paths.get(System.getProperty("test.providers"), variant + suffix).toString();
    }

    /** Forgets the configuration and the journal. */
    public static void reset() {
        config.clear();
        rawConfig.clear();
        try {
            Files.deleteIfExists(folder().resolve("config"));
            Files.deleteIfExists(folder().resolve("journal"));
        } catch (IOException e) {
            throw new RuntimeException(e);
        }
    }

    /** Sets one configuration key (takes effect at the provider's next call). */
    public static void set(String key, Object value) {
        config.put(key, String.valueOf(value));
        writeConfig();
    }

    /** Sets one configuration key to exact bytes (no line feed among them). */
    public static void setBytes(String key, byte[] value) {
        rawConfig.put(key, value.clone());
        writeConfig();
    }

    private static void writeConfig() {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        StringBuilder text = new StringBuilder();
        config.forEach((k, v) -> text.append(k).append('=').append(v).append('\n'));
        out.writeBytes(text.toString().getBytes(StandardCharsets.UTF_8));
        rawConfig.forEach((k, v) -> {
            out.writeBytes((k + "=").getBytes(StandardCharsets.UTF_8));
            out.writeBytes(v);
            out.write('\n');
        });
        try {
            Files.write(folder().resolve("config"), out.toByteArray());
        } catch (IOException e) {
            throw new RuntimeException(e);
        }
    }

    /** Every event of the journal, in order. */
    public static List<Call> journal() {
        Path file = folder().resolve("journal");
        if (!Files.exists(file)) return new ArrayList<>();
        try {
            byte[] bytes = Files.readAllBytes(file);
            List<Call> calls = new ArrayList<>();
            for (String line : new String(bytes, StandardCharsets.ISO_8859_1).split("\n")) {
                if (!line.isEmpty()) calls.add(new Call(line));
            }
            return calls;
        } catch (IOException e) {
            throw new RuntimeException(e);
        }
    }

    /** The events of one entry point (or "Load", "Unload", "TextOut", ...). */
    public static List<Call> calls(String entry) {
        return journal().stream().filter(c -> c.entry.equals(entry)).collect(Collectors.toList());
    }

    /** The only call of an entry point; fails unless there is exactly one. */
    public static Call only(String entry) {
        List<Call> calls = calls(entry);
        if (calls.size() != 1) {
            throw new AssertionError("expected one " + entry + " call, journal: " + journal());
        }
        return calls.get(0);
    }

    /** The entry points called, in order (Load/Unload/TextOut included). */
    public static List<String> entries() {
        return journal().stream().map(c -> c.entry).collect(Collectors.toList());
    }

    /** One journal line.  Raw values are kept as written; texts decode from their escapes. */
    public static final class Call {
        public final String entry;
        public final Map<String, String> values = new LinkedHashMap<>();
        private final String line;

        Call(String line) {
            this.line = line;
            String[] parts = line.split("\t");
            entry = parts[0];
            for (int i = 1; i < parts.length; i++) {
                int eq = parts[i].indexOf('=');
                values.put(parts[i].substring(0, eq), parts[i].substring(eq + 1));
            }
        }

        /** The raw value ("null", "0x...", a number, a quoted text, a list). */
        public String raw(String key) {
            if (!values.containsKey(key)) throw new AssertionError("no " + key + " in " + line);
            return values.get(key);
        }

        public long number(String key) {
            return Long.parseLong(raw(key));
        }

        public boolean isNull(String key) {
            return raw(key).equals("null");
        }

        /** A quoted text as bytes, or null for a null pointer. */
        public byte[] bytes(String key) {
            String raw = raw(key);
            if (raw.equals("null")) return null;
            return unquote(raw);
        }

        /** A quoted text decoded as UTF-8, or null. */
        public String text(String key) {
            return text(key, StandardCharsets.UTF_8);
        }

        public String text(String key, Charset charset) {
            byte[] b = bytes(key);
            return b == null ? null : new String(b, charset);
        }

        /** A list of quoted texts (UTF-8); null entries stay null. */
        public List<String> names(String key) {
            String raw = raw(key);
            if (raw.equals("null")) return null;
            List<String> out = new ArrayList<>();
            String inner = raw.substring(1, raw.length() - 1);
            int i = 0;
            while (i < inner.length()) {
                if (inner.startsWith("null", i)) {
                    out.add(null);
                    i += 4;
                } else {
                    int end = i + 1;
                    while (inner.charAt(end) != '"') end += inner.charAt(end) == '\\' ? 2 : 1;
                    out.add(new String(unquote(inner.substring(i, end + 1)), StandardCharsets.UTF_8));
                    i = end + 1;
                }
                if (i < inner.length() && inner.charAt(i) == ',') i++;
            }
            return out;
        }

        private static byte[] unquote(String quoted) {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            for (int i = 1; i < quoted.length() - 1; i++) {
                char c = quoted.charAt(i);
                if (c != '\\') {
                    out.write(c);
                    continue;
                }
                char e = quoted.charAt(++i);
                switch (e) {
                    case 't': out.write('\t'); break;
                    case 'n': out.write('\n'); break;
                    case 'x':
                        out.write(Integer.parseInt(quoted.substring(i + 1, i + 3), 16));
                        i += 2;
                        break;
                    default: out.write(e);
                }
            }
            return out.toByteArray();
        }

        @Override
        public String toString() {
            return line;
        }
    }
}
