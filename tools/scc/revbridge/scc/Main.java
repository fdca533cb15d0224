// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import com.google.gson.GsonBuilder;
import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.google.gson.JsonPrimitive;
import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintStream;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Properties;

/**
 * scc: drives a source-control provider through the bridge's natives, the
 * way an IDE would, one command per run.  Exit status 0 when every call
 * succeeded, 1 when the provider answered with an SCC_E_ code, 2 when the
 * command could not run at all.
 */
public final class Main {
    /** Each command: its name, its synopsis and what it does, for the usage and its own help. */
    private static final String[][] COMMANDS = {
        {"providers", "providers", "the registered providers, their keys and libraries"},
        {"info", "info", "name, version, capabilities and limits of a provider; the summary of the"
            + " folder's project, where it has one"},
        {"doctor", "doctor", "checks the registry and every provider (revdoctor)"},
        {"open", "open [--create]", "opens the project of the folder and shows its identity;"
                + " --create makes the project when there is none"},
        {"init", "init", "makes the project of the folder when there is none (open --create)"},
        {"status", "status [-v] [FILE...]", "the status bits of each file; without files, of every file under"
                + " the folder (folders whose names begin with a dot left out); -v adds the provider's"
                + " properties of each file that is checked out, by you or another user (who, since when)"},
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
            "  -v, --verbose            status: the properties of each checked-out file too",
            "  --trace FILE             writes the bridge's trace log to FILE",
            "  --level N                the trace level, 1 to 4 (default 4; 0 is off)",
            "  --json                   prints one JSON object instead of text",
            "  --help                   this text; with a command, that command's usage",
            "  --version                the version of scc, the release it belongs to");

    private static final String EXIT_STATUS =
            "Exit status: 0 success, 1 the provider returned an SCC_E_ code or the folder is in no project"
            + " of the provider, 2 the command could not run.";

    private static String usage() {
        StringBuilder text = new StringBuilder("usage: scc COMMAND [OPTION...] [FILE...]\n\nCommands:\n");
        for (String[] command : COMMANDS) {
            text.append(String.format("  %-24s %s\n", command[1], command[2]));
        }
        return text.append("\n").append(OPTIONS).append("\n\n").append(EXIT_STATUS).toString();
    }

    private static String usage(String name) throws Failure {
        for (String[] command : COMMANDS) {
            if (command[0].equals(name)) {
                return "usage: scc " + command[1] + " [OPTION...]\n\n  " + command[2] + "\n\n" + OPTIONS
                        + "\n\n" + EXIT_STATUS;
            }
        }
        throw new Failure("There is no command \"" + name + "\"; scc --help lists them.");
    }

    private final PrintStream out;
    private final PrintStream err;

    Main(PrintStream out, PrintStream err) {
        this.out = out;
        this.err = err;
    }

    public static void main(String[] args) {
        System.exit(new Main(System.out, System.err).run(args));
    }

    int run(String[] args) {
        boolean json = Arrays.asList(args).contains("--json");
        Options options = null;
        try {
            options = Options.parse(args);
            return run(options);
        } catch (Failure failure) {
            return new Report(json, out, err, options != null ? options.command : null).fail(failure);
        } catch (OutOfMemoryError e) {
            // What the command built is garbage now: the sentence needs little.
            return new Report(json, out, err, options != null ? options.command : null).fail(new Failure(
                    "The JVM ran out of memory (" + e.getMessage() + "); give it more, e.g. SCC_JAVA_OPTIONS=-Xmx2g."));
        } catch (RuntimeException | Error e) {
            return new Report(json, out, err, options != null ? options.command : null).fail(new Failure(
                    "An unexpected " + e.getClass().getName()
                    + (e.getMessage() != null ? " (" + e.getMessage() + ")" : "") + " stopped the command."));
        }
    }

