// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonParseException;
import com.google.gson.JsonParser;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * revdoctor, the native diagnostics program shipped beside the libraries.
 * It reads what the natives do not show (library paths, the default
 * provider, comment limits) from the same registry the bridge reads.
 */
final class Doctor {
    private Doctor() {}

    /** revdoctor beside the launcher (revbridge.home), or in a folder of java.library.path. */
    static File find() {
        String program = System.getProperty("os.name", "").startsWith("Windows") ? "revdoctor.exe" : "revdoctor";
        List<String> folders = new ArrayList<>();
        String home = System.getProperty("revbridge.home");
        if (home != null) folders.add(home);
        String libraryPath = System.getProperty("java.library.path", "");
        for (String folder : libraryPath.split(File.pathSeparator)) {
            if (!folder.isEmpty()) folders.add(folder);
        }
        for (String folder : folders) {
            File candidate = new File(folder, program);
            if (candidate.canExecute()) return candidate;
        }
        return null;
    }

    /** Runs revdoctor with the terminal as its own; its exit status. */
    static int runAttached(List<String> arguments) throws Failure {
        File program = require();
        List<String> command = new ArrayList<>();
        command.add(program.getPath());
        command.addAll(arguments);
        try {
            Process process = new ProcessBuilder(command).inheritIO().start();
            return process.waitFor();
        } catch (IOException e) {
            throw new Failure("revdoctor (" + program + ") could not be started: " + e.getMessage() + ".");
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new Failure("scc was interrupted while revdoctor ran.");
        }
    }

    /** Runs revdoctor --json with the arguments and parses what it printed; null without revdoctor. */
    static JsonObject query(List<String> arguments) throws Failure {
        File program = find();
        if (program == null) return null;
        List<String> command = new ArrayList<>();
        command.add(program.getPath());
        command.add("--json");
        command.addAll(arguments);
        try {
            Process process = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.DISCARD).start();
            process.getOutputStream().close();
            String text = readAll(process.getInputStream());
            process.waitFor();
            JsonElement parsed = JsonParser.parseString(text);
            return parsed.isJsonObject() ? parsed.getAsJsonObject() : null;
        } catch (IOException | JsonParseException e) {
            throw new Failure("revdoctor (" + program + ") gave no readable answer: " + e.getMessage() + ".");
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new Failure("scc was interrupted while revdoctor ran.");
        }
    }

    private static File require() throws Failure {
        File program = find();
        if (program == null) {
            throw new Failure("revdoctor was not found beside the libraries ("
                    + System.getProperty("revbridge.home", "revbridge.home is not set") + ").");
        }
        return program;
    }

    private static String readAll(InputStream in) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        in.transferTo(bytes);
        return bytes.toString(StandardCharsets.UTF_8);
    }
}
