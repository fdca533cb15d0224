// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import com.google.gson.GsonBuilder;
import com.google.gson.JsonObject;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.util.Properties;

/** The usage of scc and of each command, and its version: what scc says about itself. */
final class Help {
    private Help() {}

    /** Each command: its name, its synopsis and what it does, for the usage and its own help. */
    private static final String[][] COMMANDS = {
        {"providers", "providers", "the registered providers, their keys and libraries"},
        {"info", "info", "name, version, capabilities and limits of a provider"},
        {"doctor", "doctor", "checks the registry and every provider (revdoctor)"},
        {"open", "open [--create]", "opens the project of the folder and shows its identity;"
                + " --create makes the project when there is none"},
        {"init", "init", "makes the project of the folder when there is none (open --create)"},
        {"status", "status [FILE...]", "the status bits of each file; without files, of every file under"
                + " the folder (folders whose names begin with a dot left out)"},
        {"get", "get FILE...", "gets the files"},
        {"checkout", "checkout [-m MSG] FILE...", "checks the files out"},
        {"checkin", "checkin -m MSG FILE...", "checks the files in"},
        {"undo", "undo FILE...", "undoes the check-out"},
        {"add", "add [-m MSG] FILE...", "puts the files under source control"},
        {"remove", "remove [-m MSG] FILE...", "removes the files from source control"},
        {"diff", "diff FILE...", "shows how each file differs"},
        {"history", "history FILE...", "shows the files' history"},
        {"properties", "properties FILE...", "shows each file's properties"},
        {"populate", "populate COMMAND FILE...", "which of the files COMMAND (get, checkout, ...) applies to"},
        {"run", "run [FILE...]", "opens the provider's own program"},
        {"help", "help [COMMAND]", "this text, or the usage of one command"},
    };

    private static final String OPTIONS = String.join("\n",
            "Options (a value follows its option, or is joined to it: --message=MSG, -mMSG):",
            "  --provider NAME|KEY      a registered provider (default: the machine's default)",
            "  -C, --folder DIR         the project folder (default: the current folder; each -C is",
            "                           taken relative to the one before)",
            "  --project NAME           the project name (default: the folder's name)",
            "  --user NAME              the user name (default: the login name)",
            "  --aux PATH               the auxiliary project path (default: empty)",
            "  -m, --message MSG        the comment of checkout, checkin, add and remove",
            "  --create                 open: make the project when there is none",
            "  --trace FILE             writes the bridge's trace log to FILE",
            "  --level N                the trace level, 1 to 4 (default 4; 0 is off)",
            "  --json                   prints one JSON object instead of text",
            "  --help                   this text; with a command, that command's usage",
            "  --version                the version of scc, the release it belongs to");

    private static final String EXIT_STATUS =
            "Exit status: 0 success, 1 the provider returned an SCC_E_ code or the folder is in no project"
            + " of the provider, 2 the command could not run.";

    static String usage() {
        StringBuilder text = new StringBuilder("usage: scc COMMAND [OPTION...] [FILE...]\n\nCommands:\n");
        for (String[] command : COMMANDS) {
            text.append(String.format("  %-24s %s\n", command[1], command[2]));
        }
        return text.append("\n").append(OPTIONS).append("\n\n").append(EXIT_STATUS).toString();
    }

    static String usage(String name) throws Failure {
        for (String[] command : COMMANDS) {
            if (command[0].equals(name)) {
                return "usage: scc " + command[1] + " [OPTION...]\n\n  " + command[2] + "\n\n" + OPTIONS
                        + "\n\n" + EXIT_STATUS;
            }
        }
        throw new Failure("There is no command \"" + name + "\"; scc --help lists them.");
    }

    /** scc help [COMMAND], scc COMMAND --help: the usage, as text or as the JSON object's "usage". */
    static int help(Options options, PrintStream out) throws Failure {
        String topic = "help".equals(options.command)
                ? (!options.operands.isEmpty() ? options.operands.get(0) : options.help ? "help" : null)
                : options.command;
        if ("help".equals(options.command) && options.operands.size() > 1) {
            throw new Failure("help takes one command at most.");
        }
        String text = topic == null ? usage() : usage(topic);
        if (options.json) {
            JsonObject result = new JsonObject();
            result.addProperty("command", "help");
            result.addProperty("topic", topic);
            result.addProperty("usage", text);
            result.addProperty("ok", true);
            result.addProperty("exitStatus", 0);
            out.println(new GsonBuilder().setPrettyPrinting().disableHtmlEscaping().serializeNulls()
                    .create().toJson(result));
        } else {
            out.println(text);
        }
        return 0;
    }

    /** The release's version, which the build writes into the jar beside the classes. */
    static int version(boolean json, PrintStream out) throws Failure {
        Properties release = new Properties();
        try (InputStream in = Help.class.getResourceAsStream("/revbridge/version.properties")) {
            if (in != null) release.load(in);
        } catch (IOException e) {
            // reported below as an unknown version
        }
        String number = release.getProperty("version");
        if (number == null) throw new Failure("This scc.jar carries no version (revbridge/version.properties is missing).");
        if (json) {
            JsonObject result = new JsonObject();
            result.addProperty("version", number);
            out.println(result);
        } else {
            out.println("scc " + number);
        }
        return 0;
    }
}
