package revbridge.scc;

import java.nio.charset.Charset;
import java.nio.charset.CharsetEncoder;

/**
 * Whether a text from the command line or a folder listing can reach the
 * provider as it is.  The JVM decodes names in the system's encoding and puts
 * U+FFFD where bytes were not valid in it; the bridge encodes them again in
 * the same encoding.  A name with a lost byte, or with a character that
 * encoding lacks, would name another file.
 */
final class Text {
    private Text() {}

    static final String ENCODING = System.getProperty("sun.jnu.encoding", Charset.defaultCharset().name());
    static final String UNREPRESENTABLE = "it is not text in this system's encoding (" + ENCODING + ")"
            + (Charset.forName(ENCODING).newEncoder().maxBytesPerChar() <= 1
                    ? "; under a UTF-8 locale (e.g. LC_ALL=C.UTF-8) scc can hand on more names"
                    : ", so scc cannot hand it on unchanged");

    static boolean representable(String text) {
        if (text.indexOf('\uFFFD') >= 0) return false;
        CharsetEncoder encoder = Charset.forName(ENCODING).newEncoder();
        return encoder.canEncode(text);
    }

    /** Refuses a text that would not reach the provider unchanged, naming it by `what`. */
    static void require(String what, String text) throws Failure {
        if (!representable(text)) throw new Failure(what + " " + text + " cannot be used: " + UNREPRESENTABLE + ".");
    }
}
