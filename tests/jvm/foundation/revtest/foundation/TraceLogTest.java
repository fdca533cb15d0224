// SPDX-License-Identifier: Apache-2.0
package revtest.foundation;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;
import java.time.temporal.ChronoUnit;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revtest.support.Registry;
import revtest.support.Trace;

/** _setTracing and the trace log: line forms, levels, the report and the write discipline. */
class TraceLogTest {
    private static final String KEY = "Software\\Test\\Recording";
    private static final long ALL_BITS = 0xffffffffL;

    /** The capability report's lines, in its order, with their bits. */
    private static final Object[][] REPORTED = {
        {0x00000001L, "No SCC_CAP_REMOVE"},
        {0x00000002L, "No SCC_CAP_RENAME"},
        {0x00000004L, "No SCC_CAP_DIFF"},
        {0x00000008L, "No SCC_CAP_HISTORY"},
        {0x00000010L, "No SCC_CAP_PROPERTIES"},
        {0x00000040L, "No SCC_CAP_GETCOMMANDOPTIONS"},
        {0x00000080L, "No SCC_CAP_QUERYINFO"},
        {0x00000100L, "No SCC_CAP_GETEVENTS"},
        {0x00000200L, "No SCC_CAP_GETPROJPATH"},
        {0x00000400L, "No SCC_CAP_ADDFROMSCC"},
        {0x00000800L, "No SCC_CAP_COMMENTCHECKOUT"},
        {0x00001000L, "No SCC_CAP_COMMENTCHECKIN"},
        {0x00002000L, "No SCC_CAP_COMMENTADD"},
        {0x00004000L, "No SCC_CAP_COMMENTREMOVE"},
        {0x00008000L, "No SCC_CAP_TEXTOUT"},
        {0x00200000L, "No SCC_CAP_ADD_STORELATEST"},
        {0x00400000L, "No SCC_CAP_HISTORY_MULTFILE"},
        {0x00800000L, "No SCC_CAP_IGNORECASE"},
        {0x01000000L, "No SCC_CAP_IGNORESPACE"},
        {0x02000000L, "No SCC_CAP_POPULATELIST"},
        {0x04000000L, "No SCC_CAP_COMMENTPROJECT"},
        {0x10000000L, "No SCC_CAP_DIFFALWAYS"},
        {0x20000000L, "No SCC_CAP_GET_NOUI"},
        {0x40000000L, "No SCC_CAP_REENTRANT"},
    };
    /** The bits the report never mentions. */
    private static final long UNREPORTED = 0x00000020L | 0x001f0000L | 0x08000000L | 0x80000000L;

    private static final DateTimeFormatter CTIME =
            DateTimeFormatter.ofPattern("EEE MMM dd HH:mm:ss yyyy", Locale.ENGLISH);

    @BeforeEach
    void setUp() {
        Registry.clear();
        Provider.reset();
        Registry.install("a.reg", "Recording", KEY, Provider.library(Provider.RECORDING));
    }

    private static long start(long caps) {
        Provider.set("init.caps", caps);
        long handle = JavaSCCInterface._initialize(KEY);
        assertNotEquals(0, handle);
        return handle;
    }

    private static Path file(String name) {
        return Trace.work().resolve(name);
    }

    /** The report lines for the capabilities a provider lacks, in report order. */
    private static List<String> missing(long caps) {
        List<String> lines = new ArrayList<>();
        for (Object[] row : REPORTED) {
            if ((caps & (Long) row[0]) == 0) lines.add((String) row[1]);
        }
        return lines;
    }

    /** The texts of a "Setting tracing in" block, the ctime line given as "<ctime>". */
    private static List<String> settingBlock(Path file, int level, long caps) {
        List<String> lines = new ArrayList<>();
        lines.add("> Setting tracing in " + file + " level=" + level);
        lines.add("<ctime>");
        lines.add("SCCIH: Missing capability");
        lines.addAll(missing(caps));
        lines.add("**********");
        return lines;
    }

