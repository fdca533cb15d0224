// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import com.google.gson.GsonBuilder;
import com.google.gson.JsonArray;
import com.google.gson.JsonObject;
import java.io.PrintStream;

/**
 * What a command reports: lines of text as they happen, or one JSON object
 * at the end (--json).  Both are built side by side, so the two never
 * disagree about what happened.
 */
final class Report {
    final boolean json;
    final JsonObject root = new JsonObject();
    final JsonArray calls = new JsonArray();
    private final PrintStream out;
    private final PrintStream err;
    private boolean anyError;

    Report(boolean json, PrintStream out, PrintStream err, String command) {
        this.json = json;
        this.out = out;
        this.err = err;
        root.addProperty("command", command);
    }

    /** Data: on stdout. */
    void line(String text) {
        if (!json) out.println(text);
    }

    /** Errors, warnings and SCC_E_ results: on stderr. */
    void problem(String text) {
        if (!json) {
            out.flush();
            err.println(text);
        }
    }

    /** A call to the provider: its messages (already drained), then its result. */
    JsonObject call(String name, long result, JsonArray messages, boolean showResult) {
        JsonObject call = new JsonObject();
        call.addProperty("call", name);
        call.addProperty("result", result);
        call.addProperty("resultName", Names.result(result));
        call.add("messages", messages);
        calls.add(call);
        if (Names.isError(result)) anyError = true;
        if (Names.isError(result)) {
            problem(name + ": " + Names.result(result));
        } else if (showResult || result != 0) {
            line(name + ": " + Names.result(result));
        }
        return call;
    }

    /** The provider's messages, "TYPE TEXT" as the bridge collects them. */
    JsonArray messages(String[] collected) {
        return messages(collected, true);
    }

    /** The same, shown as text only when `show` is set. */
    JsonArray messages(String[] collected, boolean show) {
        JsonArray messages = new JsonArray();
        if (collected == null) return messages;
        for (String entry : collected) {
            int blank = entry.indexOf(' ');
            int type;
            try {
                type = Integer.parseInt(blank < 0 ? entry : entry.substring(0, blank));
            } catch (NumberFormatException e) {
                type = 0;
            }
            String text = blank < 0 ? "" : entry.substring(blank + 1);
            JsonObject message = new JsonObject();
            message.addProperty("type", type);
            message.addProperty("typeName", Names.messageType(type));
            message.addProperty("text", text);
            messages.add(message);
            if (!show) continue;
            // Errors and warnings are not the command's data.
            if (type == 2 || type == 3) {
                problem("  " + label(type) + ": " + text);
            } else {
                line("  " + label(type) + ": " + text);
            }
        }
        return messages;
    }

    private static String label(int type) {
        switch (type) {
            case 1: return "info";
            case 2: return "warning";
            case 3: return "error";
            default: return "message " + type;
        }
    }

    /** A failure of the command that is no call's result: said on stderr, and the exit status is 1. */
    void failed(String text) {
        anyError = true;
        root.addProperty("failure", text);
        problem(text);
    }

    boolean anyError() {
        return anyError;
    }

    /** Prints the JSON object (--json) and gives the exit status. */
    int finish(int status) {
        root.add("calls", calls);
        root.addProperty("ok", status == 0);
        root.addProperty("exitStatus", status);
        if (json) {
            out.println(new GsonBuilder().setPrettyPrinting().disableHtmlEscaping().serializeNulls()
                    .create().toJson(root));
        }
        out.flush();
        return status;
    }

    /** A command that could not run: the sentence on stderr, or as "error" in the JSON. */
    int fail(Failure failure) {
        root.addProperty("error", failure.getMessage());
        problem("scc: " + failure.getMessage());
        return finish(failure.status);
    }
}
