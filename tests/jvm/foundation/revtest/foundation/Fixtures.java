// SPDX-License-Identifier: Apache-2.0
package revtest.foundation;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import revtest.support.Provider;
import revtest.support.Trace;

/** Helpers shared by the foundation tests. */
final class Fixtures {
    private Fixtures() {}

    private static int copies;

    /**
     * A copy of a provider library under a name of its own.  The loader
     * treats it as a library never seen before, so its Load and Unload
     * events show even when the original is held by a live record.
     */
    static String freshLibrary(String variant) {
        try {
            Path dir = Files.createDirectories(Trace.work().resolve("libs"));
            Path source = Paths.get(Provider.library(variant));
            String name = source.getFileName().toString();
            int dot = name.lastIndexOf('.');
            Path copy = dir.resolve(name.substring(0, dot) + "-" + (++copies) + name.substring(dot));
            Files.copy(source, copy);
            return copy.toString();
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** A text of the given length made of one repeated character. */
    static String repeat(char c, int length) {
        return String.valueOf(c).repeat(length);
    }

    /** A key path of exactly the given length, below Software\Test. */
    static String keyOfLength(int length) {
        String prefix = "Software\\Test\\K";
        return prefix + repeat('k', length - prefix.length());
    }

}
