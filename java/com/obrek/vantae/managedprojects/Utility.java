// SPDX-License-Identifier: Apache-2.0
package com.obrek.vantae.managedprojects;

/** Utility natives implemented by the library {@code revutil}. */
public final class Utility {
    static {
        System.loadLibrary("revutil");
    }

    private Utility() {}

    /** The value of an environment variable as the process had it when the library loaded, or null. */
    public static native String getenvNative(String name);

    /** Makes a file writable; the mode is not used.  0 on success, -1 on failure. */
    public static native int chmodNative(String path, int mode);
}
