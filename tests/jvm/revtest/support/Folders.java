// SPDX-License-Identifier: Apache-2.0
package revtest.support;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Comparator;
import java.util.stream.Stream;

/** The folders a test makes under its work folder. */
public final class Folders {
    private Folders() {}

    /** Removes `top` and everything in it, when it is there. */
    public static void deleteTree(Path top) throws IOException {
        if (!Files.exists(top)) return;
        try (Stream<Path> files = Files.walk(top)) {
            files.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
    }
}
