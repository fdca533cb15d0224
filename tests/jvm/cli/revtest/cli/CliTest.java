package revtest.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.google.gson.JsonArray;
import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import revtest.support.Provider;
import revtest.support.Registry;

/** scc's commands against the recording provider: output, exit status, JSON and what the provider got. */
class CliTest {
    static final String KEY = "Software\\RevbridgeTests\\Recording";

    Path project;

    @BeforeEach
    void setUp() throws IOException {
        Provider.reset();
        Registry.clear();
        Registry.install("recording.reg", "Recording", KEY, Provider.library(Provider.RECORDING));
        Registry.setDefault("default.reg", KEY);
        project = Paths.get(System.getProperty("test.work")).resolve("project");
        if (Files.exists(project)) {
            try (Stream<Path> files = Files.walk(project)) {
                files.sorted((a, b) -> b.compareTo(a)).forEach(p -> p.toFile().delete());
            }
        }
        Files.createDirectories(project.resolve("sub"));
        Files.writeString(project.resolve("a.c"), "int a;\n");
        Files.writeString(project.resolve("sub/b.c"), "int b;\n");
    }

    Scc scc(String... arguments) {
        return Scc.run(project, arguments);
    }

    static List<String> names(JsonArray array) {
        List<String> names = new ArrayList<>();
        for (JsonElement element : array) names.add(element.getAsString());
        return names;
    }

    static List<String> calls(JsonObject json) {
        List<String> calls = new ArrayList<>();
        for (JsonElement call : json.getAsJsonArray("calls")) calls.add(call.getAsJsonObject().get("call").getAsString());
        return calls;
    }

    String file(String name) {
        return project.resolve(name).toString();
    }

    @Test
    void versionIsTheProjectsVersion() {
        String release = System.getProperty("test.version");
        Scc text = scc("--version");
        assertEquals(0, text.status, text.err);
        assertEquals("scc " + release, text.out.strip());
        assertEquals(release, scc("--version", "--json").json().get("version").getAsString());
    }

    @Test
    void providersListsNamesKeysLibrariesAndTheDefault() {
        Registry.install("minimal.reg", "Minimal", "Software\\RevbridgeTests\\Minimal", Provider.library(Provider.MINIMAL));
        Scc text = scc("providers");
        assertEquals(0, text.status, text.toString());
        assertTrue(text.out.contains("Recording  (default)\n  key:     " + KEY + "\n  library: "
                + Provider.library(Provider.RECORDING) + "\n"), text.out);
        assertTrue(text.out.contains("Minimal\n  key:     Software\\RevbridgeTests\\Minimal\n"), text.out);

        JsonObject json = scc("providers", "--json").json();
        assertEquals(KEY, json.get("defaultKey").getAsString());
        JsonArray providers = json.getAsJsonArray("providers");
        assertEquals(2, providers.size());
        for (JsonElement element : providers) {
            JsonObject provider = element.getAsJsonObject();
            boolean recording = provider.get("name").getAsString().equals("Recording");
            assertEquals(recording, provider.get("default").getAsBoolean());
            assertEquals(Provider.library(recording ? Provider.RECORDING : Provider.MINIMAL),
                    provider.get("library").getAsString());
            assertEquals(recording ? KEY : "Software\\RevbridgeTests\\Minimal", provider.get("key").getAsString());
        }
        assertTrue(json.get("ok").getAsBoolean());
    }

    @Test
    void providersSaysWhenThereAreNone() {
        Registry.clear();
        Scc text = scc("providers");
        assertEquals(0, text.status, text.toString());
        assertEquals("No source-control provider is registered.\n", text.out);
        assertEquals(0, scc("providers", "--json").json().getAsJsonArray("providers").size());
    }

