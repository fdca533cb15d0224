// SPDX-License-Identifier: Apache-2.0
package revtest.util;

import static java.nio.charset.StandardCharsets.UTF_8;

import java.nio.file.Path;

/** The process environment and raw mode bits, changed from native code (revutil_testsupport). */
final class ProcessEnvironment {
    static {
        String library = System.getenv("REVUTIL_TESTSUPPORT");
        if (library == null) {
            throw new IllegalStateException("REVUTIL_TESTSUPPORT names no test support library");
        }
        System.load(library);
    }

    private ProcessEnvironment() {}

    static native int setenv(byte[] name, byte[] value);

    static native int unsetenv(byte[] name);

    static native int putenv(byte[] entry);

    static native int chmod(byte[] path, int mode);

    static int setenv(String name, String value) {
        return setenv(name.getBytes(UTF_8), value.getBytes(UTF_8));
    }

    static int unsetenv(String name) {
        return unsetenv(name.getBytes(UTF_8));
    }

    static int chmod(Path path, int mode) {
        return chmod(path.toString().getBytes(UTF_8), mode);
    }
}
