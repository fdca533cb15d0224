// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import com.google.gson.JsonArray;
import com.google.gson.JsonObject;
import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.HashSet;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import revbridge.SccStatus;

/** The file commands' calls on an open project, one native each (diff and properties: one per file). */
final class FileCommands {
    private FileCommands() {}

    static void run(String command, int populateCommand, long handle, String[] files,
                    List<String> shown, String message, boolean verbose, Report report) {
        String comment = message != null ? message : "";
        int count = files.length;
        switch (command) {
            case "status": {
                int[] statuses = JavaSCCInterface._queryInfo(handle, count, files);
                JsonArray messages = ProjectCommands.drain(handle, report);
                JsonArray list = new JsonArray();
                int unknown = 0;
                for (int i = 0; i < count; i++) {
                    int status = statuses != null && i < statuses.length ? statuses[i] : -1;
                    List<String> names = Names.status(status);
                    JsonObject entry = new JsonObject();
                    entry.addProperty("file", files[i]);
                    entry.addProperty("status", status);
                    JsonArray nameList = new JsonArray();
                    // Plain loops and joins: a lambda or String.format here would
                    // make the JVM spin method handles and compile a pattern at
                    // the start of every status.
                    for (String name : names) nameList.add(name);
                    entry.add("names", nameList);
                    list.add(entry);
                    report.line(Text.quoted(shown.get(i)) + ": " + String.join(" ", names) + " (0x"
                            + Integer.toHexString(status) + ")");
                    // Checked out by anyone (SCC_STATUS_CHECKEDOUT, SCC_STATUS_OUTOTHER):
                    // what the provider says of the file, who has it out among it.
                    if (verbose && status != -1
                            && (status & (SccStatus.SCC_STATUS_CHECKEDOUT | SccStatus.SCC_STATUS_OUTOTHER)) != 0) {
                        long result = JavaSCCInterface._properties(handle, files[i]);
                        JsonArray said = ProjectCommands.drain(handle, report);
                        entry.addProperty("propertiesResult", result);
                        entry.add("properties", said);
                    }
                    if (status == -1) unknown++;
                }
                // A status the provider could not give is a failure of the command.
                if (unknown > 0) {
                    report.failed("scc: the provider could not give the status of " + unknown
                            + (unknown == 1 ? " file" : " files") + " (SCC_STATUS_INVALID).");
                }
                JsonObject call = new JsonObject();
                call.addProperty("call", "status");
                call.add("messages", messages);
                report.calls.add(call);
                report.root.add("statuses", list);
                return;
            }
            case "get":
                record(report, "get", JavaSCCInterface._getFiles(handle, count, files), handle);
                return;
            case "checkout":
                record(report, "checkout", JavaSCCInterface._checkout(handle, count, files, comment), handle);
                return;
            case "checkin":
                record(report, "checkin", JavaSCCInterface._checkin(handle, count, files, comment), handle);
                return;
            case "undo":
                record(report, "undo", JavaSCCInterface._uncheckout(handle, count, files), handle);
                return;
            case "add":
                record(report, "add", JavaSCCInterface._add(handle, count, files, comment), handle);
                return;
            case "remove":
                record(report, "remove", JavaSCCInterface._remove(handle, count, files, comment), handle);
                return;
            case "history":
                record(report, "history", JavaSCCInterface._history(handle, count, files), handle);
                return;
            case "run":
                record(report, "run", JavaSCCInterface._runScc(handle, count, files), handle);
                return;
            case "diff":
                for (int i = 0; i < count; i++) {
                    report.line("diff " + Text.quoted(shown.get(i)) + ":");
                    record(report, "diff", JavaSCCInterface._diff(handle, files[i]), handle).addProperty("file", files[i]);
                }
                return;
            case "properties":
                for (int i = 0; i < count; i++) {
                    report.line("properties " + Text.quoted(shown.get(i)) + ":");
                    record(report, "properties", JavaSCCInterface._properties(handle, files[i]), handle)
                            .addProperty("file", files[i]);
                }
                return;
            case "populate": {
                long result = JavaSCCInterface._populateList(handle, populateCommand, count, files);
                JsonObject call = record(report, "populate", result, handle);
                call.addProperty("populateCommand", Names.COMMANDS[populateCommand]);
                JsonArray keep = list(JavaSCCInterface._getPopulateList(handle, 1));
                JsonArray remove = list(JavaSCCInterface._getPopulateList(handle, 0));
                report.root.add("keep", keep);
                report.root.add("remove", remove);
                // The provider names what to add to the list or take out of it;
                // the files it does not mention stay.
                // Sets, so the pass stays linear in the number of files.
                Set<String> removed = new HashSet<>();
                remove.forEach(name -> removed.add(name.getAsString()));
                Set<String> listed = new LinkedHashSet<>();
                for (String file : files) {
                    if (!removed.contains(file)) listed.add(file);
                }
                keep.forEach(name -> listed.add(name.getAsString()));
                JsonArray after = new JsonArray();
                listed.forEach(after::add);
                report.root.add("list", after);
                report.line("kept or added by the provider (" + keep.size() + "):");
                keep.forEach(name -> report.line("  " + Text.quoted(name.getAsString())));
                report.line("taken out by the provider (" + remove.size() + "):");
                remove.forEach(name -> report.line("  " + Text.quoted(name.getAsString())));
                report.line("the list after the pass (" + after.size() + "):");
                after.forEach(name -> report.line("  " + Text.quoted(name.getAsString())));
                return;
            }
            default:
                throw new IllegalStateException(command);
        }
    }

    /** The command's own call: always shown; the last error (or the last result) is the command's result. */
    private static JsonObject record(Report report, String name, long result, long handle) {
        JsonObject call = report.call(name, result, ProjectCommands.drain(handle, report), true);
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
