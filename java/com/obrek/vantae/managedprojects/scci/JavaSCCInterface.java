// SPDX-License-Identifier: Apache-2.0
package com.obrek.vantae.managedprojects.scci;

/**
 * The native side of the source-control bridge, implemented by the library
 * {@code revbridge}.  A handle is what {@link #_initialize} returned; 0 means
 * that no provider could be started.  Calls on one handle must not overlap.
 */
public final class JavaSCCInterface {
    static {
        System.loadLibrary("revbridge");
    }

    private JavaSCCInterface() {}

    public static native long _initialize(String providerKey);
    public static native long _uninitialize(long handle);
    public static native long _getVersion(long handle);
    public static native String _getSCCName(long handle);
    public static native long _getCapabilities(long handle);
    public static native String[] _getProviders();
    public static native String _getProviderKey(String displayName);

    public static native long _openProject(long handle, Object project);
    public static native long _closeProject(long handle);
    public static native long _getProjPath(long handle, Object project, boolean allowChangePath, boolean allowNew);
    public static native long _reGetProjPath(long handle, Object project, String user, String localPath,
                                             boolean allowChangePath, boolean allowNew);

    public static native long _getFiles(long handle, long count, String[] files);
    public static native long _checkout(long handle, long count, String[] files, String comment);
    public static native long _checkin(long handle, long count, String[] files, String comment);
    public static native long _uncheckout(long handle, long count, String[] files);
    public static native long _add(long handle, long count, String[] files, String comment);
    public static native long _remove(long handle, long count, String[] files, String comment);
    public static native long _diff(long handle, String file);
    public static native long _history(long handle, long count, String[] files);
    public static native long _properties(long handle, String file);
    public static native int[] _queryInfo(long handle, long count, String[] files);
    public static native long _runScc(long handle, long count, String[] files);
    public static native long _getCommandOptions(long handle, long command);
    public static native long _checkCommandOptions(long handle, long command);

    public static native long _populateList(long handle, long command, long count, String[] files);
    public static native String[] _getPopulateList(long handle, long which);
    public static native String[] _getErrList(long handle);

    public static native void _setTracing(long handle, int level, String traceFile);
}
