// SPDX-License-Identifier: Apache-2.0
package revtest.support;

import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;

/** What most bridge tests start from: one installed provider and records of it. */
public class BridgeFixtures {
    protected BridgeFixtures() {}

    /** The context the recording provider hands out, and how its journal writes it. */
    public static final long CONTEXT = 0x5eed0L;
    public static final String CONTEXT_TEXT = "0x5eed0";

    /** Clears registry and provider state and installs one provider variant; returns its key. */
    public static String install(String variant) {
        Registry.clear();
        Provider.reset();
        String key = "Software\\Test\\" + variant;
        Registry.install("provider.reg", variant, key, Provider.library(variant));
        Provider.set("init.context", CONTEXT);
        // Every reported capability, so the report under "Setting tracing in" is short.
        Provider.set("init.caps", "0xffffffff");
        return key;
    }

    /** A new record of the installed provider. */
    public static long handle(String key) {
        long handle = JavaSCCInterface._initialize(key);
        assertNotEquals(0, handle, "initialize " + key + ", journal: " + Provider.journal());
        return handle;
    }
}
