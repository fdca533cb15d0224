package revtest.util;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assumptions.assumeFalse;

import com.obrek.vantae.managedprojects.Utility;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * chmodNative on Linux: the owner's write permission is added, every other
 * mode bit stays, the int argument plays no part, and a path that cannot be
 * read or changed gives -1.
 */
class ChmodTest {
    static final Path WORK = Paths.get(System.getProperty("test.work"));
    static final AtomicInteger COUNTER = new AtomicInteger();
    static final int[] MODE_ARGUMENTS = {0, 0x180, -1, 0777, 0444, Integer.MIN_VALUE, Integer.MAX_VALUE};

    static int mode(Path path) throws IOException {
        return (Integer) Files.getAttribute(path, "unix:mode", LinkOption.NOFOLLOW_LINKS) & 07777;
    }

    static Path file(String name, int mode) throws IOException {
        Path dir = Files.createDirectories(WORK.resolve("f" + COUNTER.incrementAndGet()));
        Path path = dir.resolve(name);
        Files.write(path, ("contents of " + name).getBytes(StandardCharsets.UTF_8));
        assertEquals(0, ProcessEnvironment.chmod(path, mode));
        assertEquals(mode, mode(path));
        return path;
    }

    // mode before, mode after: only 0200 is ever added
    static Stream<Arguments> modes() {
        return Stream.of(
                Arguments.of(0444, 0644),
                Arguments.of(0400, 0600),
                Arguments.of(0000, 0200),
                Arguments.of(0555, 0755),
                Arguments.of(0440, 0640),
                Arguments.of(0404, 0604),
                Arguments.of(0466, 0666),
                Arguments.of(0477, 0677),
                Arguments.of(01444, 01644),
                Arguments.of(04555, 04755),
                Arguments.of(06555, 06755),
                // already writable by the owner: unchanged
                Arguments.of(0644, 0644),
                Arguments.of(0200, 0200),
                Arguments.of(0600, 0600),
                Arguments.of(0777, 0777),
                Arguments.of(0266, 0266),
                Arguments.of(04755, 04755),
                Arguments.of(01700, 01700));
    }

    static Stream<Arguments> modesWithArguments() {
        return modes().flatMap(m -> IntStream.of(MODE_ARGUMENTS).mapToObj(
                a -> Arguments.of(m.get()[0], m.get()[1], a)));
    }

    @ParameterizedTest(name = "{0} -> {1} with {2}")
    @MethodSource("modesWithArguments")
    void addsTheOwnersWritePermission(int before, int after, int argument) throws IOException {
        Path path = file("plain.txt", before);
        assertEquals(0, Utility.chmodNative(path.toString(), argument));
        assertEquals(after, mode(path), Integer.toOctalString(mode(path)));
        // Only root reads a file its owner may not read: the contents are
        // read with the owner's read permission added after the check.
        if ((after & 0400) == 0) {
            assertEquals(0, ProcessEnvironment.chmod(path, after | 0400));
        }
        assertArrayEquals("contents of plain.txt".getBytes(StandardCharsets.UTF_8), Files.readAllBytes(path));
    }

    @ParameterizedTest(name = "{0} -> {1}")
    @MethodSource("modes")
    void worksOnADirectory(int before, int after) throws IOException {
        Path dir = WORK.resolve("d" + COUNTER.incrementAndGet());
        Files.createDirectories(dir.resolve("inside"));
        assertEquals(0, ProcessEnvironment.chmod(dir.resolve("inside"), 0500));
        assertEquals(0, ProcessEnvironment.chmod(dir, before));
        assertEquals(0, Utility.chmodNative(dir.toString(), 0));
        assertEquals(after, mode(dir));
        // what is inside is not touched
        assertEquals(0, ProcessEnvironment.chmod(dir, 0700));
        assertEquals(0500, mode(dir.resolve("inside")));
    }

    @Test
    void followsASymbolicLinkToItsFile() throws IOException {
        Path target = file("target.txt", 0444);
        Path link = Files.createSymbolicLink(target.resolveSibling("link.txt"), target.getFileName());
        assertEquals(0, Utility.chmodNative(link.toString(), 0));
        assertEquals(0644, mode(target));
    }

    @ParameterizedTest
    @ValueSource(strings = {
        "J\u00f6rg's files/na\u00efve \u2713.txt",
        "\u65e5\u672c\u8a9e/\u30d5\u30a1\u30a4\u30eb",
        "\ud834\udd1e music/score \ud83c\udfb5",
        "Espa\u00f1a/ma\u00f1ana"})
    void carriesAPathOutsideAscii(String relative) throws IOException {
        Path dir = Files.createDirectories(WORK.resolve("u" + COUNTER.incrementAndGet()));
        Path path = dir.resolve(relative);
        Files.createDirectories(path.getParent());
        Files.write(path, new byte[] {1, 2, 3});
        assertEquals(0, ProcessEnvironment.chmod(path, 0444));
        assertEquals(0, Utility.chmodNative(path.toString(), 0));
        assertEquals(0644, mode(path));
        assertEquals(0, ProcessEnvironment.chmod(path.getParent(), 0555));
        assertEquals(0, Utility.chmodNative(path.getParent().toString(), 0));
        assertEquals(0755, mode(path.getParent()));
    }

    @Test
    void aPathThatCannotBeReadGivesMinusOne() throws IOException {
        Path existing = file("existing.txt", 0444);
        String[] paths = {
            WORK.resolve("no such file").toString(),
            WORK.resolve("no such folder/file.txt").toString(),
            existing.toString() + "/below a file",
            existing.toString() + "x",
            "",
            // the part before a NUL names a file, the whole does not
            existing.toString() + "\u0000",
            existing.toString() + "\u0000/more",
            // a lone surrogate has no UTF-8 form
            existing.getParent().toString() + "/existing\ud800.txt",
            existing.toString().replace("existing", "existing\udfff")
        };
        for (String path : paths) {
            for (int argument : MODE_ARGUMENTS) {
                assertEquals(-1, Utility.chmodNative(path, argument), path);
            }
        }
        assertEquals(0444, mode(existing));
    }

    @Test
    void aNullPathGivesMinusOne() {
        for (int argument : MODE_ARGUMENTS) {
            assertEquals(-1, Utility.chmodNative(null, argument));
        }
    }

    @Test
    void aFileThatCannotBeChangedGivesMinusOne() {
        // Only the owner (or root) may change a mode; the root directory
        // belongs to root.
        assumeFalse("root".equals(System.getProperty("user.name")), "runs as root");
        assertEquals(-1, Utility.chmodNative("/", 0));
        assertEquals(-1, Utility.chmodNative("/etc", 0));
    }

    @Test
    void aDanglingLinkGivesMinusOne() throws IOException {
        Path dir = Files.createDirectories(WORK.resolve("l" + COUNTER.incrementAndGet()));
        Path link = Files.createSymbolicLink(dir.resolve("dangling"), dir.resolve("missing"));
        assertEquals(-1, Utility.chmodNative(link.toString(), 0));
    }
}
