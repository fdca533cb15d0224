package revtest.host;

import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;

/**
 * With REVBRIDGE_HOST_TIMEOUT_MS set (1500 for this class), a provider that
 * never answers is ended by the bridge, and the call gives -15.
 */
class HostTimeoutTest {
    @Test
    @Timeout(value = 60, unit = TimeUnit.SECONDS)
    void aHostThatNeverAnswersIsEndedAfterTheTimeout() {
        String key = Fixtures.installOutOfProcess();
        HostFaultTest.checkoutInto(key, "hang", "no answer within 1500 ms (ended by the bridge)");
    }
}
