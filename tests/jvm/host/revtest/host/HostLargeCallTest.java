// SPDX-License-Identifier: Apache-2.0
package revtest.host;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.Timeout;
import revtest.support.Provider;

/**
 * Calls as large as a caller makes them in process: more than four million
 * names cross to the provider host and their statuses come back, and the host
 * serves the next call.  A call frame lies in the memory the bridge shares
 * with the host when it fits there (16 MiB) and crosses the channel when it
 * does not; either way the provider gets exactly the names of this call.
 */
class HostLargeCallTest {
    @Test
    @Timeout(value = 120, unit = TimeUnit.SECONDS)
    void moreThanFourMillionNamesAreServedAndTheHostGoesOn() {
        long handle = Fixtures.handle(Fixtures.installOutOfProcess());
        Fixtures.openProject(handle);
        JavaSCCInterface._getErrList(handle);
        Provider.reset();
        Provider.set("queryinfo.status", "0x2,0x5");
        int count = 4_194_305;
        String[] names = new String[count];
        Arrays.fill(names, "f");
        names[1] = null;
        names[count - 1] = "last.txt";

        int[] statuses = JavaSCCInterface._queryInfo(handle, count, names);
        assertEquals(count, statuses.length);
        assertEquals(2, statuses[0]);
        assertEquals(5, statuses[1]);
        assertEquals(-1, statuses[count - 1]);
        assertEquals(List.of(), List.of(JavaSCCInterface._getErrList(handle)));
        Provider.Call call = Provider.only("SccQueryInfo");
        assertEquals(count, call.number("n"));
        assertTrue(call.raw("names").startsWith("[\"f\",null,\"f\","), call.raw("names").substring(0, 40));
        assertTrue(call.raw("names").endsWith(",\"f\",\"last.txt\"]"));

        // The same host serves the next call.
        List<ProcessHandle> hosts = Fixtures.children();
        assertEquals(1, hosts.size(), Fixtures.describeChildren());
        assertEquals(0x00010003L, JavaSCCInterface._getVersion(handle));
        assertEquals(hosts, Fixtures.children());
        assertEquals(0, JavaSCCInterface._uninitialize(handle));
        assertEquals(List.of(), Fixtures.children(), Fixtures.describeChildren());
    }

    @Test
    @Timeout(value = 120, unit = TimeUnit.SECONDS)
    void namesBeyondTheSharedMemoryAndAfterALargerCallArriveExactly() {
        long handle = Fixtures.handle(Fixtures.installOutOfProcess());
        Fixtures.openProject(handle);
        // About 18 MB of names, then fewer and shorter names over what that
        // left behind, a long list again, and one name.
        String[][] calls = {
            names(90_000, 200, "big"), names(20_000, 60, "small"), names(90_000, 200, "again"),
            names(1, 8, "x"),
        };
        for (String[] names : calls) {
            Provider.reset();
            assertEquals(0, JavaSCCInterface._checkout(handle, names.length, names, "comment"));
            Provider.Call call = Provider.only("SccCheckout");
            assertEquals(names.length, call.number("n"));
            assertEquals(Arrays.asList(names), call.names("names"));
            assertEquals("comment", call.text("comment"));
        }
        assertEquals(0, JavaSCCInterface._uninitialize(handle));
    }

    private static String[] names(int count, int length, String tag) {
        String[] names = new String[count];
        for (int i = 0; i < count; ++i) {
            String start = tag + "/" + i + "/";
            names[i] = start + "n".repeat(length - start.length());
        }
        return names;
    }
}
