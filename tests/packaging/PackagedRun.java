// SPDX-License-Identifier: Apache-2.0
import com.obrek.vantae.managedprojects.Utility;
import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Properties;

/**
 * A short run of the natives of an installed or unpacked revbridge: the
 * classes come from its jar, the libraries from its library folder, the
 * providers from the registry files the environment names.
 *
 * usage: PackagedRun LIBRARY_DIR VERSION PROVIDERS [NAME SCC_NAME]
 *   PROVIDERS  the display names the registry must list, comma-separated, in order
 *   NAME       a provider to start; SCC_NAME the name it must report
 */
public final class PackagedRun {
    private static final List<String> failures = new ArrayList<>();

    private static void check(boolean ok, String what) {
        System.out.println((ok ? "ok   " : "FAIL ") + what);
        if (!ok) failures.add(what);
    }

    /** The mapped file of a loaded library, as /proc/self/maps names it, or null. */
    private static String mapped(String name) throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/maps"))) {
            int at = line.indexOf('/');
            if (at >= 0 && line.endsWith("/" + name)) return line.substring(at);
        }
        return null;
    }

    public static void main(String[] args) throws IOException {
        Path libraries = Paths.get(args[0]).toRealPath();
        String version = args[1];
        List<String> expected = args[2].isEmpty() ? List.of() : Arrays.asList(args[2].split(","));

        Properties properties = new Properties();
        try (InputStream in = JavaSCCInterface.class.getResourceAsStream("/revbridge/version.properties")) {
            check(in != null, "the jar carries revbridge/version.properties");
            if (in != null) properties.load(in);
        }
        check(version.equals(properties.getProperty("version")),
              "version " + properties.getProperty("version") + " is " + version);

        String[] names = JavaSCCInterface._getProviders();
        check(libraries.resolve("librevbridge.so").toString().equals(mapped("librevbridge.so")),
              "librevbridge.so loaded from " + mapped("librevbridge.so"));
        List<String> listed = names == null ? List.of() : Arrays.asList(names);
        check(listed.equals(expected), "providers listed: " + listed);
        for (String name : listed) {
            check(JavaSCCInterface._getProviderKey(name) != null, "a key for " + name);
        }

        if (args.length > 4) {
            String key = JavaSCCInterface._getProviderKey(args[3]);
            long handle = JavaSCCInterface._initialize(key);
            check(handle != 0, "_initialize(" + key + ") starts " + args[3]);
            if (handle != 0) {
                check(args[4].equals(JavaSCCInterface._getSCCName(handle)),
                      "the provider's name is " + JavaSCCInterface._getSCCName(handle));
                check(JavaSCCInterface._getVersion(handle) > 0, "the provider reports a version");
                check(JavaSCCInterface._uninitialize(handle) == 0, "_uninitialize");
            }
        }

        String probe = System.getenv("REVBRIDGE_PACKAGED_PROBE");
        check(probe != null && probe.equals(Utility.getenvNative("REVBRIDGE_PACKAGED_PROBE")),
              "getenvNative reads REVBRIDGE_PACKAGED_PROBE");
        check(libraries.resolve("librevutil.so").toString().equals(mapped("librevutil.so")),
              "librevutil.so loaded from " + mapped("librevutil.so"));

        if (!failures.isEmpty()) {
            System.out.println(failures.size() + " of the checks failed");
            System.exit(1);
        }
        System.out.println("PackagedRun: every check passed");
    }
}
