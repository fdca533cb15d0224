// SPDX-License-Identifier: Apache-2.0
package revtest.cli;

import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParser;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import revtest.support.Provider;
import revtest.support.Registry;

/** Runs the scc launcher of the build in a folder and keeps what it printed. */
final class Scc {
    /** The registry key of the recording provider, as useRecording() registers it. */
    static final String RECORDING_KEY = "Software\\RevbridgeTests\\Recording";

    /** A fresh recording provider, alone in the registry and its default. */
    static void useRecording() {
        Provider.reset();
        Registry.clear();
        Registry.install("recording.reg", "Recording", RECORDING_KEY, Provider.library(Provider.RECORDING));
        Registry.setDefault("default.reg", RECORDING_KEY);
    }

    final int status;
    final String out;
    final String err;

    private Scc(int status, String out, String err) {
        this.status = status;
        this.out = out;
        this.err = err;
    }

    static Scc run(Path folder, String... arguments) {
        return run(folder, System.getenv("SCC_LAUNCHER"), Map.of(), arguments);
    }

    /** Runs a launcher with further environment variables; a null value removes the variable. */
    static Scc run(Path folder, String launcher, Map<String, String> environment, String... arguments) {
        List<String> command = new ArrayList<>();
        command.add(launcher);
        command.addAll(Arrays.asList(arguments));
        ProcessBuilder builder = new ProcessBuilder(command).directory(folder.toFile());
        // Every run's JVM checks the JNI calls too.
        builder.environment().put("SCC_JAVA_OPTIONS", "-Xcheck:jni");
        preloadForTheJvmAlone(builder.environment());
        environment.forEach((name, value) -> {
            if (value == null) {
                builder.environment().remove(name);
            } else {
                builder.environment().put(name, value);
            }
        });
        try {
            Process process = builder.start();
            process.getOutputStream().close();
            CompletableFuture<String> out = read(process.getInputStream());
            CompletableFuture<String> err = read(process.getErrorStream());
            if (!process.waitFor(120, TimeUnit.SECONDS)) {
                process.destroyForcibly();
                throw new AssertionError("scc " + String.join(" ", arguments) + " did not finish");
            }
            Scc result = new Scc(process.exitValue(), out.join(), err.join());
            if (result.err.contains("WARNING in native method") || result.err.contains("FATAL ERROR")) {
                throw new AssertionError("the JVM reported a JNI problem:\n" + result.err);
            }
            return result;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }

    /**
     * In a sanitizer build the JVM needs the sanitizer's runtime preloaded
     * (JVM_LD_PRELOAD), but the launcher's shell must not have it: the
     * launcher is handed a Java runtime (JAVA) that preloads it for the JVM.
     */
    private static void preloadForTheJvmAlone(Map<String, String> environment) {
        String preload = System.getenv("JVM_LD_PRELOAD");
        environment.remove("LD_PRELOAD");
        if (preload == null || preload.isEmpty()) return;
        Path wrapper = Paths.get(System.getProperty("test.work"), "java-preloaded");
        String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
        try {
            Files.writeString(wrapper, "#!/bin/sh\nLD_PRELOAD='" + preload + "' exec '" + java + "' \"$@\"\n");
            wrapper.toFile().setExecutable(true);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        environment.put("JAVA", wrapper.toString());
    }

    private static CompletableFuture<String> read(InputStream stream) {
        return CompletableFuture.supplyAsync(() -> {
            try (InputStream in = stream) {
                ByteArrayOutputStream bytes = new ByteArrayOutputStream();
                in.transferTo(bytes);
                return bytes.toString(StandardCharsets.UTF_8);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        });
    }

    /** Standard output parsed as one JSON object (what --json prints). */
    JsonObject json() {
        JsonElement parsed = JsonParser.parseString(out);
        if (!parsed.isJsonObject()) throw new AssertionError("not a JSON object:\n" + out);
        return parsed.getAsJsonObject();
    }

    @Override
    public String toString() {
        return "exit " + status + "\n--- stdout\n" + out + "--- stderr\n" + err;
    }
}