    /** The trace texts with every ctime line replaced by "<ctime>". */
    private static List<String> texts(Path file) {
        List<String> out = new ArrayList<>();
        for (String line : Trace.texts(file)) out.add(Trace.CTIME.matcher(line).matches() ? "<ctime>" : line);
        return out;
    }

    private static void assertLoneLineFeeds(Path file) {
        byte[] bytes = Trace.bytes(file);
        for (byte b : bytes) assertNotEquals((byte) '\r', b, "carriage return in " + file);
        assertTrue(bytes.length == 0 || bytes[bytes.length - 1] == '\n', file.toString());
    }

    private static String stampRegex() {
        return "(\\d\\d)/(\\d\\d)/(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d) SCCIH> ";
    }

    private static String ctimeRegex() {
        return "((?:Sun|Mon|Tue|Wed|Thu|Fri|Sat) (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)"
                + " \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4})";
    }

    @Test
    void setTracingWritesTheLineAndTheReportByteForByte() throws IOException {
        long handle = start(0);
        Path trace = file("exact.log");
        LocalDateTime before = LocalDateTime.now().truncatedTo(ChronoUnit.SECONDS);
        JavaSCCInterface._setTracing(handle, 1, trace.toString());
        LocalDateTime after = LocalDateTime.now();

        StringBuilder regex = new StringBuilder();
        regex.append(stampRegex()).append(Pattern.quote("Setting tracing in " + trace + " level=1\n"));
        regex.append(ctimeRegex()).append(Pattern.quote("\nSCCIH: Missing capability\n"));
        for (String line : missing(0)) regex.append(Pattern.quote(line + "\n"));
        regex.append(Pattern.quote("**********\n"));
        String content = new String(Files.readAllBytes(trace), StandardCharsets.ISO_8859_1);
        Matcher m = Pattern.compile(regex.toString()).matcher(content);
        assertTrue(m.matches(), content);

        // The stamp and the ctime text are local time at the moment of writing.
        LocalDateTime stamp = LocalDateTime.of(2000 + Integer.parseInt(m.group(3)), Integer.parseInt(m.group(1)),
                Integer.parseInt(m.group(2)), Integer.parseInt(m.group(4)), Integer.parseInt(m.group(5)),
                Integer.parseInt(m.group(6)));
        assertFalse(stamp.isBefore(before), stamp + " before " + before);
        assertFalse(stamp.isAfter(after), stamp + " after " + after);
        LocalDateTime ctime = LocalDateTime.parse(m.group(7), CTIME);
        assertFalse(ctime.isBefore(before), ctime + " before " + before);
        assertFalse(ctime.isAfter(after), ctime + " after " + after);
    }

    @Test
    void reportNamesEveryMissingCapabilityInOrder() {
        long[] cases = {
            0, ALL_BITS, UNREPORTED, ALL_BITS & ~UNREPORTED, 0x00008000L, ALL_BITS & ~0x00008000L,
            0x40000001L, 0x55555555L, 0xaaaaaaaaL,
        };
        for (long caps : cases) {
            long handle = start(caps);
            Path trace = file("report-" + Long.toHexString(caps) + ".log");
            JavaSCCInterface._setTracing(handle, 1, trace.toString());
            assertEquals(settingBlock(trace, 1, caps), texts(trace), "caps " + Long.toHexString(caps));
        }
    }

