// SPDX-License-Identifier: Apache-2.0
package revtest.host;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;

/**
 * Two threads calling on one record of a provider host at once, which is the
 * caller's mistake: the calls take turns on the host's channel, each gets
 * its own answer, and the host serves on.
 */
class SharedHandleTest {
    private static final int ROUNDS = Integer.getInteger("test.rounds", 200);
    private static final int MANY = 2000;
    private static final String[] FEW = {"a.txt", "b.txt", "c.txt"};

    @Test
    void overlappingCallsOnOneRecordTakeTurns() throws Exception {
        String key = Fixtures.installOutOfProcess();
        // Text-out callbacks come back during the checkouts while the other
        // thread waits for its turn.
        Provider.set("message.SccCheckout.repeat", 3);
        Provider.set("queryinfo.status", "1,2,3");
        long handle = Fixtures.handle(key);
        Fixtures.openProject(handle);
        String[] many = new String[MANY];
        for (int i = 0; i < MANY; i++) many[i] = "dir/file-" + i + ".txt";

        ExecutorService pool = Executors.newFixedThreadPool(2);
        CountDownLatch start = new CountDownLatch(1);
        List<Future<?>> done = new ArrayList<>();
        done.add(pool.submit(() -> {
            start.await();
            for (int round = 0; round < ROUNDS; round++) {
                assertEquals(0, JavaSCCInterface._checkout(handle, FEW.length, FEW, "c"), "round " + round);
            }
            return null;
        }));
        done.add(pool.submit(() -> {
            start.await();
            for (int round = 0; round < ROUNDS; round++) {
                int[] statuses = JavaSCCInterface._queryInfo(handle, MANY, many);
                assertNotNull(statuses, "round " + round);
                assertEquals(MANY, statuses.length);
                assertArrayEquals(new int[] {1, 2, 3}, Arrays.copyOf(statuses, 3), "round " + round);
                assertEquals(0x00010003L, JavaSCCInterface._getVersion(handle), "round " + round);
            }
            return null;
        }));
        start.countDown();
        pool.shutdown();
        assertTrue(pool.awaitTermination(10, TimeUnit.MINUTES));
        for (Future<?> result : done) result.get();

        // Every call reached the provider whole, and the host serves on.
        assertEquals(ROUNDS, Provider.calls("SccCheckout").size());
        assertEquals(ROUNDS, Provider.calls("SccQueryInfo").size());
        assertEquals(ROUNDS, Provider.calls("SccGetVersion").size());
        for (Provider.Call call : Provider.calls("SccCheckout")) {
            assertArrayEquals(FEW, call.names("names").toArray(new String[0]), call.toString());
        }
        for (String message : JavaSCCInterface._getErrList(handle)) {
            assertTrue(message.startsWith("1 message "), message);
        }
        assertEquals(1, Fixtures.children().size(), Fixtures.describeChildren());
        assertEquals(0, JavaSCCInterface._uninitialize(handle));
        assertEquals(List.of(), Fixtures.children(), Fixtures.describeChildren());
    }
}
