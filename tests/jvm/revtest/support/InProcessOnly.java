// SPDX-License-Identifier: Apache-2.0
package revtest.support;

import java.lang.annotation.ElementType;
import java.lang.annotation.Retention;
import java.lang.annotation.RetentionPolicy;
import java.lang.annotation.Target;
import org.junit.jupiter.api.condition.DisabledIfEnvironmentVariable;

/**
 * A test of what only a provider loaded into the JVM's own process does:
 * one that changes the process's locale or environment for the bridge, or
 * that counts on records sharing one loaded library (each provider host
 * loads its own).  Skipped when every provider is served out of process.
 */
@Target({ElementType.TYPE, ElementType.METHOD})
@Retention(RetentionPolicy.RUNTIME)
@DisabledIfEnvironmentVariable(
        named = "REVBRIDGE_OUT_OF_PROCESS",
        matches = "1",
        disabledReason = "only a provider in the JVM's own process does this")
public @interface InProcessOnly {}
