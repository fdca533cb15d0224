// SPDX-License-Identifier: Apache-2.0
package revtest.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.FileTime;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Folders;

/**
 * scc.jsa, the class-data archive beside the launcher: used when it matches
 * the jars and the JVM, and when it is missing, stale or no archive at all
 * scc does the same and prints nothing more.  Each case runs a copy of the
 * launcher's folder.
 */
class ClassArchiveTest {
    static final String MAIN_SHARED = "revbridge.scc.Main source: shared objects file";
    static final String MAIN_FROM_JAR = "revbridge.scc.Main source: file:";

    Path work;
    Path project;

    @BeforeEach
    void setUp() throws IOException {
        Scc.useRecording();
        work = Paths.get(System.getProperty("test.work")).resolve("archive");
        Folders.deleteTree(work);
        project = Files.createDirectories(work.resolve("project"));
        Files.writeString(project.resolve("a.c"), "int a;\n");
    }

    static Path built() {
        return Paths.get(System.getenv("SCC_LAUNCHER")).getParent();
    }

    /** A copy of the launcher's folder (times kept, as the archive checks them). */
    Path copy(String name) throws IOException {
        Path folder = Files.createDirectories(work.resolve(name));
        for (String file : List.of("scc", "scc.jar", "gson.jar", "scc.jsa", "librevbridge.so", "revdoctor")) {
            Path from = built().resolve(file);
            if (Files.exists(from)) {
                Files.copy(from, folder.resolve(file), StandardCopyOption.COPY_ATTRIBUTES);
            }
        }
        return folder;
    }

    Scc scc(Path folder, String options, String... arguments) {
        return Scc.run(project, folder.resolve("scc").toString(),
                Map.of("SCC_JAVA_OPTIONS", "-Xcheck:jni" + options), arguments);
    }

    @Test
    void theBuildMakesAnArchiveThatTheLauncherUses() throws IOException {
        // Sanitizer builds make none.
        assumeTrue("1".equals(System.getenv("SCC_ARCHIVE_EXPECTED")), "this build makes no scc.jsa");
        Path folder = copy("as-built");
        assertTrue(Files.size(folder.resolve("scc.jsa")) > 0, "scc.jsa is beside the launcher");
        Scc loaded = scc(folder, " -Xlog:class+load", "--version");
        assertEquals(0, loaded.status, loaded.err);
        assertTrue(loaded.out.contains(MAIN_SHARED), "scc's classes come from the archive:\n" + loaded.out);
    }

    /**
     * A status loads every class it needs from the class-data archives: none
     * from the jars, none the JVM makes while it runs (a lambda's or a
     * method handle's classes, spun at each start).
     */
    @Test
    void aStatusLoadsEveryClassFromTheArchives() throws IOException {
        assumeTrue("1".equals(System.getenv("SCC_ARCHIVE_EXPECTED")), "this build makes no scc.jsa");
        Scc status = scc(copy("as-built"), " -Xlog:class+load", "status", "a.c");
        assertTrue(status.out.contains(MAIN_SHARED), status.out);
        for (String line : status.out.split("\n")) {
            if (line.contains("[class,load]")) {
                assertTrue(line.contains(" source: shared objects file"), line);
            }
        }
    }

