// SPDX-License-Identifier: Apache-2.0
package revtest.files;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;

/** _queryInfo: the statuses the provider writes, one per name, in name order. */
class QueryInfoTest {
    private long handle;

    @BeforeEach
    void setUp() {
        handle = Fixtures.handle(Fixtures.install(Provider.RECORDING));
        Provider.reset();
    }

    @Test
    void statusesComeBackInTheOrderOfTheNames() {
        String[] names = {"a", "b", null, "d", "e", "f"};
        Provider.set("queryinfo.status", "0x1,0x2,0x1000,0,-1,0x80000000");
        int[] statuses = JavaSCCInterface._queryInfo(handle, 6, names);
        assertArrayEquals(new int[] {1, 2, 0x1000, 0, -1, Integer.MIN_VALUE}, statuses);
        Provider.Call call = Provider.only("SccQueryInfo");
        assertEquals(Fixtures.CONTEXT_TEXT, call.raw("ctx"));
        assertEquals(6, call.number("n"));
        assertEquals(Arrays.asList(names), call.names("names"));
        assertEquals(false, call.isNull("statuses"));
    }

    @Test
    void aStatusTheProviderDidNotWriteIsMinusOne() {
        String[] names = {"a", "b", "c"};
        // the provider's statuses and result, and what Java gets
        Object[][] cases = {
            {"7", 0, new int[] {7, -1, -1}},
            {"7,8", 0, new int[] {7, 8, -1}},
            {null, 0, new int[] {-1, -1, -1}},
            {null, -11, new int[] {-1, -1, -1}},
            {"5,6,0x10", -11, new int[] {5, 6, 16}},
        };
        for (Object[] c : cases) {
            Provider.reset();
            if (c[0] != null) Provider.set("queryinfo.status", c[0]);
            Provider.set("result.SccQueryInfo", c[1]);
            String what = c[0] + " with result " + c[1];
            // The result code never reaches Java: only the statuses do.
            assertArrayEquals((int[]) c[2], JavaSCCInterface._queryInfo(handle, 3, names), what);
            assertEquals(1, Provider.calls("SccQueryInfo").size(), what);
        }
    }

    @Test
    void eachCallStartsWithFreshStatuses() {
        String[] names = {"a", "b", "c"};
        Provider.set("queryinfo.status", "1,2,3");
        assertArrayEquals(new int[] {1, 2, 3}, JavaSCCInterface._queryInfo(handle, 3, names));
        Provider.reset();
        assertArrayEquals(new int[] {-1, -1, -1}, JavaSCCInterface._queryInfo(handle, 3, names));
    }

    @Test
    void theArrayHasCountElements() {
        String[] names = {"a", "b", "c", "d"};
        Provider.set("queryinfo.status", "1,2,3,4");
        assertArrayEquals(new int[0], JavaSCCInterface._queryInfo(handle, 0, names));
        assertArrayEquals(new int[] {1, 2}, JavaSCCInterface._queryInfo(handle, 2, names));
        assertArrayEquals(new int[] {1, 2, 3}, JavaSCCInterface._queryInfo(handle, (1L << 32) | 3, names));
        assertArrayEquals(new int[0], JavaSCCInterface._queryInfo(handle, 0, null));
        List<Provider.Call> calls = Provider.calls("SccQueryInfo");
        assertEquals(4, calls.size());
        assertEquals(List.of(), calls.get(0).names("names"));
        assertEquals(List.of("a", "b"), calls.get(1).names("names"));
        assertEquals(List.of("a", "b", "c"), calls.get(2).names("names"));
        assertEquals(List.of(), calls.get(3).names("names"));
    }

    @Test
    void aCountTheArrayCannotHoldGivesNullAndCallsNothing() {
        Object[][] cases = {
            {-1L, new String[] {"a"}},
            {Long.valueOf(Integer.MIN_VALUE), new String[] {"a"}},
            {2L, new String[] {"a"}},
            {1L, new String[0]},
            {1L, null},
            {0xffffffffL, new String[] {"a", "b"}},
        };
        Provider.set("queryinfo.status", "1,2");
        for (Object[] c : cases) {
            String what = c[0] + " of " + Arrays.toString((String[]) c[1]);
            assertNull(JavaSCCInterface._queryInfo(handle, (Long) c[0], (String[]) c[1]), what);
        }
        assertEquals(List.of(), Provider.journal());
    }
}