    @Test
    void infoReportsNameVersionCapabilitiesAndLimits() {
        Provider.set("init.name", "Recorder X");
        Provider.set("init.caps", "0x8085");
        Provider.set("init.auxLabel", "Depot");
        Provider.set("result.SccGetVersion", "0x00010002");
        Scc text = scc("info", "--provider", "Recording");
        assertEquals(0, text.status, text.toString());
        assertTrue(text.out.contains("name:         Recorder X\nversion:      1.2\ncapabilities: 0x00008085\n"
                + "  SCC_CAP_REMOVE\n  SCC_CAP_DIFF\n  SCC_CAP_QUERYINFO\n  SCC_CAP_TEXTOUT\n"), text.out);
        assertTrue(text.out.contains("comment limits: 1024 (check-out), 2048 (others)\naux label:    Depot\n"), text.out);

        JsonObject json = scc("info", "--json").json();
        assertEquals("Recorder X", json.get("name").getAsString());
        assertEquals(1, json.getAsJsonObject("version").get("major").getAsInt());
        assertEquals(2, json.getAsJsonObject("version").get("minor").getAsInt());
        assertEquals(0x8085, json.getAsJsonObject("capabilities").get("value").getAsLong());
        assertEquals(List.of("SCC_CAP_REMOVE", "SCC_CAP_DIFF", "SCC_CAP_QUERYINFO", "SCC_CAP_TEXTOUT"),
                names(json.getAsJsonObject("capabilities").getAsJsonArray("names")));
        assertEquals(1024, json.get("checkoutCommentLength").getAsInt());
        assertEquals(2048, json.get("commentLength").getAsInt());
        assertEquals("Depot", json.get("auxPathLabel").getAsString());
        assertEquals(0, json.get("exitStatus").getAsInt());
    }

    /** command line, entry point, the comment it hands over (null: none), the files it names. */
    static Stream<Arguments> fileCommands() {
        return Stream.of(
                Arguments.of(new String[] {"get", "a.c", "sub/b.c"}, "SccGet", null),
                Arguments.of(new String[] {"checkout", "-m", "fixing it", "a.c", "sub/b.c"}, "SccCheckout", "fixing it"),
                Arguments.of(new String[] {"checkout", "a.c", "sub/b.c"}, "SccCheckout", ""),
                Arguments.of(new String[] {"checkin", "a.c", "sub/b.c", "-m", "fixed"}, "SccCheckin", "fixed"),
                Arguments.of(new String[] {"undo", "a.c", "sub/b.c"}, "SccUncheckout", null),
                Arguments.of(new String[] {"add", "-m", "new", "a.c", "sub/b.c"}, "SccAdd", "new"),
                Arguments.of(new String[] {"remove", "--message", "gone", "a.c", "sub/b.c"}, "SccRemove", "gone"),
                Arguments.of(new String[] {"history", "a.c", "sub/b.c"}, "SccHistory", null),
                Arguments.of(new String[] {"run", "a.c", "sub/b.c"}, "SccRunScc", null),
                Arguments.of(new String[] {"diff", "a.c"}, "SccDiff", null),
                Arguments.of(new String[] {"properties", "a.c"}, "SccProperties", null));
    }

    @ParameterizedTest
    @MethodSource("fileCommands")
    void fileCommandsShowMessagesAndResultAndSetTheExitStatus(String[] command, String entry, String comment) {
        String name = command[0];
        boolean single = entry.equals("SccDiff") || entry.equals("SccProperties");
        for (long result : new long[] {0, -4, 4}) {
            Provider.reset();
            Provider.set("message." + entry + ".1", "1 first words");
            Provider.set("message." + entry + ".2", "3 something failed");
            Provider.set("result." + entry, result);
            String resultName = result == 0 ? "SCC_OK" : result < 0 ? "SCC_E_NOTCHECKEDOUT" : "SCC_I_FILENOTAFFECTED";
            Scc text = scc(command);
            assertEquals(result < 0 ? 1 : 0, text.status, text.toString());
            assertTrue(text.out.endsWith("  info: first words\n  error: something failed\n" + name + ": " + resultName + "\n"),
                    text.toString());
            Provider.Call call = Provider.only(entry);
            if (single) {
                assertEquals(file("a.c"), call.text("name"));
            } else {
                assertEquals(List.of(file("a.c"), file("sub/b.c")), call.names("names"));
            }
            if (comment != null) assertEquals(comment, call.text("comment"));

            JsonObject json = scc(withJson(command)).json();
            assertEquals(name, json.get("command").getAsString());
            assertEquals(result, json.get("result").getAsLong());
            assertEquals(resultName, json.get("resultName").getAsString());
            assertEquals(result >= 0, json.get("ok").getAsBoolean());
            assertEquals(result < 0 ? 1 : 0, json.get("exitStatus").getAsInt());
            assertEquals(List.of("open", name, "close"), calls(json));
            JsonObject main = json.getAsJsonArray("calls").get(1).getAsJsonObject();
            JsonArray messages = main.getAsJsonArray("messages");
            assertEquals(2, messages.size());
            JsonObject first = messages.get(0).getAsJsonObject();
            assertEquals(1, first.get("type").getAsInt());
            assertEquals("SCC_MSG_INFO", first.get("typeName").getAsString());
            assertEquals("first words", first.get("text").getAsString());
            assertEquals("SCC_MSG_ERROR", messages.get(1).getAsJsonObject().get("typeName").getAsString());
            assertEquals(single ? List.of(file("a.c")) : List.of(file("a.c"), file("sub/b.c")),
                    names(json.getAsJsonArray("files")));
            // No --provider: the default one, which the registry names by its key alone.
            assertTrue(json.getAsJsonObject("provider").get("key").isJsonNull());
            assertEquals("Recording Provider", json.getAsJsonObject("provider").get("name").getAsString());
        }
    }