    @Test
    void reportForNoCapabilitiesAndForAll() {
        long none = start(0);
        Path noneFile = file("none.log");
        JavaSCCInterface._setTracing(none, 1, noneFile.toString());
        List<String> lines = Trace.lines(noneFile);
        assertEquals(28, lines.size());
        assertEquals(List.of(
                "No SCC_CAP_REMOVE", "No SCC_CAP_RENAME", "No SCC_CAP_DIFF", "No SCC_CAP_HISTORY",
                "No SCC_CAP_PROPERTIES", "No SCC_CAP_GETCOMMANDOPTIONS", "No SCC_CAP_QUERYINFO",
                "No SCC_CAP_GETEVENTS", "No SCC_CAP_GETPROJPATH", "No SCC_CAP_ADDFROMSCC",
                "No SCC_CAP_COMMENTCHECKOUT", "No SCC_CAP_COMMENTCHECKIN", "No SCC_CAP_COMMENTADD",
                "No SCC_CAP_COMMENTREMOVE", "No SCC_CAP_TEXTOUT", "No SCC_CAP_ADD_STORELATEST",
                "No SCC_CAP_HISTORY_MULTFILE", "No SCC_CAP_IGNORECASE", "No SCC_CAP_IGNORESPACE",
                "No SCC_CAP_POPULATELIST", "No SCC_CAP_COMMENTPROJECT", "No SCC_CAP_DIFFALWAYS",
                "No SCC_CAP_GET_NOUI", "No SCC_CAP_REENTRANT"), lines.subList(3, 27));

        long all = start(ALL_BITS);
        Path allFile = file("all.log");
        JavaSCCInterface._setTracing(all, 1, allFile.toString());
        List<String> three = Trace.lines(allFile);
        assertEquals(4, three.size(), three.toString());
        assertTrue(Trace.STAMP.matcher(three.get(0)).matches(), three.get(0));
        assertTrue(Trace.CTIME.matcher(three.get(1)).matches(), three.get(1));
        assertEquals(List.of("SCCIH: Missing capability", "**********"), three.subList(2, 4));
    }

    @Test
    void levelZeroOrBelowCreatesNoFile() {
        for (int level : new int[] {0, -1, -4, Integer.MIN_VALUE}) {
            long handle = start(0);
            Path trace = file("off" + level + ".log");
            JavaSCCInterface._setTracing(handle, level, trace.toString());
            assertEquals(0x00010003L, JavaSCCInterface._getVersion(handle));
            assertEquals(0, JavaSCCInterface._checkout(handle, 1, new String[] {"a"}, "c"));
            assertEquals(0, JavaSCCInterface._getCommandOptions(handle, 1));
            assertFalse(Files.exists(trace), "level " + level);
        }
    }

    @Test
    void levelZeroSwitchesTracingOffAndKeepsTheName() {
        long handle = start(ALL_BITS);
        Path trace = file("switch.log");
        JavaSCCInterface._setTracing(handle, 2, trace.toString());
        List<String> written = texts(trace);
        JavaSCCInterface._setTracing(handle, 0, trace.toString());
        JavaSCCInterface._getVersion(handle);
        JavaSCCInterface._checkout(handle, 1, new String[] {"a"}, "c");
        assertEquals(written, texts(trace));
        // On again: the same file grows.
        JavaSCCInterface._setTracing(handle, 2, trace.toString());
        JavaSCCInterface._getVersion(handle);
        List<String> expected = new ArrayList<>(written);
        expected.addAll(settingBlock(trace, 2, ALL_BITS));
        expected.addAll(List.of("> -->Getting SCCI version", "> <--Getting SCCI version"));
        assertEquals(expected, texts(trace));
    }

    /** The calls whose lines the level decides. */
    private static void runSequence(long handle) {
        assertEquals(0x00010003L, JavaSCCInterface._getVersion(handle));
        assertEquals(0, JavaSCCInterface._checkout(handle, 2, new String[] {"a.txt", "b.txt"}, "c"));
        assertEquals(0, JavaSCCInterface._getCommandOptions(handle, 3));
    }