    private int run(Options options) throws Failure {
        if (options.help || "help".equals(options.command)) return help(options);
        if (options.version) return version(options.json);
        Report report = new Report(options.json, out, err, options.command);
        try {
            if (options.command == null) throw new Failure("Name a command; scc --help lists them.");
            if (options.command.equals("doctor")) return doctor(options);
            return report.finish(dispatch(options, report));
        } catch (Failure failure) {
            return report.fail(failure);
        } catch (LinkageError e) {
            return report.fail(new Failure("The bridge library revbridge could not be loaded from "
                    + System.getProperty("java.library.path") + ": " + e.getMessage()
                    + ". Set REVBRIDGE_LIB to the folder that holds it."));
        }
    }

    /** scc help [COMMAND], scc COMMAND --help: the usage, as text or as the JSON object's "usage". */
    private int help(Options options) throws Failure {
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
    private int version(boolean json) throws Failure {
        Properties release = new Properties();
        try (InputStream in = Main.class.getResourceAsStream("/revbridge/version.properties")) {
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

    private int dispatch(Options options, Report report) throws Failure {
        if (options.traceFile != null) traceFile(options.traceFile);
        switch (options.command) {
            case "providers":
                return providers(report);
            case "info":
                return info(options, report);
            case "open":
            case "init":
            case "status":
            case "get":
            case "checkout":
            case "checkin":
            case "undo":
            case "add":
            case "remove":
            case "diff":
            case "history":
            case "properties":
            case "populate":
            case "run":
                return project(options, report);
            default:
                throw new Failure("There is no command \"" + options.command + "\"; scc --help lists them.");
        }
    }

    // ---- providers, info, doctor

    private int providers(Report report) throws Failure {
        String[] names = JavaSCCInterface._getProviders();
        JsonObject registry = Doctor.query(List.of("--list"));
        String defaultKey = text(registry, "defaultKey");
        JsonArray list = new JsonArray();
        if (names == null || names.length == 0) {
            report.line("No source-control provider is registered.");
        }
        for (String name : names != null ? names : new String[0]) {
            String key = JavaSCCInterface._getProviderKey(name);
            String path = registry != null ? libraryOf(registry, name) : null;
            boolean isDefault = key != null && key.equalsIgnoreCase(defaultKey);
            JsonObject entry = new JsonObject();
            entry.addProperty("name", name);
            entry.addProperty("key", key);
            entry.addProperty("library", path);
            entry.addProperty("default", isDefault);
            list.add(entry);
            report.line(name + (isDefault ? "  (default)" : ""));
            report.line("  key:     " + (key != null ? key : "(none)"));
            report.line("  library: " + (path != null ? path : registry != null ? "(none)" : "(unknown: revdoctor not found)"));
        }
        report.root.add("providers", list);
        report.root.addProperty("defaultKey", defaultKey);
        return 0;
    }

    private static String libraryOf(JsonObject registry, String name) {
        if (!registry.has("providers")) return null;
        for (JsonElement element : registry.getAsJsonArray("providers")) {
            JsonObject provider = element.getAsJsonObject();
            if (name.equals(text(provider, "name"))) return text(provider, "path");
        }
        return null;
    }

    private static String text(JsonObject object, String field) {
        JsonElement value = object != null ? object.get(field) : null;
        return value != null && !value.isJsonNull() ? value.getAsString() : null;
    }

    private int info(Options options, Report report) throws Failure {
        Chosen chosen = choose(options.provider);
        // revdoctor starts the provider in a process of its own, and tells what
        // the natives do not (comment limits, aux label); a provider that
        // crashes or hangs there would take scc with it, so it is not started here.
        JsonObject checked = checkedByDoctor(chosen.key);
        if (checked != null && checked.has("findings")) {
            for (JsonElement element : checked.getAsJsonArray("findings")) {
                JsonObject finding = element.getAsJsonObject();
                String code = text(finding, "code");
                if ("provider-crashed".equals(code) || "provider-hung".equals(code)) {
                    String found = String.valueOf(text(finding, "text"));
                    if (found.endsWith(".")) found = found.substring(0, found.length() - 1);
                    throw new Failure("revdoctor, which starts the provider in a process of its own, found: " + found
                            + "; so scc did not start it (scc doctor shows the whole report).");
                }
            }
        }
        long handle = start(chosen, options, report);
        try {
            String name = JavaSCCInterface._getSCCName(handle);
            long version = JavaSCCInterface._getVersion(handle);
            long capabilities = JavaSCCInterface._getCapabilities(handle) & 0xFFFFFFFFL;
            JsonObject versionJson = new JsonObject();
            versionJson.addProperty("value", version);
            versionJson.addProperty("major", (version >> 16) & 0xFFFF);
            versionJson.addProperty("minor", version & 0xFFFF);
            JsonObject capabilityJson = new JsonObject();
            capabilityJson.addProperty("value", capabilities);
            JsonArray capabilityNames = new JsonArray();
            Names.capabilities(capabilities).forEach(capabilityNames::add);
            capabilityJson.add("names", capabilityNames);
            report.root.addProperty("name", name);
            report.root.add("version", versionJson);
            report.root.add("capabilities", capabilityJson);
            report.line("name:         " + name);
            report.line("version:      " + ((version >> 16) & 0xFFFF) + "." + (version & 0xFFFF));
            report.line(String.format("capabilities: 0x%08x", capabilities));
            for (String capability : Names.capabilities(capabilities)) report.line("  " + capability);
            projectSummary(handle, capabilities, options, report);
        } finally {
            JavaSCCInterface._uninitialize(handle);
        }
        JsonObject limits = checked != null && checked.has("initialize") && checked.get("initialize").isJsonObject()
                ? checked.getAsJsonObject("initialize")
                : null;
        Long checkoutComment = number(limits, "checkoutCommentLength");
        Long comment = number(limits, "commentLength");
        String auxLabel = text(limits, "auxPathLabel");
        report.root.addProperty("checkoutCommentLength", checkoutComment);
        report.root.addProperty("commentLength", comment);
        report.root.addProperty("auxPathLabel", auxLabel);
        if (limits == null) {
            report.line("comment limits and aux label: unknown (revdoctor could not tell them; scc doctor says why)");
        } else {
            report.line("comment limits: " + checkoutComment + " (check-out), " + comment + " (others)");
            report.line("aux label:    " + (auxLabel != null ? auxLabel : "(none)"));
        }
        return 0;
    }

    /**
     * The project of the folder (-C, or the current one), where the provider has one there and can
     * be asked first: its summary from SccRunScc (revgit: the branch, its upstream, whether sync is
     * on and how far ahead and behind).  Nothing is made, and no folder without a project is an
     * error of info.
     */
    private static void projectSummary(long handle, long capabilities, Options options, Report report) {
        if ((capabilities & Names.CAP_GETPROJPATH) == 0 || (capabilities & Names.CAP_RUNSCC) == 0) return;
        String where = options.folder != null ? options.folder : System.getProperty("user.dir");
        if (where == null || !Text.representable(where)) return;
        File folder = new File(where).getAbsoluteFile().toPath().normalize().toFile();
        if (!folder.isDirectory()) return;
        String user = options.user != null ? options.user : System.getProperty("user.name", "");
        Project probe = new Project(user, folder.getName(), folder.getPath(), "");
        long found = JavaSCCInterface._getProjPath(handle, probe, false, false);
        JavaSCCInterface._getErrList(handle);
        if (Names.isError(found)) return;
        Project project = new Project(user, folder.getName(), folder.getPath(), "");
        long opened = JavaSCCInterface._openProject(handle, project);
        JavaSCCInterface._getErrList(handle);
        if (opened != 0) {
            if (!Names.isError(opened)) JavaSCCInterface._closeProject(handle);
            return;
        }
        report.line("project:      " + folder);
        long ran = JavaSCCInterface._runScc(handle, 0, new String[0]);
        JsonObject summary = new JsonObject();
        summary.addProperty("folder", folder.getPath());
        summary.addProperty("result", ran);
        summary.addProperty("resultName", Names.result(ran));
        summary.add("summary", report.messages(JavaSCCInterface._getErrList(handle)));
        report.root.add("project", summary);
        JavaSCCInterface._closeProject(handle);
        JavaSCCInterface._getErrList(handle);
    }

    private static Long number(JsonObject object, String field) {
        JsonElement value = object != null ? object.get(field) : null;
        return value != null && !value.isJsonNull() ? value.getAsLong() : null;
    }

    /** revdoctor's report on the provider under key (null: the default one); null without one. */
    private static JsonObject checkedByDoctor(String key) throws Failure {
        if (key == null) {
            JsonObject registry = Doctor.query(List.of("--list"));
            key = text(registry, "defaultKey");
            if (key == null) return null;
        }
        JsonObject checked = Doctor.query(List.of("--provider", key));
        if (checked == null || !checked.has("providers")) return null;
        for (JsonElement element : checked.getAsJsonArray("providers")) {
            if (element.isJsonObject()) return element.getAsJsonObject();
        }
        return null;
    }

    private int doctor(Options options) throws Failure {
        List<String> arguments = new ArrayList<>();
        if (options.json) arguments.add("--json");
        if (options.provider != null) {
            arguments.add("--provider");
            arguments.add(options.provider);
        }
        // revdoctor prints its own report, JSON included.
        return Doctor.runAttached(arguments);
    }

    // ---- choosing and starting a provider

    /** A provider as the user named it: its display name (when known) and key (null: the default). */
    private static final class Chosen {
        final String displayName;
        final String key;

        Chosen(String displayName, String key) {
            this.displayName = displayName;
            this.key = key;
        }
    }

    private static Chosen choose(String wanted) throws Failure {
        String[] names = JavaSCCInterface._getProviders();
        if (names == null) names = new String[0];
        if (wanted == null) {
            return new Chosen(null, null);
        }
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

    private static long start(Chosen chosen, Options options, Report report) throws Failure {
        File trace = options.traceFile != null ? traceFile(options.traceFile) : null;
        long handle = JavaSCCInterface._initialize(chosen.key);
        if (handle == 0) {
            if (chosen.key != null) {
                throw new Failure("The provider " + (chosen.displayName != null ? chosen.displayName : chosen.key)
                        + " could not be started; scc doctor --provider \"" + chosen.key + "\" shows why.");
            }
            String[] names = JavaSCCInterface._getProviders();
            if (names == null || names.length == 0) {
                throw new Failure("No source-control provider is registered; scc doctor shows what the registry holds.");
            }
            throw new Failure("The default provider could not be started; name one with --provider, "
                    + "or see why with scc doctor.");
        }
        JsonObject provider = new JsonObject();
        provider.addProperty("displayName", chosen.displayName);
        provider.addProperty("key", chosen.key);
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
    private static File traceFile(String name) throws Failure {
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

    // ---- project and file commands

    private int project(Options options, Report report) throws Failure {
        String command = options.command;
        for (String[] text : new String[][] {{"The folder", options.folder}, {"The comment", options.message},
                {"The project name", options.projectName}, {"The user name", options.user},
                {"The aux path", options.auxProjPath}}) {
            if (text[1] != null) Text.require(text[0], text[1]);
        }
        if (options.folder == null || !new File(options.folder).isAbsolute()) {
            Text.require("The current folder", System.getProperty("user.dir"));
        }
        File folder = new File(options.folder != null ? options.folder : System.getProperty("user.dir"))
                .getAbsoluteFile().toPath().normalize().toFile();
        if (!folder.isDirectory()) throw new Failure("The project folder " + folder + " does not exist.");
        boolean creating = command.equals("init") || (command.equals("open") && options.create);
        if (options.create && !command.equals("open")) {
            throw new Failure("--create goes with open alone (scc open --create, or scc init).");
        }
        if (options.verbose && !command.equals("status")) {
            throw new Failure("-v goes with status alone (scc status -v).");
        }
        List<String> operands = new ArrayList<>(options.operands);
        int populateCommand = -1;
        if (command.equals("populate")) {
            if (operands.isEmpty()) throw new Failure("populate needs a command (get, checkout, ...) and files.");
            populateCommand = Names.command(operands.get(0));
            if (populateCommand < 0) {
                throw new Failure("\"" + operands.get(0) + "\" is not a command; populate takes one of "
                        + String.join(", ", Names.COMMANDS) + " (or its number 0 to 9).");
            }
            operands.remove(0);
        }
        for (String operand : operands) Text.require("The file name", operand);
        if (command.equals("status") && operands.isEmpty()) {
            operands = filesUnder(folder, report);
        } else {
            boolean needsFiles = !command.equals("open") && !command.equals("init") && !command.equals("run");
            if (needsFiles && operands.isEmpty()) throw new Failure(command + " needs at least one file.");
        }
        if ((command.equals("open") || command.equals("init")) && !operands.isEmpty()) {
            throw new Failure(command + " takes no files.");
        }
        if (command.equals("checkin") && (options.message == null || options.message.isBlank())) {
            throw new Failure("checkin needs a comment: -m MESSAGE.");
        }
        String[] files = new String[operands.size()];
        for (int i = 0; i < files.length; i++) {
            File file = new File(operands.get(i));
            if (!file.isAbsolute()) file = new File(folder, operands.get(i));
            files[i] = file.toPath().normalize().toString();
            // Content the provider must read has to be there; other commands may
            // name files that exist only in the repository.
            boolean mustExist = command.equals("add") || command.equals("checkin") || command.equals("diff");
            if (mustExist && !new File(files[i]).exists()) {
                throw new Failure("The file " + operands.get(i) + " does not exist (looked for " + files[i] + ").");
            }
        }
        JsonArray fileList = new JsonArray();
        for (String file : files) fileList.add(file);
        report.root.add("files", fileList);

        Chosen chosen = choose(options.provider);
        long handle = start(chosen, options, report);
        try {
            String user = options.user != null ? options.user : System.getProperty("user.name", "");
            String projectName = options.projectName != null ? options.projectName : folder.getName();
            String auxProjPath = options.auxProjPath != null ? options.auxProjPath : "";
            String provider = JavaSCCInterface._getSCCName(handle);
            if (command.equals("open") || command.equals("init")) {
                report.line("provider: " + provider
                        + (chosen.key != null ? " (" + chosen.key + ")" : " (the default provider)"));
            }
            // The bridge opens a project with leave to make it (as an IDE's "add
            // to source control" needs), so scc asks first, where the provider
            // has SccGetProjPath: with no leave to change the path or make one.
            boolean canAsk = (JavaSCCInterface._getCapabilities(handle) & Names.CAP_GETPROJPATH) != 0;
            if (!creating && canAsk) {
                Project probe = new Project(user, projectName, folder.getPath(), auxProjPath);
                long found = JavaSCCInterface._getProjPath(handle, probe, false, false);
                JsonObject lookup = new JsonObject();
                lookup.addProperty("call", "lookup");
                lookup.addProperty("result", found);
                lookup.addProperty("resultName", Names.result(found));
                lookup.add("messages", report.messages(JavaSCCInterface._getErrList(handle), false));
                report.root.add("lookup", lookup);
                if (Names.isError(found)) {
                    throw new Failure("The folder " + folder + " is in no project of " + provider + " ("
                            + Names.result(found) + "); scc open --create makes one there.", 1);
                }
            }
            Project project = new Project(user, projectName, folder.getPath(), auxProjPath);
            long opened = JavaSCCInterface._openProject(handle, project);
            report.call("open", opened, drain(handle, report), command.equals("open") || command.equals("init"));
            report.root.add("project", identity(project));
            if (Names.isError(opened)) return 1;
            if (opened == Names.I_PROJECTCREATED && !creating) {
                long closed = JavaSCCInterface._closeProject(handle);
                report.call("close", closed, drain(handle, report), false);
                throw new Failure(provider + " made a new project in " + folder + ", which scc did not ask for"
                        + " (this provider cannot be asked first); the command was not run.", 1);
            }
            if (command.equals("open") || command.equals("init")) {
                report.line("project:    " + project.getProjectName());
                report.line("user:       " + project.getUser());
                report.line("local path: " + project.getLocalPath());
                report.line("aux path:   " + project.getAuxProjPath());
            } else {
                runCommand(command, populateCommand, handle, files, operands, options.message,
                        options.verbose, report);
            }
            long closed = JavaSCCInterface._closeProject(handle);
            report.call("close", closed, drain(handle, report), false);
        } finally {
            JavaSCCInterface._uninitialize(handle);
        }
        return report.anyError() ? 1 : 0;
    }

    /**
     * The files under the folder, as names relative to it, sorted; folders
     * whose names begin with a dot (a provider's own, such as .git) are left
     * out, and so are names this system cannot hand on (each said on stderr).
     */
    private static List<String> filesUnder(File folder, Report report) {
        List<String> files = new ArrayList<>();
        JsonArray leftOut = new JsonArray();
        collect(folder, "", files, leftOut);
        Collections.sort(files);
        for (JsonElement name : leftOut) {
            report.problem("scc: left out " + name.getAsString() + ": " + Text.UNREPRESENTABLE + ".");
        }
        if (leftOut.size() > 0) report.root.add("leftOut", leftOut);
        return files;
    }

    private static void collect(File folder, String prefix, List<String> files, JsonArray leftOut) {
        File[] entries = folder.listFiles();
        if (entries == null) return;
        for (File entry : entries) {
            String name = prefix + entry.getName();
            if (!Text.representable(entry.getName())) {
                leftOut.add(name);
            } else if (entry.isDirectory()) {
                if (!entry.getName().startsWith(".") && !Files.isSymbolicLink(entry.toPath())) {
                    collect(entry, name + File.separator, files, leftOut);
                }
            } else {
                files.add(name);
            }
        }
    }

    private static JsonArray drain(long handle, Report report) {
        return report.messages(JavaSCCInterface._getErrList(handle));
    }

    private static JsonObject identity(Project project) {
        JsonObject identity = new JsonObject();
        identity.addProperty("user", project.getUser());
        identity.addProperty("projectName", project.getProjectName());
        identity.addProperty("localPath", project.getLocalPath());
        identity.addProperty("auxProjPath", project.getAuxProjPath());
        return identity;
    }

    private static void runCommand(String command, int populateCommand, long handle, String[] files,
                                   List<String> shown, String message, boolean verbose, Report report) {
        String comment = message != null ? message : "";
        int count = files.length;
        switch (command) {
            case "status": {
                int[] statuses = JavaSCCInterface._queryInfo(handle, count, files);
                JsonArray messages = drain(handle, report);
                JsonArray list = new JsonArray();
                for (int i = 0; i < count; i++) {
                    int status = statuses != null && i < statuses.length ? statuses[i] : -1;
                    List<String> names = Names.status(status);
                    JsonObject entry = new JsonObject();
                    entry.addProperty("file", files[i]);
                    entry.addProperty("status", status);
                    JsonArray nameList = new JsonArray();
                    names.forEach(nameList::add);
                    entry.add("names", nameList);
                    list.add(entry);
                    report.line(String.format("%s: %s (0x%x)", shown.get(i), String.join(" ", names), status));
                    // Checked out by anyone (SCC_STATUS_CHECKEDOUT 0x2, OUTOTHER 0x4):
                    // what the provider says of the file, who has it out among it.
                    if (verbose && status != -1 && (status & 0x6) != 0) {
                        long result = JavaSCCInterface._properties(handle, files[i]);
                        JsonArray said = drain(handle, report);
                        entry.addProperty("propertiesResult", result);
                        entry.add("properties", said);
                    }
                }
                JsonObject call = new JsonObject();
                call.addProperty("call", "status");
                call.add("messages", messages);
                report.calls.add(call);
                report.root.add("statuses", list);
                return;
            }
            case "get":
                main(report, "get", JavaSCCInterface._getFiles(handle, count, files), handle);
                return;
            case "checkout":
                main(report, "checkout", JavaSCCInterface._checkout(handle, count, files, comment), handle);
                return;
            case "checkin":
                main(report, "checkin", JavaSCCInterface._checkin(handle, count, files, comment), handle);
                return;
            case "undo":
                main(report, "undo", JavaSCCInterface._uncheckout(handle, count, files), handle);
                return;
            case "add":
                main(report, "add", JavaSCCInterface._add(handle, count, files, comment), handle);
                return;
            case "remove":
                main(report, "remove", JavaSCCInterface._remove(handle, count, files, comment), handle);
                return;
            case "history":
                main(report, "history", JavaSCCInterface._history(handle, count, files), handle);
                return;
            case "run":
                main(report, "run", JavaSCCInterface._runScc(handle, count, files), handle);
                return;
            case "diff":
                for (int i = 0; i < count; i++) {
                    report.line("diff " + shown.get(i) + ":");
                    main(report, "diff", JavaSCCInterface._diff(handle, files[i]), handle).addProperty("file", files[i]);
                }
                return;
            case "properties":
                for (int i = 0; i < count; i++) {
                    report.line("properties " + shown.get(i) + ":");
                    main(report, "properties", JavaSCCInterface._properties(handle, files[i]), handle)
                            .addProperty("file", files[i]);
                }
                return;
            case "populate": {
                long result = JavaSCCInterface._populateList(handle, populateCommand, count, files);
                JsonObject call = main(report, "populate", result, handle);
                call.addProperty("populateCommand", Names.COMMANDS[populateCommand]);
                JsonArray keep = list(JavaSCCInterface._getPopulateList(handle, 1));
                JsonArray remove = list(JavaSCCInterface._getPopulateList(handle, 0));
                report.root.add("keep", keep);
                report.root.add("remove", remove);
                // The provider names what to add to the list or take out of it;
                // the files it does not mention stay.
                JsonArray after = new JsonArray();
                for (String file : files) {
                    if (!remove.contains(new JsonPrimitive(file)) && !after.contains(new JsonPrimitive(file))) {
                        after.add(file);
                    }
                }
                for (JsonElement name : keep) {
                    if (!after.contains(name)) after.add(name);
                }
                report.root.add("list", after);
                report.line("kept or added by the provider (" + keep.size() + "):");
                keep.forEach(name -> report.line("  " + name.getAsString()));
                report.line("taken out by the provider (" + remove.size() + "):");
                remove.forEach(name -> report.line("  " + name.getAsString()));
                report.line("the list after the pass (" + after.size() + "):");
                after.forEach(name -> report.line("  " + name.getAsString()));
                return;
            }
            default:
                throw new IllegalStateException(command);
        }
    }

    /** The command's own call: always shown; the last error (or the last result) is the command's result. */
    private static JsonObject main(Report report, String name, long result, long handle) {
        JsonObject call = report.call(name, result, drain(handle, report), true);
        if (!report.root.has("result") || Names.isError(result)) {
            report.root.addProperty("result", result);
            report.root.addProperty("resultName", Names.result(result));
        }
        return call;
    }

    private static JsonArray list(String[] names) {
        JsonArray list = new JsonArray();
        if (names != null) {
            for (String name : names) list.add(name);
        }
        return list;
    }
}
