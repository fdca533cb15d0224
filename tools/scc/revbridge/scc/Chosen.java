// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import com.google.gson.JsonObject;
import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;

/** A provider as the user named it, and its start: a handle of the bridge with tracing as asked. */
final class Chosen {
    final String displayName;
    final String key;

    private Chosen(String displayName, String key) {
        this.displayName = displayName;
        this.key = key;
    }

    /** The provider named by `wanted` (a display name or key; null: the default one). */
    static Chosen choose(String wanted) throws Failure {
        if (wanted == null) return new Chosen(null, null);
        String[] names = JavaSCCInterface._getProviders();
        if (names == null) names = new String[0];
        String key = JavaSCCInterface._getProviderKey(wanted);
        if (key != null) return new Chosen(wanted, key);
        for (String name : names) {
            String candidate = JavaSCCInterface._getProviderKey(name);
            if (candidate != null && candidate.equalsIgnoreCase(wanted)) return new Chosen(name, candidate);
        }
        if (names.length == 0) {
            throw new Failure("No source-control provider is registered, so there is no provider \"" + wanted
                    + "\"; scc doctor shows what the registry holds.");
        }
        throw new Failure("There is no provider \"" + wanted + "\"; scc providers lists the registered ones.");
    }

    /** Starts the provider: its handle, or a Failure saying why there is none. */
    long start(Options options, Report report) throws Failure {
        File trace = options.traceFile != null ? traceFile(options.traceFile) : null;
        long handle = JavaSCCInterface._initialize(key);
        if (handle == 0) {
            if (key != null) {
                throw new Failure("The provider " + (displayName != null ? displayName : key)
                        + " could not be started; scc doctor --provider \"" + key + "\" shows why.");
            }
            String[] names = JavaSCCInterface._getProviders();
            if (names == null || names.length == 0) {
                throw new Failure("No source-control provider is registered; scc doctor shows what the registry holds.");
            }
            throw new Failure("The default provider could not be started; name one with --provider, "
                    + "or see why with scc doctor.");
        }
        JsonObject provider = new JsonObject();
        provider.addProperty("displayName", displayName);
        provider.addProperty("key", key);
        provider.addProperty("name", JavaSCCInterface._getSCCName(handle));
        report.root.add("provider", provider);
        if (trace != null) {
            JavaSCCInterface._setTracing(handle, options.traceLevel, trace.getPath());
            report.root.addProperty("traceFile", trace.getPath());
        }
        return handle;
    }

    /**
     * The trace file, made if it is not there (the bridge appends to it), so
     * that one which cannot be written stops the command before a provider starts.
     */
    static File traceFile(String name) throws Failure {
        Text.require("The trace file name", name);
        File trace = new File(name).getAbsoluteFile();
        if (trace.isDirectory()) throw new Failure("The trace file " + trace + " is a folder.");
        try {
            new FileOutputStream(trace, true).close();
            return trace;
        } catch (IOException e) {
            // FileOutputStream says "PATH (REASON)"; the sentence names the path already.
            String reason = String.valueOf(e.getMessage());
            String prefix = trace + " (";
            if (reason.startsWith(prefix) && reason.endsWith(")")) {
                reason = reason.substring(prefix.length(), reason.length() - 1);
            }
            throw new Failure("The trace file " + trace + " cannot be written: " + reason + ".");
        }
    }

}