    static String[] withJson(String[] command) {
        String[] out = new String[command.length + 1];
        System.arraycopy(command, 0, out, 0, command.length);
        out[command.length] = "--json";
        return out;
    }

    @Test
    void diffOfSeveralFilesKeepsTheFirstError() {
        Provider.set("result.SccDiff", -28);
        JsonObject json = scc("diff", "a.c", "sub/b.c", "--json").json();
        assertEquals(List.of("open", "diff", "diff", "close"), calls(json));
        assertEquals("SCC_E_FILENOTEXIST", json.get("resultName").getAsString());
        assertEquals(2, Provider.calls("SccDiff").size());
        assertEquals(file("sub/b.c"), json.getAsJsonArray("calls").get(2).getAsJsonObject().get("file").getAsString());
    }

    @Test
    void statusNamesTheBitsOfEachFile() {
        Provider.set("queryinfo.status", "0x1003,0,-1");
        Scc text = scc("status", "a.c", "sub/b.c", "gone.c");
        assertEquals(0, text.status, text.toString());
        assertEquals("a.c: SCC_STATUS_CONTROLLED SCC_STATUS_CHECKEDOUT SCC_STATUS_OUTBYUSER (0x1003)\n"
                + "sub/b.c: SCC_STATUS_NOTCONTROLLED (0x0)\n"
                + "gone.c: SCC_STATUS_INVALID (0xffffffff)\n", text.out);
        JsonObject json = scc("status", "a.c", "sub/b.c", "gone.c", "--json").json();
        JsonArray statuses = json.getAsJsonArray("statuses");
        assertEquals(3, statuses.size());
        JsonObject first = statuses.get(0).getAsJsonObject();
        assertEquals(file("a.c"), first.get("file").getAsString());
        assertEquals(0x1003, first.get("status").getAsInt());
        assertEquals(List.of("SCC_STATUS_CONTROLLED", "SCC_STATUS_CHECKEDOUT", "SCC_STATUS_OUTBYUSER"),
                names(first.getAsJsonArray("names")));
        assertEquals(List.of("SCC_STATUS_INVALID"), names(statuses.get(2).getAsJsonObject().getAsJsonArray("names")));
        assertEquals(List.of("open", "status", "close"), calls(json));
    }

    @Test
    void populateListsWhatToKeepAndWhatToRemove() {
        Provider.set("populate.keep", 2);
        Provider.set("populate.remove", 1);
        Provider.set("populate.call.1", "0 " + file("sub/b.c"));
        Scc text = scc("populate", "checkout", "a.c", "sub/b.c");
        assertEquals(0, text.status, text.toString());
        assertTrue(text.out.endsWith("populate: SCC_OK\nkept or added by the provider (2):\n  keep-1\n  keep-2\n"
                + "taken out by the provider (2):\n  remove-1\n  " + file("sub/b.c") + "\n"
                + "the list after the pass (3):\n  " + file("a.c") + "\n  keep-1\n  keep-2\n"), text.out);
        Provider.Call call = Provider.only("SccPopulateList");
        assertEquals(1, call.number("command"));
        assertEquals(List.of(file("a.c"), file("sub/b.c")), call.names("names"));

        JsonObject json = scc("populate", "7", "a.c", "--json").json();
        assertEquals(List.of("keep-1", "keep-2"), names(json.getAsJsonArray("keep")));
        assertEquals(List.of("remove-1", file("sub/b.c")), names(json.getAsJsonArray("remove")));
        assertEquals(List.of(file("a.c"), "keep-1", "keep-2"), names(json.getAsJsonArray("list")));
        assertEquals("history", json.getAsJsonArray("calls").get(1).getAsJsonObject().get("populateCommand").getAsString());
    }

