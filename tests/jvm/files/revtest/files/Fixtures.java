package revtest.files;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import revtest.support.Provider;
import revtest.support.SimpleProject;
import revtest.support.Registry;
import revtest.support.Trace;

/** Helpers shared by the tests of the file operations and the lists. */
final class Fixtures {
    private Fixtures() {}

    /** The context the recording provider hands out, as its journal shows it. */
    static final long CONTEXT = 0x5eed0L;
    static final String CONTEXT_TEXT = "0x5eed0";

    /** Clears registry and provider state and installs one provider variant. */
    static String install(String variant) {
        Registry.clear();
        Provider.reset();
        String key = "Software\\Test\\" + variant;
        Registry.install("provider.reg", variant, key, Provider.library(variant));
        Provider.set("init.context", CONTEXT);
        // Every reported capability, so the report under "Setting tracing in" is short.
        Provider.set("init.caps", "0xffffffff");
        return key;
    }

    /** A new record of the installed provider. */
    static long handle(String key) {
        long handle = JavaSCCInterface._initialize(key);
        assertNotEquals(0, handle, "initialize " + key + ", journal: " + Provider.journal());
        return handle;
    }

    /** Opens a project, so that the provider holds the text-out callback. */
    static void openProject(long handle) {
        assertEquals(0, JavaSCCInterface._openProject(handle, new SimpleProject("user", "project", "/work", "aux")));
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
