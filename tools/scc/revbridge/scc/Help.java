// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import com.google.gson.GsonBuilder;
import com.google.gson.JsonObject;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.util.Arrays;
import java.util.List;
import java.util.Properties;

/** The usage of scc and of each command, and its version: what scc says about itself. */
final class Help {
    private Help() {}

    /** An option: its names and value as the usage shows them, and what it does. */
    private static final class Option {
        final String key;
        final String shown;
        final String text;

        Option(String key, String shown, String text) {
            this.key = key;
            this.shown = shown;
            this.text = text;
        }
    }

    private static final Option[] OPTIONS = {
        new Option("provider", "--provider NAME|KEY", "a registered provider (default: the machine's default)"),
        new Option("folder", "-C, --folder DIR", "the project folder (default: the current folder; each -C is\n"
                + "taken relative to the one before)"),
        new Option("project", "--project NAME", "the project name (default: the folder's name)"),
        new Option("user", "--user NAME", "the user name (default: the login name)"),
        new Option("aux", "--aux PATH", "the auxiliary project path (default: empty)"),
        new Option("message", "-m, --message MSG", "the comment of checkout, checkin, add and remove"),
        new Option("create", "--create", "open: make the project when there is none"),
        new Option("verbose", "-v, --verbose", "status: the properties of each checked-out file too"),
        new Option("trace", "--trace FILE", "writes the bridge's trace log to FILE"),
        new Option("level", "--level N", "the trace level, 1 to 4 (default 4; 0 is off)"),
        new Option("json", "--json", "prints one JSON object instead of text"),
        new Option("help", "--help", "this text; with a command, that command's usage"),
        new Option("version", "--version", "the version of scc, the release it belongs to"),
    };

    /** The options of every command that opens a project, beside its own. */
    private static final String PROJECT = "provider folder project user aux trace level json help";

    /** Each command: its name, its synopsis, what it does, and the options it takes. */
    private static final String[][] COMMANDS = {
        {"providers", "providers", "the registered providers, their keys and libraries", "json help"},
        {"info", "info", "name, version, capabilities and limits of a provider; the summary of the"
            + " folder's project, where it has one", "provider folder user trace level json help"},
        {"doctor", "doctor", "checks the registry and every provider (revdoctor)", "provider json help"},
        {"open", "open [--create]", "opens the project of the folder and shows its identity;"
                + " --create makes the project when there is none", PROJECT + " create"},
        {"init", "init", "makes the project of the folder when there is none (open --create)", PROJECT},
        {"status", "status [-v] [FILE...]", "the status bits of each file; without files, of every file"
                + " under the folder and every file git tracks there (folders whose names begin with a dot,"
                + " and work trees of their own, left out); -v adds the provider's properties of each file"
                + " that is checked out, by you or another user (who, since when)", PROJECT + " verbose"},
        {"get", "get FILE...", "gets the files", PROJECT},
        {"checkout", "checkout [-m MSG] FILE...", "checks the files out", PROJECT + " message"},
        {"checkin", "checkin -m MSG FILE...", "checks the files in", PROJECT + " message"},
        {"undo", "undo FILE...", "undoes the check-out", PROJECT},
        {"add", "add [-m MSG] FILE...", "puts the files under source control", PROJECT + " message"},
        {"remove", "remove [-m MSG] FILE...", "removes the files from source control", PROJECT + " message"},
        {"diff", "diff FILE...", "shows how each file differs", PROJECT},
        {"history", "history FILE...", "shows the files' history", PROJECT},
        {"properties", "properties FILE...", "shows each file's properties", PROJECT},
        {"populate", "populate COMMAND FILE...", "which of the files COMMAND (get, checkout, ...) applies to",
                PROJECT},
        {"run", "run [FILE...]", "opens the provider's own program", PROJECT},
        {"help", "help [COMMAND]", "this text, or the usage of one command", "json"},
    };

    private static final String EXIT_STATUS = String.join("\n",
            "Exit status:",
            "  0 success; 1 the provider returned an SCC_E_ code, could not give a file's status, or the",
            "  folder is in no project of the provider; 2 the command could not run, or its output could not",
            "  be written (on a closed pipe scc ends quietly with 141, as git does).");

    private static final String ENVIRONMENT = String.join("\n",
            "Environment:",
            row("REVBRIDGE_REGISTRY", "the registry files and folders, separated by colons (default:"),
            row("", "/etc/revbridge/registry.d)"),
            row("REVBRIDGE_LIB", "the folder of the libraries and revdoctor (default: scc's own folder)"),
            row("REVBRIDGE_OUT_OF_PROCESS", "1: every provider runs in a provider host of its own"),
            row("JAVA", "the java program to run scc with"),
            row("JAVA_HOME", "the Java runtime whose bin/java runs scc, when JAVA is not set"),
            row("SCC_JAVA_OPTIONS", "further options of the JVM, e.g. -Xmx2g"));

    private static final String FILES = String.join("\n",
            "Files:",
            row("/etc/revbridge/registry.d", "the registry files (*.reg) read when REVBRIDGE_REGISTRY is not set"));

    /** One row of a table: two spaces at least between its name and its text, which help2man needs. */
    private static String row(String name, String text) {
        return String.format("  %-26s %s", name, text).replaceAll("\\s+$", "");
    }

    private static String options(String keys) {
        List<String> wanted = Arrays.asList(keys.split(" "));
        StringBuilder text = new StringBuilder();
        boolean values = false;
        for (Option option : OPTIONS) {
            if (!keys.isEmpty() && !wanted.contains(option.key)) continue;
            values |= option.shown.contains(" ");
            String[] lines = option.text.split("\n");
            text.append("\n").append(row(option.shown, lines[0]));
            for (int i = 1; i < lines.length; i++) text.append("\n").append(row("", lines[i]));
        }
        return (values ? "Options (a value follows its option, or is joined to it: --message=MSG, -mMSG):"
                : "Options:") + text;
    }

    static String usage() {
        StringBuilder text = new StringBuilder("usage: scc COMMAND [OPTION...] [FILE...]\n\nCommands:\n");
        for (String[] command : COMMANDS) text.append(row(command[1], command[2])).append("\n");
        return text.append("\n").append(options("")).append("\n\n").append(EXIT_STATUS)
                .append("\n\n").append(ENVIRONMENT).append("\n\n").append(FILES).toString();
    }

    static String usage(String name) throws Failure {
        for (String[] command : COMMANDS) {
            if (command[0].equals(name)) {
                return "usage: scc " + command[1] + " [OPTION...]\n\n  " + command[2] + "\n\n"
                        + options(command[3]) + "\n\n" + EXIT_STATUS;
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