    @Test
    void openShowsTheIdentityTheProviderLeft() {
        Provider.set("open.projectName", "$/depot/project");
        Scc text = scc("open", "--user", "alice", "--aux", "server:1");
        assertEquals(0, text.status, text.toString());
        assertTrue(text.out.contains("open: SCC_OK\nproject:    $/depot/project\nuser:       alice\n"
                + "local path: " + project + "\naux path:   server:1\n"), text.out);
        Provider.Call call = Provider.calls("SccOpenProject").get(0);
        assertEquals("alice", call.text("user"));
        assertEquals("project", call.text("projectName"));
        assertEquals(project.toString(), call.text("localPath"));
        assertEquals("server:1", call.text("auxProjPath"));

        JsonObject json = scc("open", "--project", "named", "--json").json();
        JsonObject identity = json.getAsJsonObject("project");
        assertEquals("$/depot/project", identity.get("projectName").getAsString());
        assertEquals(project.toString(), identity.get("localPath").getAsString());
        assertEquals("named", Provider.calls("SccOpenProject").get(1).text("projectName"));
        assertEquals("Recording Provider", json.getAsJsonObject("provider").get("name").getAsString());

        // A warning is no failure; the identity stays as it was handed over.
        Provider.set("result.SccOpenProject", 3);
        Scc created = scc("open");
        assertEquals(0, created.status, created.toString());
        assertTrue(created.out.contains("open: SCC_I_PROJECTCREATED\nproject:    project\n"), created.out);
    }

    @Test
    void aFailedOpenStopsTheCommand() {
        Provider.set("result.SccOpenProject", -2);
        Provider.set("message.SccOpenProject.1", "3 no such project");
        Scc text = scc("checkout", "a.c");
        assertEquals(1, text.status, text.toString());
        assertEquals("  error: no such project\nopen: SCC_E_UNKNOWNPROJECT\n", text.out);
        assertEquals(List.of(), Provider.calls("SccCheckout"));
        assertEquals(1, Provider.calls("SccUninitialize").size());
        JsonObject json = scc("checkout", "a.c", "--json").json();
        assertEquals(List.of("open"), calls(json));
        assertFalse(json.get("ok").getAsBoolean());
    }

    @Test
    void aFailedCloseFailsTheCommand() {
        Provider.set("result.SccCloseProject", -25);
        Scc text = scc("get", "a.c");
        assertEquals(1, text.status, text.toString());
        assertTrue(text.out.endsWith("get: SCC_OK\nclose: SCC_E_PROJNOTOPEN\n"), text.out);
    }

    /** arguments, the sentence scc writes; each set up after the registry of setUp. */
    static Stream<Arguments> errors() {
        return Stream.of(
                Arguments.of(new String[] {"info", "--provider", "Nope"},
                        "There is no provider \"Nope\"; scc providers lists the registered ones."),
                Arguments.of(new String[] {"add", "missing.c"},
                        "The file missing.c does not exist (looked for "),
                Arguments.of(new String[] {"checkin", "a.c"}, "checkin needs a comment: -m MESSAGE."),
                Arguments.of(new String[] {"checkin", "-m", "", "a.c"}, "checkin needs a comment: -m MESSAGE."),
                Arguments.of(new String[] {"checkin", "-m", "  ", "a.c"}, "checkin needs a comment: -m MESSAGE."),
                Arguments.of(new String[] {"frobnicate"}, "There is no command \"frobnicate\"; scc --help lists them."),
                Arguments.of(new String[] {"get"}, "get needs at least one file."),
                Arguments.of(new String[] {"status", "--level", "9", "a.c"},
                        "The trace level must be a number from 0 to 4, not \"9\"."),
                Arguments.of(new String[] {"populate", "sideways", "a.c"}, "\"sideways\" is not a command; populate takes one of"),
                Arguments.of(new String[] {"open", "--bogus"}, "There is no option --bogus; scc --help lists them."),
                Arguments.of(new String[] {"open", "-C", "no/such/folder"}, "The project folder "),
                Arguments.of(new String[] {"--provider"}, "The option --provider needs a value."));
    }

    @ParameterizedTest
    @MethodSource("errors")
    void errorsAreSentences(String[] arguments, String sentence) {
        Scc text = scc(arguments);
        assertEquals(2, text.status, text.toString());
        assertTrue(text.err.startsWith("scc: " + sentence), text.toString());
        assertEquals("", text.out);
        assertFalse(text.err.contains("Exception") || text.err.contains("\tat "), text.err);
        String[] jsonArguments = new String[arguments.length + 1];
        jsonArguments[0] = "--json";
        System.arraycopy(arguments, 0, jsonArguments, 1, arguments.length);
        JsonObject json = scc(jsonArguments).json();
        assertTrue(json.get("error").getAsString().startsWith(sentence), json.toString());
        assertFalse(json.get("ok").getAsBoolean());
        assertEquals(2, json.get("exitStatus").getAsInt());
        assertEquals(List.of(), Provider.calls("SccOpenProject"));
    }

