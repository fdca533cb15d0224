// SPDX-License-Identifier: Apache-2.0
package revtest.host;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;

/**
 * With REVBRIDGE_HOST_TIMEOUT_MS set (1500 for this class), a provider that
 * never answers, or a host that does not even take the call, is ended by the
 * bridge, and the call gives -15.
 */
class HostTimeoutTest {
    @Test
    @Timeout(value = 60, unit = TimeUnit.SECONDS)
    void aHostThatNeverAnswersIsEndedAfterTheTimeout() {
        String key = Fixtures.installOutOfProcess();
        HostFaultTest.checkoutInto(key, "hang", "no answer within 1500 ms (ended by the bridge)");
    }

    // In a thread of its own: a call stuck in the kernel cannot be interrupted.
    @Test
    @Timeout(value = 60, unit = TimeUnit.SECONDS, threadMode = Timeout.ThreadMode.SEPARATE_THREAD)
    void aStoppedHostIsEndedAfterTheTimeoutWhileTheCallIsSent() throws Exception {
        String key = Fixtures.installOutOfProcess();
        long handle = Fixtures.handle(key);
        List<ProcessHandle> hosts = Fixtures.children();
        assertEquals(1, hosts.size(), Fixtures.describeChildren());
        JavaSCCInterface._getErrList(handle);
        Process stop = new ProcessBuilder("kill", "-STOP", Long.toString(hosts.get(0).pid())).start();
        assertEquals(0, stop.waitFor());
        // Far more than the channel holds while the host does not read.
        String[] names = new String[100_000];
        for (int i = 0; i < names.length; i++) names[i] = "folder/file-" + i + ".txt";
        int[] statuses = JavaSCCInterface._queryInfo(handle, names.length, names);
        int[] unknown = new int[names.length];
        Arrays.fill(unknown, -1);
        assertArrayEquals(unknown, statuses);
        assertEquals(List.of("3 Provider host failed in SccQueryInfo: no answer within 1500 ms (ended by the bridge)"),
                List.of(JavaSCCInterface._getErrList(handle)));
        assertEquals(List.of(), Fixtures.children(), Fixtures.describeChildren());
        assertEquals(-15, JavaSCCInterface._getVersion(handle));
    }
}
