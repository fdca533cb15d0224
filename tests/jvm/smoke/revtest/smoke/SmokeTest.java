// SPDX-License-Identifier: Apache-2.0
package revtest.smoke;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revtest.support.Registry;

class SmokeTest {
    @BeforeEach
    void setUp() {
        Registry.clear();
        Provider.reset();
    }

    @Test
    void listsInitialisesAndChecksOut() {
        Registry.install("a.reg", "Recording", "Software\\Test\\Recording", Provider.library(Provider.RECORDING));
        Provider.set("init.name", "Smoke");
        Provider.set("result.SccCheckout", -11);
        assertArrayEquals(new String[] {"Recording"}, JavaSCCInterface._getProviders());
        String key = JavaSCCInterface._getProviderKey("Recording");
        assertEquals("Software\\Test\\Recording", key);
        long handle = JavaSCCInterface._initialize(key);
        assertNotEquals(0, handle);
        assertEquals("Smoke", JavaSCCInterface._getSCCName(handle));
        assertEquals(-11, JavaSCCInterface._checkout(handle, 2, new String[] {"a.txt", "b.txt"}, "why"));
        Provider.Call call = Provider.only("SccCheckout");
        assertEquals(java.util.List.of("a.txt", "b.txt"), call.names("names"));
        assertEquals("why", call.text("comment"));
    }
}