    @Test
    void aProviderThatWillNotStartOrIsMissingIsASentence() {
        Provider.set("result.SccInitialize", -1);
        Scc failing = scc("open");
        assertEquals(2, failing.status, failing.toString());
        assertEquals("scc: The default provider could not be started; name one with --provider, or see why with scc doctor.\n",
                failing.err);
        Scc named = scc("open", "--provider", "Recording");
        assertEquals("scc: The provider Recording could not be started; scc doctor --provider \"" + KEY
                + "\" shows why.\n", named.err);
        Registry.clear();
        Scc none = scc("status", "a.c");
        assertEquals(2, none.status, none.toString());
        assertEquals("scc: No source-control provider is registered; scc doctor shows what the registry holds.\n", none.err);
    }

    @Test
    void traceWritesTheBridgeLogAtTheLevelAsked() throws IOException {
        Path trace = project.resolve("trace.log");
        assertEquals(0, scc("checkout", "a.c", "--trace", "trace.log").status);
        String full = Files.readString(trace);
        assertTrue(full.contains("-->checking out") && full.contains("On Files:"), full);
        Files.delete(trace);
        assertEquals(0, scc("checkout", "a.c", "--trace", trace.toString(), "--level", "1").status);
        String brief = Files.readString(trace);
        assertTrue(brief.contains("-->checking out") && !brief.contains("On Files:"), brief);
        assertEquals(trace.toString(), scc("get", "a.c", "--trace", "trace.log", "--json").json().get("traceFile").getAsString());
    }

    @Test
    void doctorIsRevdoctor() {
        Scc sound = scc("doctor");
        assertEquals(0, sound.status, sound.toString());
        assertTrue(sound.out.contains("Sound: no problem found."), sound.out);
        Registry.write("broken.reg", "[" + Registry.INSTALLED + "]\r\n\"Ghost\"=\"Software\\\\RevbridgeTests\\\\Ghost\"\r\n");
        Scc broken = scc("doctor", "--json");
        assertEquals(1, broken.status, broken.toString());
        JsonObject json = broken.json();
        assertFalse(json.get("sound").getAsBoolean());
        boolean found = false;
        for (JsonElement element : json.getAsJsonArray("providers")) {
            JsonObject provider = element.getAsJsonObject();
            if (!provider.get("name").getAsString().equals("Ghost")) continue;
            for (JsonElement finding : provider.getAsJsonArray("findings")) {
                found |= finding.getAsJsonObject().get("code").getAsString().equals("key-missing");
            }
        }
        assertTrue(found, json.toString());
        Scc one = scc("doctor", "--provider", "Recording", "--json");
        assertEquals(0, one.status, one.toString());
        assertEquals(1, one.json().getAsJsonArray("providers").size());
    }

    @Test
    void theLauncherFindsTheLibrariesBesideItselfOrInRevbridgeLib() throws IOException {
        Path links = project.resolve("links");
        Files.createDirectories(links);
        Path link = Files.createSymbolicLink(links.resolve("scc"), Paths.get(System.getenv("SCC_LAUNCHER")));
        Scc linked = Scc.run(project, link.toString(), Map.of(), "providers", "--json");
        assertEquals(0, linked.status, linked.toString());
        assertEquals(Provider.library(Provider.RECORDING),
                linked.json().getAsJsonArray("providers").get(0).getAsJsonObject().get("library").getAsString());

        Path empty = project.resolve("no-libraries");
        Files.createDirectories(empty);
        Scc missing = Scc.run(project, System.getenv("SCC_LAUNCHER"), Map.of("REVBRIDGE_LIB", empty.toString()),
                "providers");
        assertEquals(2, missing.status, missing.toString());
        assertTrue(missing.err.startsWith("scc: The bridge library revbridge could not be loaded from " + empty + ": "),
                missing.err);
        assertTrue(missing.err.endsWith(" Set REVBRIDGE_LIB to the folder that holds it.\n"), missing.err);

        Path bin = Paths.get(System.getenv("SCC_LAUNCHER")).getParent();
        Scc named = Scc.run(project, System.getenv("SCC_LAUNCHER"), Map.of("REVBRIDGE_LIB", bin.toString()), "providers");
        assertEquals(0, named.status, named.toString());
    }
}
