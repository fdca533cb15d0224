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
 * serves the next call.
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
}
