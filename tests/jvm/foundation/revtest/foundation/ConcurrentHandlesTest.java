// SPDX-License-Identifier: Apache-2.0
package revtest.foundation;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.regex.Pattern;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.BridgeFixtures;
import revtest.support.Provider;
import revbridge.Project;

/**
 * Calls on different handles from different threads at once, while further
 * threads start records and open and close their projects: the providers send messages all the time,
 * so every thread feeds and drains the one message list, looks up handles
 * while new ones are issued, and converts names while _initialize selects
 * the locale again.
 */
class ConcurrentHandlesTest {
    private static final int WORKERS = 4;
    private static final int STARTERS = 2;
    private static final int ROUNDS = Integer.getInteger("test.rounds", 150);
    private static final Pattern MESSAGE = Pattern.compile("1 message [0-9]+|2 from \\S+");
    // Names outside ASCII go through the bridge's locale.
    private static final String[] FILES = {"a.txt", "caf\u00e9.c", "\u00fcber/\u00df.h"};

    private String key;

    @BeforeEach
    void setUp() {
        key = BridgeFixtures.install(Provider.RECORDING);
        Provider.set("message.SccCheckout.1", "2 from checkout");
        Provider.set("message.SccCheckout.repeat", 12);
        Provider.set("message.SccQueryInfo.repeat", 4);
        Provider.set("message.SccPopulateList.1", "2 from populate");
        Provider.set("populate.keep", 30);
        Provider.set("populate.remove", 5);
    }

    /** One handle's round of calls; what the provider sent must arrive intact. */
    private static void work(long handle, CountDownLatch start) throws InterruptedException {
        start.await();
        for (int round = 0; round < ROUNDS; round++) {
            assertEquals(0, JavaSCCInterface._checkout(handle, FILES.length, FILES, "c\u00e9"));
            int[] statuses = JavaSCCInterface._queryInfo(handle, FILES.length, FILES);
            assertNotNull(statuses);
            assertEquals(FILES.length, statuses.length);
            assertEquals(0, JavaSCCInterface._populateList(handle, 0, FILES.length, FILES));
            // The populate lists are the handle's own.
            String[] keep = JavaSCCInterface._getPopulateList(handle, 1);
            assertNotNull(keep);
            assertEquals(30, keep.length);
            assertEquals("keep-30", keep[29]);
            assertEquals(5, JavaSCCInterface._getPopulateList(handle, 0).length);
            // Other threads' messages may be among these, and a new record may
            // have discarded some: each message is whole, none is null.
            for (String message : JavaSCCInterface._getErrList(handle)) {
                assertNotNull(message);
                assertTrue(MESSAGE.matcher(message).matches(), message);
            }
            assertEquals("Recording Provider", JavaSCCInterface._getSCCName(handle));
        }
    }

    /** Starts records and opens and closes their projects, again and again. */
    private String start(CountDownLatch start) throws InterruptedException {
        start.await();
        for (int round = 0; round < ROUNDS / 3; round++) {
            long handle = JavaSCCInterface._initialize(key);
            assertNotEquals(0, handle);
            assertEquals(0, JavaSCCInterface._openProject(handle, new Project("u", "p", "/l", "")));
            assertNotNull(JavaSCCInterface._getErrList(handle));
            assertEquals(0, JavaSCCInterface._closeProject(handle));
        }
        return "started";
    }

    @Test
    void callsOnDifferentHandlesOverlapSafely() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(WORKERS + STARTERS);
        CountDownLatch start = new CountDownLatch(1);
        List<Future<String>> results = new ArrayList<>();
        for (int i = 0; i < WORKERS; i++) {
            String name = "worker " + i;
            results.add(pool.submit((Callable<String>) () -> {
                // Each worker starts its own record, overlapping the others.
                long handle = JavaSCCInterface._initialize(key);
                assertNotEquals(0, handle);
                assertEquals(0, JavaSCCInterface._openProject(handle, new Project("u", name, "/l", "")));
                work(handle, start);
                return name;
            }));
        }
        for (int i = 0; i < STARTERS; i++) results.add(pool.submit(() -> start(start)));
        start.countDown();
        pool.shutdown();
        assertTrue(pool.awaitTermination(10, TimeUnit.MINUTES));
        List<String> finished = new ArrayList<>();
        for (Future<String> result : results) finished.add(result.get());
        assertEquals(WORKERS + STARTERS, finished.size());
        // The provider saw every name as it was sent.
        for (Provider.Call call : Provider.calls("SccCheckout")) {
            assertArrayEquals(FILES, call.names("names").toArray(new String[0]), call.toString());
        }
    }
}