    @Test
    void eachLevelAddsItsLinesAndNineWritesWhatFourWrites() {
        List<String> level1 = List.of("> -->checking out", "> <--checking out",
                "> -->Get command option", "> <--Get command option");
        List<String> level2 = List.of("> -->Getting SCCI version", "> <--Getting SCCI version",
                "> -->checking out", "> <--checking out",
                "> -->Get command option", "> <--Get command option");
        List<String> level3 = List.of("> -->Getting SCCI version", "> <--Getting SCCI version",
                "> -->checking out", "> <--checking out",
                "> -->Get command option", "> Getting command option: 3", "> <--Get command option");
        List<String> level4 = List.of("> -->Getting SCCI version", "> <--Getting SCCI version",
                "> -->checking out", "On Files:a.txt\tb.txt\t", "> <--checking out",
                "> -->Get command option", "> Getting command option: 3", "> <--Get command option");
        Object[][] cases = {{1, level1}, {2, level2}, {3, level3}, {4, level4}, {5, level4}, {9, level4},
                            {Integer.MAX_VALUE, level4}};
        for (Object[] c : cases) {
            int level = (Integer) c[0];
            long handle = start(ALL_BITS);
            Path trace = file("level" + level + ".log");
            JavaSCCInterface._setTracing(handle, level, trace.toString());
            runSequence(handle);
            @SuppressWarnings("unchecked")
            List<String> after = (List<String>) c[1];
            List<String> expected = new ArrayList<>(settingBlock(trace, level, ALL_BITS));
            expected.addAll(after);
            assertEquals(expected, texts(trace), "level " + level);
            assertLoneLineFeeds(trace);
        }
    }

    @Test
    void nullFileChangesNothing() {
        long handle = start(ALL_BITS);
        Path trace = file("kept.log");
        JavaSCCInterface._setTracing(handle, 1, trace.toString());
        byte[] before = Trace.bytes(trace);
        JavaSCCInterface._setTracing(handle, 4, null);
        JavaSCCInterface._setTracing(handle, 0, null);
        // Still level 1 into the same file: no version markers, the
        // checkout markers but no file list.
        runSequence(handle);
        List<String> expected = new ArrayList<>(texts(trace).subList(0, 0));
        expected.addAll(settingBlock(trace, 1, ALL_BITS));
        expected.addAll(List.of("> -->checking out", "> <--checking out",
                "> -->Get command option", "> <--Get command option"));
        assertEquals(expected, texts(trace));
        assertArrayEquals(before, Arrays.copyOf(Trace.bytes(trace), before.length));

        // A record that never traced stays without a file.
        long fresh = start(ALL_BITS);
        JavaSCCInterface._setTracing(fresh, 4, null);
        runSequence(fresh);
        try (var files = Files.list(Trace.work())) {
            assertEquals(List.of(trace), files.filter(p -> p.toString().endsWith(".log")
                    && p.getFileName().toString().startsWith("kept")).toList());
        } catch (IOException e) {
            throw new AssertionError(e);
        }
    }

    @Test
    void twoCallsAppendTwoBlocks() throws IOException {
        long handle = start(ALL_BITS);
        Path trace = file("twice.log");
        Files.write(trace, "earlier content\n".getBytes(StandardCharsets.US_ASCII));
        JavaSCCInterface._setTracing(handle, 2, trace.toString());
        JavaSCCInterface._setTracing(handle, 2, trace.toString());
        List<String> expected = new ArrayList<>();
        expected.add("earlier content");
        expected.addAll(settingBlock(trace, 2, ALL_BITS));
        expected.addAll(settingBlock(trace, 2, ALL_BITS));
        assertEquals(expected, texts(trace));
    }

    @Test
    void anotherFileTakesOverTheLines() {
        long handle = start(ALL_BITS);
        Path first = file("first.log");
        Path second = file("second.log");
        JavaSCCInterface._setTracing(handle, 1, first.toString());
        JavaSCCInterface._setTracing(handle, 2, second.toString());
        JavaSCCInterface._getVersion(handle);
        assertEquals(settingBlock(first, 1, ALL_BITS), texts(first));
        List<String> expected = new ArrayList<>(settingBlock(second, 2, ALL_BITS));
        expected.addAll(List.of("> -->Getting SCCI version", "> <--Getting SCCI version"));
        assertEquals(expected, texts(second));
    }

    @Test
    void fileRemovedBetweenWritesIsCreatedAgain() throws IOException {
        long handle = start(ALL_BITS);
        Path trace = file("removed.log");
        JavaSCCInterface._setTracing(handle, 2, trace.toString());
        Files.delete(trace);
        JavaSCCInterface._getVersion(handle);
        assertEquals(List.of("> -->Getting SCCI version", "> <--Getting SCCI version"), texts(trace));
    }

