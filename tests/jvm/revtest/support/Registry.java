// SPDX-License-Identifier: Apache-2.0
package revtest.support;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Registry fixtures: .reg files in the folder that REVBRIDGE_REGISTRY names,
 * which the bridge reads afresh at every lookup.
 */
public final class Registry {
    private Registry() {}

    public static final String ROOT = "HKEY_LOCAL_MACHINE\\Software\\SourceCodeControlProvider";
    public static final String INSTALLED = ROOT + "\\InstalledSCCProviders";

    public static Path folder() {
        return Paths.get(System.getenv("REVBRIDGE_REGISTRY"));
    }

    /** Removes every fixture file. */
    public static void clear() {
        try (DirectoryStream<Path> files = Files.newDirectoryStream(folder())) {
            for (Path file : files) Files.delete(file);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** Writes one fixture file; the header line is added. */
    public static void write(String fileName, String body) {
        writeRaw(fileName, "Windows Registry Editor Version 5.00\r\n\r\n" + body);
    }

    /** Writes one fixture file exactly as given. */
    public static void writeRaw(String fileName, String content) {
        try {
            Files.write(folder().resolve(fileName), content.getBytes(StandardCharsets.UTF_8));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** A text in .reg quotes. */
    public static String quote(String text) {
        return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
    }

    /**
     * Installs a provider: its key under HKEY_LOCAL_MACHINE with SCCServerPath,
     * and its display name under InstalledSCCProviders.  Returns the key.
     */
    public static String install(String fileName, String displayName, String key, String libraryPath) {
        write(fileName,
              "[HKEY_LOCAL_MACHINE\\" + key + "]\r\n"
              + "\"SCCServerPath\"=" + quote(libraryPath) + "\r\n\r\n"
              + "[" + INSTALLED + "]\r\n"
              + quote(displayName) + "=" + quote(key) + "\r\n");
        return key;
    }

    /** Makes a key the default provider ("ProviderRegKey"). */
    public static void setDefault(String fileName, String key) {
        write(fileName, "[" + ROOT + "]\r\n\"ProviderRegKey\"=" + quote(key) + "\r\n");
    }
}
