// SPDX-License-Identifier: Apache-2.0
package revbench;

/** The floor natives (bench/floor_natives.cpp): raw JNI over the same provider. */
final class Floor {
    static {
        System.loadLibrary("revbench_floor");
    }

    private Floor() {}

    static native long open(String providerPath);

    static native long getVersion(long floor);

    static native long checkout(long floor, int count, String[] files, String comment);

    static native long history(long floor, int count, String[] files);

    static native int[] queryInfo(long floor, int count, String[] files);

    static native String[] getErrList(long floor);

    static native long populateList(long floor, int command, int count, String[] files);

    static native String[] getPopulateList(long floor, int which);

    static native void reset(long floor);
}
