// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import java.io.IOException;
import java.io.OutputStream;
import java.util.Locale;

/**
 * Standard output that remembers the first write that failed (a full disk,
 * a closed pipe) instead of forgetting it as PrintStream does; what comes
 * after such a failure is dropped.
 */
final class Output extends OutputStream {
    private final OutputStream out;
    private IOException failure;

    Output(OutputStream out) {
        this.out = out;
    }

    /** The first failure; null while every write succeeded. */
    IOException failure() {
        return failure;
    }

    /** Whether the failure is the reader having gone (EPIPE, or Windows' ended pipe). */
    boolean readerGone() {
        String text = failure != null ? String.valueOf(failure.getMessage()).toLowerCase(Locale.ROOT) : "";
        return text.contains("broken pipe") || text.contains("pipe is being closed")
                || text.contains("pipe has been ended");
    }

    @Override
    public void write(int b) {
        write(new byte[] {(byte) b}, 0, 1);
    }

    @Override
    public void write(byte[] bytes, int offset, int length) {
        if (failure != null) return;
        try {
            out.write(bytes, offset, length);
        } catch (IOException e) {
            failure = e;
        }
    }

    @Override
    public void flush() {
        if (failure != null) return;
        try {
            out.flush();
        } catch (IOException e) {
            failure = e;
        }
    }
}
