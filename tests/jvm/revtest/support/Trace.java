// SPDX-License-Identifier: Apache-2.0
package revtest.support;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** Reading trace files: stamped lines lose their stamp, other lines stay as they are. */
public final class Trace {
    private Trace() {}

    public static final Pattern STAMP = Pattern.compile("^(\\d\\d)/(\\d\\d)/(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d) SCCIH> (.*)$", Pattern.DOTALL);
    public static final Pattern CTIME = Pattern.compile(
        "^(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}$");

    public static byte[] bytes(Path file) {
        try {
            return Files.exists(file) ? Files.readAllBytes(file) : new byte[0];
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** The lines of the file (split at line feeds; the last must end in one). */
    public static List<String> lines(Path file) {
        String text = new String(bytes(file), StandardCharsets.UTF_8);
        List<String> lines = new ArrayList<>();
        if (text.isEmpty()) return lines;
        if (!text.endsWith("\n")) throw new AssertionError("trace does not end in a line feed: " + text);
        for (String line : text.substring(0, text.length() - 1).split("\n", -1)) lines.add(line);
        return lines;
    }

    /** The lines with the stamp of stamped lines replaced by "> ", so they read "> -->Add". */
    public static List<String> texts(Path file) {
        List<String> out = new ArrayList<>();
        for (String line : lines(file)) {
            Matcher m = STAMP.matcher(line);
            out.add(m.matches() ? "> " + m.group(7) : line);
        }
        return out;
    }

    private static int files;

    /** The scratch folder of this test (-Dtest.work), created when missing. */
    public static Path work() {
        Path dir = Paths.get(System.getProperty("test.work"));
        try {
            Files.createDirectories(dir);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return dir;
    }

    /** Switches tracing on at a level, into a file of the scratch folder not used before. */
    public static Path into(long handle, int level) {
        Path file = work().resolve("trace-" + (++files) + ".log");
        JavaSCCInterface._setTracing(handle, level, file.toString());
        return file;
    }

    /**
     * The lines written after the "Setting tracing in" line and its capability
     * report, stamped lines as "> text"; none for a file that was not written.
     */
    public static List<String> afterSetting(Path file) {
        List<String> texts = texts(file);
        if (texts.isEmpty()) return texts;
        if (!texts.get(0).startsWith("> Setting tracing in ")) {
            throw new AssertionError("trace does not start with the setting line: " + texts);
        }
        int stars = texts.indexOf("**********");
        if (stars < 0) throw new AssertionError("no capability report: " + texts);
        return new ArrayList<>(texts.subList(stars + 1, texts.size()));
    }
}