    @Test
    void missingStaleOrDamagedArchivesChangeNothingButWhereClassesComeFrom() throws IOException {
        Path asBuilt = copy("as-built");
        Path missing = copy("missing");
        Files.deleteIfExists(missing.resolve("scc.jsa"));
        // A jar that changed since the archive was made: the archive no longer fits.
        Path stale = copy("stale");
        Path jar = stale.resolve("scc.jar");
        Files.setLastModifiedTime(jar, FileTime.fromMillis(Files.getLastModifiedTime(jar).toMillis() + 86_400_000L));
        Path notAnArchive = copy("not-an-archive");
        Files.deleteIfExists(notAnArchive.resolve("scc.jsa"));
        Files.writeString(notAnArchive.resolve("scc.jsa"), "not a class-data archive\n");
        Path empty = copy("empty");
        Files.deleteIfExists(empty.resolve("scc.jsa"));
        Files.createFile(empty.resolve("scc.jsa"));

        String[][] commands = {{"--version"}, {"providers"}, {"status", "a.c"}, {"status", "a.c", "--json"},
                {"checkout"}};
        for (String[] command : commands) {
            Scc expected = scc(asBuilt, "", command);
            assertEquals("", expected.err.replaceAll("(?m)^scc: .*\n?", ""), "only scc's own words on stderr");
            for (Path folder : List.of(missing, stale, notAnArchive, empty)) {
                String what = folder.getFileName() + ": scc " + String.join(" ", command);
                Scc run = scc(folder, "", command);
                assertEquals(expected.status, run.status, what + "\n" + run.err);
                assertEquals(expected.out, run.out, what);
                assertEquals(expected.err, run.err, what);
            }
        }
        for (Path folder : List.of(missing, stale, notAnArchive, empty)) {
            Scc loaded = scc(folder, " -Xlog:class+load", "--version");
            assertEquals(0, loaded.status, folder + "\n" + loaded.err);
            assertTrue(loaded.out.contains(MAIN_FROM_JAR), folder + ": scc's classes come from the jar");
        }
    }

    @Test
    void aCollectorTheUserChoosesIsTaken() throws IOException {
        Path folder = copy("as-built");
        Scc expected = scc(folder, "", "status", "a.c");
        String[][] chosen = {{"SCC_JAVA_OPTIONS", "-Xcheck:jni -XX:+UseParallelGC"},
                {"JAVA_TOOL_OPTIONS", "-XX:+UseG1GC"}, {"JDK_JAVA_OPTIONS", "-XX:+UseParallelGC"}};
        for (String[] option : chosen) {
            Map<String, String> environment = new HashMap<>(Map.of("SCC_JAVA_OPTIONS", "-Xcheck:jni"));
            environment.put(option[0], option[1]);
            Scc run = Scc.run(project, folder.resolve("scc").toString(), environment, "status", "a.c");
            assertEquals(expected.status, run.status, option[0] + "=" + option[1] + "\n" + run.err);
            assertEquals(expected.out, run.out, option[0] + "=" + option[1]);
        }
    }

    /**
     * The launcher runs the quick compiler alone, unless an option of the
     * user's, in any of the three places, sets the compilers: then the JVM
     * runs with the user's setting (the JVM prints the options it took).
     */
    @Test
    void theUsersCompilerOptionsWin() throws IOException {
        Path folder = copy("as-built");
        String print = "-XX:+PrintCommandLineFlags";
        Scc quick = Scc.run(project, folder.resolve("scc").toString(), Map.of("SCC_JAVA_OPTIONS", "-Xcheck:jni " + print),
                "--version");
        assertEquals(0, quick.status, quick.err);
        assertTrue(quick.out.contains("-XX:TieredStopAtLevel=1 "), quick.out);
        String[][] chosen = {{"SCC_JAVA_OPTIONS", "-Xcheck:jni -XX:TieredStopAtLevel=3 " + print, "-XX:TieredStopAtLevel=3 "},
                {"JAVA_TOOL_OPTIONS", "-XX:TieredStopAtLevel=4 " + print, "-XX:TieredStopAtLevel=4 "},
                {"JDK_JAVA_OPTIONS", "-XX:-TieredCompilation " + print, "-XX:-TieredCompilation "}};
        for (String[] option : chosen) {
            Scc run = Scc.run(project, folder.resolve("scc").toString(), Map.of(option[0], option[1]),
                    "--version");
            assertEquals(0, run.status, option[0] + "=" + option[1] + "\n" + run.err);
            assertTrue(run.out.contains(option[2]), option[0] + "=" + option[1] + ":\n" + run.out);
            assertTrue(!run.out.contains("-XX:TieredStopAtLevel=1 "), option[0] + "=" + option[1] + ":\n" + run.out);
        }
    }

    @Test
    void theUsersShareOptionWins() throws IOException {
        assumeTrue("1".equals(System.getenv("SCC_ARCHIVE_EXPECTED")), "this build makes no scc.jsa");
        Scc off = scc(copy("as-built"), " -Xshare:off -Xlog:class+load", "--version");
        assertEquals(0, off.status, off.err);
        assertTrue(off.out.contains(MAIN_FROM_JAR), off.out);
        assertEquals("", off.err);
    }
}
