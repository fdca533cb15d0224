// SPDX-License-Identifier: Apache-2.0
package revtest.host;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;

/**
 * A JVM that starts a record of the key it is given, prints "started" and its
 * host's process id, and exits without _uninitialize.
 */
public final class ExitWithoutUninitialize {
    private ExitWithoutUninitialize() {}

    public static void main(String[] args) {
        System.loadLibrary("revbridge");
        long handle = JavaSCCInterface._initialize(args[0]);
        System.out.println(handle != 0 ? "started" : "failed");
        System.out.println(ProcessHandle.current().children().findFirst().map(p -> p.pid()).orElse(0L));
        System.exit(0);
    }
}