    @Test
    void traceFileInAMissingDirectoryChangesNoResult() {
        Provider.set("result.SccCheckout", -11);
        Provider.set("result.SccGetCommandOptions", 7);
        Provider.set("result.SccUninitialize", -3);
        long plain = start(0);
        long[] untraced = {
            JavaSCCInterface._getVersion(plain),
            JavaSCCInterface._checkout(plain, 2, new String[] {"a", "b"}, "c"),
            JavaSCCInterface._getCommandOptions(plain, 2),
            JavaSCCInterface._getErrList(plain).length,
            JavaSCCInterface._uninitialize(plain),
        };
        long traced = start(0);
        Path missing = file("no-such-dir").resolve("deeper").resolve("trace.log");
        JavaSCCInterface._setTracing(traced, 4, missing.toString());
        long[] results = {
            JavaSCCInterface._getVersion(traced),
            JavaSCCInterface._checkout(traced, 2, new String[] {"a", "b"}, "c"),
            JavaSCCInterface._getCommandOptions(traced, 2),
            JavaSCCInterface._getErrList(traced).length,
            JavaSCCInterface._uninitialize(traced),
        };
        assertArrayEquals(new long[] {0x00010003L, -11, 7, 0, -3}, untraced);
        assertArrayEquals(untraced, results);
        assertFalse(Files.exists(missing.getParent().getParent()));
        assertEquals("Recording Provider", JavaSCCInterface._getSCCName(traced));
    }

    @Test
    void recordsTraceIndependently() {
        long quiet = start(ALL_BITS);
        long loud = start(ALL_BITS);
        Path shared = file("shared.log");
        JavaSCCInterface._setTracing(quiet, 1, shared.toString());
        JavaSCCInterface._setTracing(loud, 2, shared.toString());
        JavaSCCInterface._getVersion(quiet);
        JavaSCCInterface._getVersion(loud);
        List<String> expected = new ArrayList<>(settingBlock(shared, 1, ALL_BITS));
        expected.addAll(settingBlock(shared, 2, ALL_BITS));
        expected.addAll(List.of("> -->Getting SCCI version", "> <--Getting SCCI version"));
        assertEquals(expected, texts(shared));
    }

    @Test
    void traceFileNameCrossesAsUtf8() throws IOException {
        long handle = start(ALL_BITS);
        Path trace = file("trac\u00e9 \u20ac.log");
        JavaSCCInterface._setTracing(handle, 1, trace.toString());
        assertTrue(Files.exists(trace));
        String first = new String(Files.readAllBytes(trace), StandardCharsets.UTF_8).split("\n")[0];
        assertTrue(first.endsWith(" SCCIH> Setting tracing in " + trace + " level=1"), first);
    }

    @Test
    void ignoredRegistryFilesAreTracedAtLevelOneAfterTheReport() throws Exception {
        Registry.write("b.reg", "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n\"X\"=bogus\r\n");
        Path fifo = Registry.folder().resolve("c.reg");
        assertEquals(0, new ProcessBuilder("mkfifo", fifo.toString()).start().waitFor());
        long handle = start(ALL_BITS);
        List<String> expected = new ArrayList<>(settingBlock(file("ignored-1.log"), 1, ALL_BITS));
        expected.add("> Registry file " + Registry.folder().resolve("b.reg") + " ignored, line 4: unknown value type");
        expected.add("> Registry file " + fifo + " ignored: not a regular file");
        JavaSCCInterface._setTracing(handle, 1, file("ignored-1.log").toString());
        assertEquals(expected, texts(file("ignored-1.log")));
        // At level 0 nothing is written.
        JavaSCCInterface._setTracing(handle, 0, file("ignored-0.log").toString());
        JavaSCCInterface._getVersion(handle);
        assertFalse(Files.exists(file("ignored-0.log")));
        // The lookups themselves are not changed by what was left out.
        assertArrayEquals(new String[] {"Recording"}, JavaSCCInterface._getProviders());
    }
}
