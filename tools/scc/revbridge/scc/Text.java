// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import java.io.File;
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

    /**
     * A name as git writes it in text (core.quotePath off): unchanged, or in
     * double quotes with C escapes when it holds a control character, a
     * double quote or a backslash (where that is no folder separator), so
     * that one line is always one name.
     */
    static String quoted(String name) {
        boolean plain = true;
        for (int i = 0; i < name.length() && plain; i++) {
            char c = name.charAt(i);
            plain = c >= 0x20 && c != 0x7f && c != '"' && (c != '\\' || File.separatorChar == '\\');
        }
        if (plain) return name;
        StringBuilder text = new StringBuilder("\"");
        for (int i = 0; i < name.length(); i++) {
            char c = name.charAt(i);
            switch (c) {
                case 0x07: text.append("\\a"); break;
                case '\b': text.append("\\b"); break;
                case '\t': text.append("\\t"); break;
                case '\n': text.append("\\n"); break;
                case 0x0b: text.append("\\v"); break;
                case '\f': text.append("\\f"); break;
                case '\r': text.append("\\r"); break;
                case '"': text.append("\\\""); break;
                case '\\': text.append(File.separatorChar == '\\' ? "\\" : "\\\\"); break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        text.append(String.format("\\%03o", (int) c));
                    } else {
                        text.append(c);
                    }
            }
        }
        return text.append('"').toString();
    }
}
