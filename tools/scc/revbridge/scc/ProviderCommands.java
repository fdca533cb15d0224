// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.io.File;
import java.util.ArrayList;
import java.util.List;
import revbridge.Project;

/** The commands about providers rather than projects: providers, info and doctor. */
final class ProviderCommands {
    private ProviderCommands() {}

    static int providers(Report report) throws Failure {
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

    static String text(JsonObject object, String field) {
        JsonElement value = object != null ? object.get(field) : null;
        return value != null && !value.isJsonNull() ? value.getAsString() : null;
    }

    static int info(Options options, Report report) throws Failure {
        Chosen chosen = Chosen.choose(options.provider);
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
        long handle = chosen.start(options, report);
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

    static int doctor(Options options) throws Failure {
        List<String> arguments = new ArrayList<>();
        if (options.json) arguments.add("--json");
        if (options.provider != null) {
            arguments.add("--provider");
            arguments.add(options.provider);
        }
        // revdoctor prints its own report, JSON included.
        return Doctor.runAttached(arguments);
    }

}
