// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.io.File;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import revbridge.Project;

/**
 * The commands on a project: open and init, and the file commands, which
 * open the folder's project, run (FileCommands) and close it again.
 */
final class ProjectCommands {
    private ProjectCommands() {}

    static int project(Options options, Report report) throws Failure {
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
        // Without files, status lists the folder's files once its project is
        // found: outside any project nothing is walked.
        boolean wholeFolder = command.equals("status") && operands.isEmpty();
        boolean needsFiles = !command.equals("open") && !command.equals("init") && !command.equals("run");
        if (needsFiles && !wholeFolder && operands.isEmpty()) throw new Failure(command + " needs at least one file.");
        if ((command.equals("open") || command.equals("init")) && !operands.isEmpty()) {
            throw new Failure(command + " takes no files.");
        }
        if (command.equals("checkin") && (options.message == null || options.message.isBlank())) {
            throw new Failure("checkin needs a comment: -m MESSAGE.");
        }
        String[] files = fullPaths(command, folder, operands);
        report.root.add("files", list(files));

        Chosen chosen = Chosen.choose(options.provider);
        long handle = chosen.start(options, report);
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
                if (found == Names.E_UNKNOWNPROJECT) {
                    throw new Failure("The folder " + folder + " is in no project of " + provider + " ("
                            + Names.result(found) + "); scc open --create makes one there.", 1);
                }
                if (Names.isError(found)) {
                    // Not a folder a project could be made in (a repository without a
                    // work tree): the provider's own last word says why.
                    String why = lastError(lookup.getAsJsonArray("messages"));
                    if (why == null) {
                        String git = Tree.gitSays(folder);
                        if (git != null) why = "git says \"" + git + "\"";
                    }
                    throw new Failure("The folder " + folder + " is in no project of " + provider + " ("
                            + Names.result(found) + ")" + (why != null ? ": " + why : "") + ".", 1);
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
                if (wholeFolder) {
                    operands = Tree.files(folder, report);
                    files = fullPaths(command, folder, operands);
                } else {
                    Tree.sayOtherWorkTrees(folder, operands, report);
                }
                report.root.add("files", list(files));
                FileCommands.run(command, populateCommand, handle, files, operands, options.message,
                        options.verbose, report);
            }
            long closed = JavaSCCInterface._closeProject(handle);
            report.call("close", closed, drain(handle, report), false);
        } finally {
            JavaSCCInterface._uninitialize(handle);
        }
        return report.anyError() ? 1 : 0;
    }

    /** The operands as the full paths the provider expects (the SCC API names files so). */
    private static String[] fullPaths(String command, File folder, List<String> operands) throws Failure {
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
        return files;
    }

    /** The text of the last error among the messages, without its provider's prefix; null when none. */
    private static String lastError(JsonArray messages) {
        String last = null;
        for (JsonElement element : messages) {
            JsonObject message = element.getAsJsonObject();
            if (message.get("type").getAsInt() == 3) last = message.get("text").getAsString();
        }
        return last;
    }

    private static JsonArray list(String[] files) {
        JsonArray list = new JsonArray();
        for (String file : files) list.add(file);
        return list;
    }

    static JsonArray drain(long handle, Report report) {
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

}
