// SPDX-License-Identifier: Apache-2.0
package revtest.host;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import revbridge.Project;

/**
 * A JVM that starts a record of the key it is given on a thread that then
 * ends, prints its host's process id and makes a call that never returns,
 * until it is killed.
 */
public final class ExitDuringCall {
    private ExitDuringCall() {}

    public static void main(String[] args) throws Exception {
        System.loadLibrary("revbridge");
        long[] handle = new long[1];
        Thread starter = new Thread(() -> handle[0] = JavaSCCInterface._initialize(args[0]));
        starter.start();
        starter.join();
        if (handle[0] == 0) {
            System.out.println("failed");
            System.exit(1);
        }
        JavaSCCInterface._openProject(handle[0], new Project("user", "project", "/work", "aux"));
        System.out.println(ProcessHandle.current().children().findFirst().map(p -> p.pid()).orElse(0L));
        System.out.flush();
        JavaSCCInterface._checkout(handle[0], 1, new String[] {"a.txt"}, "c");
        System.out.println("returned");
    }
}
