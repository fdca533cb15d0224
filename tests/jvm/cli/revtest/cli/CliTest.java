// SPDX-License-Identifier: Apache-2.0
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
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import revtest.support.Folders;
import revtest.support.Provider;
import revtest.support.Registry;

/** scc's commands against the recording provider: output, exit status, JSON and what the provider got. */
class CliTest {
    static final String KEY = Scc.RECORDING_KEY;

    Path project;

    @BeforeEach
    void setUp() throws IOException {
        Scc.useRecording();
        project = Paths.get(System.getProperty("test.work")).resolve("project");
        Folders.deleteTree(project);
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
            // Data on stdout; the provider's errors and SCC_E_ results on stderr.
            String resultLine = name + ": " + resultName + "\n";
            assertTrue(text.out.endsWith("  info: first words\n" + (result < 0 ? "" : resultLine)), text.toString());
            assertEquals("  error: something failed\n" + (result < 0 ? resultLine : ""), text.err, text.toString());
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
        // A status the provider could not give fails the command.
        assertEquals(1, text.status, text.toString());
        assertEquals("a.c: SCC_STATUS_CONTROLLED SCC_STATUS_CHECKEDOUT SCC_STATUS_OUTBYUSER (0x1003)\n"
                + "sub/b.c: SCC_STATUS_NOTCONTROLLED (0x0)\n"
                + "gone.c: SCC_STATUS_INVALID (0xffffffff)\n", text.out);
        assertEquals("scc: the provider could not give the status of 1 file (SCC_STATUS_INVALID).\n", text.err);
        JsonObject json = scc("status", "a.c", "sub/b.c", "gone.c", "--json").json();
        assertEquals(1, json.get("exitStatus").getAsInt());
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
        Scc created = scc("open", "--create");
        assertEquals(0, created.status, created.toString());
        assertTrue(created.out.contains("open: SCC_I_PROJECTCREATED\nproject:    project\n"), created.out);
    }

    @Test
    void aFailedOpenStopsTheCommand() {
        Provider.set("result.SccOpenProject", -2);
        Provider.set("message.SccOpenProject.1", "3 no such project");
        Scc text = scc("checkout", "a.c");
        assertEquals(1, text.status, text.toString());
        assertEquals("", text.out);
        assertEquals("  error: no such project\nopen: SCC_E_UNKNOWNPROJECT\n", text.err);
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
        assertTrue(text.out.endsWith("get: SCC_OK\n"), text.out);
        assertEquals("close: SCC_E_PROJNOTOPEN\n", text.err);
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
                Arguments.of(new String[] {"--provider"}, "The option --provider needs a value."),
                Arguments.of(new String[] {"status", "a.c", "--trace", "/nonexistent/dir/t.log"},
                        "The trace file /nonexistent/dir/t.log cannot be written: No such file or directory."),
                Arguments.of(new String[] {"info", "--trace=" + System.getProperty("test.work")},
                        "The trace file " + System.getProperty("test.work") + " is a folder."),
                Arguments.of(new String[] {"help", "frobnicate"}, "There is no command \"frobnicate\"; scc --help lists them."),
                Arguments.of(new String[] {"status", "--json=yes", "a.c"}, "The option --json takes no value."),
                Arguments.of(new String[] {"status", "--create", "a.c"},
                        "--create goes with open alone (scc open --create, or scc init)."));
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
        assertEquals(List.of(), Provider.calls("SccInitialize"));
    }

    /** The environment of a run with no locale variables at all. */
    static Map<String, String> noLocale() {
        Map<String, String> environment = new HashMap<>();
        for (String name : new String[] {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"}) environment.put(name, null);
        return environment;
    }

    /** scc run by sh, so that an argument can hold bytes a Java string cannot: printf's. */
    Scc sccInShell(String script) {
        return Scc.run(project, "/bin/sh", Map.of(), "-c", script);
    }

    @Test
    void namesTheSystemCannotHandOnAreRefusedWithASentence() throws IOException {
        // Without a locale the JVM's encoding is ASCII: "café" cannot reach the provider.
        Scc ascii = Scc.run(project, System.getenv("SCC_LAUNCHER"), noLocale(), "status", "café.txt");
        assertEquals(2, ascii.status, ascii.toString());
        assertTrue(ascii.err.startsWith("scc: The file name caf") && ascii.err.endsWith("(e.g. LC_ALL=C.UTF-8) scc can hand on more names.\n")
                && ascii.err.indexOf('\n') == ascii.err.length() - 1, ascii.toString());
        assertEquals("", ascii.out);
        JsonObject json = Scc.run(project, System.getenv("SCC_LAUNCHER"), noLocale(), "status", "café.txt", "--json").json();
        assertEquals(2, json.get("exitStatus").getAsInt());
        assertTrue(json.get("error").getAsString().startsWith("The file name caf"), json.toString());

        // In C.UTF-8 the same name goes to the provider as it is.
        Provider.set("queryinfo.status", "1");
        Scc utf8 = scc("status", "café.txt");
        assertEquals(0, utf8.status, utf8.toString());
        assertEquals(List.of(file("café.txt")), Provider.only("SccQueryInfo").names("names"));

        // Bytes that are no UTF-8 would reach the provider as other bytes (U+FFFD).
        Provider.reset();
        for (String command : new String[] {"status", "checkout"}) {
            Scc invalid = sccInShell("exec \"$SCC_LAUNCHER\" " + command + " \"$(printf 'bad\\377\\376.txt')\"");
            assertEquals(2, invalid.status, invalid.toString());
            assertTrue(invalid.err.startsWith("scc: The file name bad") && invalid.err.endsWith(
                    "(UTF-8), so scc cannot hand it on unchanged.\n"), invalid.toString());
            Scc invalidJson = sccInShell("exec \"$SCC_LAUNCHER\" --json " + command + " \"$(printf 'bad\\377.txt')\"");
            assertEquals(2, invalidJson.json().get("exitStatus").getAsInt(), invalidJson.toString());
        }
        Scc folder = sccInShell("mkdir -p \"$(printf 'dir\\377')\" && exec \"$SCC_LAUNCHER\" -C \"$(printf 'dir\\377')\" open");
        assertEquals(2, folder.status, folder.toString());
        assertTrue(folder.err.startsWith("scc: The folder dir"), folder.toString());
        assertEquals(List.of(), Provider.calls("SccInitialize"));
    }

    @Test
    void runningOutOfMemoryIsASentence() {
        Provider.set("populate.keep", 3000000);
        Map<String, String> small = Map.of("SCC_JAVA_OPTIONS", "-Xcheck:jni -Xmx24m");
        String sentence = "The JVM ran out of memory (Java heap space); give it more, e.g. SCC_JAVA_OPTIONS=-Xmx2g.";
        Scc text = Scc.run(project, System.getenv("SCC_LAUNCHER"), small, "populate", "get", "a.c");
        assertEquals(2, text.status, text.toString());
        assertEquals("scc: " + sentence + "\n", text.err);
        Scc json = Scc.run(project, System.getenv("SCC_LAUNCHER"), small, "populate", "get", "a.c", "--json");
        assertEquals(2, json.status, json.toString());
        assertEquals(sentence, json.json().get("error").getAsString());
    }

    @Test
    void optionValuesJoinedAsGitAllows() {
        scc("checkout", "--message=joined words", "a.c");
        assertEquals("joined words", Provider.only("SccCheckout").text("comment"));
        Provider.reset();
        scc("add", "-mshort", "a.c");
        assertEquals("short", Provider.only("SccAdd").text("comment"));
        Provider.reset();
        scc("remove", "-m", "-m is a comment too", "a.c");
        assertEquals("-m is a comment too", Provider.only("SccRemove").text("comment"));
        Provider.set("init.name", "Named");
        JsonObject json = scc("info", "--provider=Recording", "--json").json();
        assertEquals("Recording", json.getAsJsonObject("provider").get("displayName").getAsString());
        assertEquals("Named", json.get("name").getAsString());
        assertEquals(file("sub"), scc("open", "-Csub", "--json").json().getAsJsonObject("project").get("localPath").getAsString());
    }

    @Test
    void eachFolderOptionIsRelativeToTheOneBefore() throws IOException {
        Files.createDirectories(project.resolve("sub/deeper"));
        String[][] cases = {
            {"-C", "sub", "-C", ".."}, {"-C", "sub", "--folder", "deeper"}, {"-C", "sub", "-C", project.toString()}
        };
        String[] expected = {project.toString(), file("sub/deeper"), project.toString()};
        for (int i = 0; i < cases.length; i++) {
            List<String> arguments = new ArrayList<>(List.of(cases[i]));
            arguments.add("open");
            Scc run = scc(arguments.toArray(new String[0]));
            assertEquals(0, run.status, run.toString());
            assertEquals(expected[i], Provider.calls("SccOpenProject").get(i).text("localPath"), String.join(" ", cases[i]));
        }
    }

    @Test
    void outputThatCannotBeWrittenFailsTheCommandOrEndsItQuietly() throws IOException {
        Provider.set("queryinfo.status", "1");
        Scc full = sccInShell("exec \"$SCC_LAUNCHER\" status a.c >/dev/full");
        assertEquals(2, full.status, full.toString());
        assertEquals("scc: the output could not be written: No space left on device.\n", full.err);
        // More than a pipe holds, to a reader that never reads and goes away:
        // scc ends as git does on a closed pipe, quietly with 141.
        for (int i = 0; i < 1500; i++) {
            Files.writeString(project.resolve(String.format("many-%04d-%s.c", i, "x".repeat(60))), "");
        }
        Scc closed = sccInShell("{ \"$SCC_LAUNCHER\" status 2>err.txt; echo $? >rc.txt; } | true;"
                + " cat rc.txt; cat err.txt >&2; rm -f rc.txt err.txt");
        assertEquals("141\n", closed.out, closed.toString());
        assertFalse(closed.err.contains("could not be written"), closed.err);
    }

    @Test
    void namesGitWouldQuoteAreQuotedInText() throws IOException {
        Files.writeString(project.resolve("nl\nname.txt"), "");
        Files.writeString(project.resolve("tab\tand \"quote\".txt"), "");
        Provider.set("queryinfo.status", "1,1,1,1");
        Scc text = scc("status");
        assertEquals("a.c: SCC_STATUS_CONTROLLED (0x1)\n\"nl\\nname.txt\": SCC_STATUS_CONTROLLED (0x1)\n"
                + "sub/b.c: SCC_STATUS_CONTROLLED (0x1)\n"
                + "\"tab\\tand \\\"quote\\\".txt\": SCC_STATUS_CONTROLLED (0x1)\n", text.out);
        // JSON carries the names as they are.
        List<String> files = new ArrayList<>();
        scc("status", "--json").json().getAsJsonArray("statuses")
                .forEach(e -> files.add(e.getAsJsonObject().get("file").getAsString()));
        assertTrue(files.contains(file("nl\nname.txt")), files.toString());
        Provider.reset();
        Provider.set("populate.call.1", "1 " + file("x\u0001y.c"));
        assertTrue(scc("populate", "get", "a.c").out.contains("\n  \"" + project + "/x\\001y.c\"\n"));
    }

    @Test
    void helpForEveryCommandAndAsJson() {
        Scc usage = scc("--help");
        assertEquals(0, usage.status);
        Scc help = scc("help");
        assertEquals(usage.out, help.out);
        for (String command : new String[] {"providers", "info", "doctor", "open", "init", "status", "get", "checkout",
                "checkin", "undo", "add", "remove", "diff", "history", "properties", "populate", "run", "help"}) {
            assertTrue(usage.out.contains("\n  " + command), command + " in\n" + usage.out);
            Scc own = scc(command, "--help");
            assertEquals(0, own.status, own.toString());
            assertTrue(own.out.startsWith("usage: scc " + command), own.out);
            assertEquals(own.out, scc("help", command).out);
        }
        assertTrue(usage.out.contains("--message=MSG, -mMSG"), usage.out);
        // What --version promises is what it prints.
        assertTrue(usage.out.matches("(?s).*\n  --version {2,}the version of scc, the release it belongs to\n.*"), usage.out);
        // Each command and option stands apart from its text by two spaces at
        // least, which the manual page's maker needs to keep them on lines of their own.
        for (String table : new String[] {"Commands:\n", "Options (", "Environment:\n", "Files:\n"}) {
            int start = usage.out.indexOf('\n', usage.out.indexOf(table) + table.length() - 1) + 1;
            int end = usage.out.indexOf("\n\n", start);
            for (String line : usage.out.substring(start, end < 0 ? usage.out.length() : end).split("\n")) {
                if (line.isBlank() || line.startsWith("   ")) continue;
                assertTrue(line.matches("  \\S.*?\\S {2,}\\S.*"), table + ": " + line);
            }
        }
        assertTrue(usage.out.contains("\n  checkout [-m MSG] FILE...  checks the files out\n"), usage.out);
        // What scc reads besides its command line.
        int environment = usage.out.indexOf("\nEnvironment:\n");
        int files = usage.out.indexOf("\nFiles:\n");
        assertTrue(environment > 0 && files > environment, usage.out);
        for (String variable : new String[] {"REVBRIDGE_REGISTRY", "REVBRIDGE_LIB", "JAVA", "JAVA_HOME", "SCC_JAVA_OPTIONS"}) {
            assertTrue(usage.out.substring(environment, files).contains("\n  " + variable + "  "), variable);
        }
        assertTrue(usage.out.substring(files).contains("\n  /etc/revbridge/registry.d  "), usage.out);
        // A command's own help shows the options it takes, and no others.
        Scc checkin = scc("checkin", "--help");
        assertTrue(checkin.out.contains("\n  -m, --message MSG ") && checkin.out.contains("\n  -C, --folder DIR ")
                && !checkin.out.contains("--create") && !checkin.out.contains("--version"), checkin.out);
        Scc providers = scc("providers", "--help");
        assertTrue(providers.out.contains("\n  --json ") && !providers.out.contains("--provider")
                && !providers.out.contains("--message"), providers.out);
        assertTrue(scc("open", "--help").out.contains("\n  --create "));
        assertEquals(List.of(), Provider.calls("SccInitialize"));
        JsonObject json = scc("--json", "--help").json();
        assertEquals(usage.out.strip(), json.get("usage").getAsString().strip());
        assertEquals("checkout", scc("checkout", "--help", "--json").json().get("topic").getAsString());
    }

    @Test
    void statusWithoutFilesIsTheStatusOfTheFilesUnderTheFolder() throws IOException {
        Files.createDirectories(project.resolve(".hidden"));
        Files.writeString(project.resolve(".hidden/c.c"), "int c;\n");
        Files.writeString(project.resolve(".dotfile"), "\n");
        Provider.set("queryinfo.status", "0,1,2");
        Scc text = scc("status");
        assertEquals(0, text.status, text.toString());
        assertEquals(List.of(file(".dotfile"), file("a.c"), file("sub/b.c")), Provider.only("SccQueryInfo").names("names"));
        assertEquals(".dotfile: SCC_STATUS_NOTCONTROLLED (0x0)\na.c: SCC_STATUS_CONTROLLED (0x1)\n"
                + "sub/b.c: SCC_STATUS_CHECKEDOUT (0x2)\n", text.out);
        // A name the system cannot hand on is left out, and said so.
        Provider.reset();
        Provider.set("queryinfo.status", "0,1,2");
        Scc odd = sccInShell(": > \"$(printf 'odd\\377.c')\" && exec \"$SCC_LAUNCHER\" status");
        assertEquals(0, odd.status, odd.toString());
        assertTrue(odd.err.startsWith("scc: left out odd") && odd.err.endsWith("so scc cannot hand it on unchanged.\n"), odd.toString());
        assertEquals(List.of(file(".dotfile"), file("a.c"), file("sub/b.c")), Provider.only("SccQueryInfo").names("names"));
    }

    @Test
    void noProjectIsMadeUnlessAsked() {
        // A provider that can be asked (SCC_CAP_GETPROJPATH): asked without leave
        // to make a project; when there is none, the command stops there.
        Provider.set("init.caps", "0x200");
        Provider.set("result.SccGetProjPath", -2);
        Scc refused = scc("status", "a.c");
        assertEquals(1, refused.status, refused.toString());
        assertEquals("scc: The folder " + project + " is in no project of Recording Provider (SCC_E_UNKNOWNPROJECT);"
                + " scc open --create makes one there.\n", refused.err);
        assertEquals("", refused.out);
        Provider.Call asked = Provider.only("SccGetProjPath");
        assertEquals(project.toString(), asked.text("localPath"));
        assertEquals(List.of(), Provider.calls("SccOpenProject"));
        JsonObject json = scc("open", "--json").json();
        assertEquals(1, json.get("exitStatus").getAsInt());
        assertEquals("SCC_E_UNKNOWNPROJECT", json.getAsJsonObject("lookup").get("resultName").getAsString());
        assertEquals(List.of(), Provider.calls("SccOpenProject"));
        for (String[] create : new String[][] {{"open", "--create"}, {"init"}}) {
            Provider.reset();
            Provider.set("init.caps", "0x200");
            Provider.set("result.SccGetProjPath", -2);
            Provider.set("result.SccOpenProject", 3);
            Scc made = scc(create);
            assertEquals(0, made.status, made.toString());
            assertTrue(made.out.contains("open: SCC_I_PROJECTCREATED\n"), made.out);
            assertEquals(List.of(), Provider.calls("SccGetProjPath"));
        }
        // Where the project is there, the command runs as before.
        Provider.reset();
        Provider.set("init.caps", "0x200");
        Provider.set("queryinfo.status", "1");
        assertEquals(0, scc("status", "a.c").status);
        assertEquals(1, Provider.calls("SccQueryInfo").size());

        // One that cannot be asked, and makes a project on open: the command is not run.
        Provider.reset();
        Provider.set("result.SccOpenProject", 3);
        Scc made = scc("checkout", "a.c");
        assertEquals(1, made.status, made.toString());
        assertEquals("scc: Recording Provider made a new project in " + project + ", which scc did not ask for"
                + " (this provider cannot be asked first); the command was not run.\n", made.err);
        assertEquals(List.of(), Provider.calls("SccCheckout"));
        assertEquals(1, scc("open").status);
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
    void infoAndDoctorOutliveAProviderThatCrashes() {
        String crash = "Starting the provider crashed it: signal 11 (Segmentation fault) in SccInitialize";
        for (String fault : new String[] {"crash", "exit 3"}) {
            Provider.reset();
            Provider.set("fault.SccInitialize", fault);
            String found = fault.equals("crash") ? crash : "Starting the provider ended its process: exit code 3 in SccInitialize";
            Scc doctor = scc("doctor");
            assertEquals(1, doctor.status, doctor.toString());
            assertTrue(doctor.out.contains(found + ".\n") && doctor.out.contains("problem found."), doctor.out);
            JsonObject json = scc("--json", "doctor").json();
            assertFalse(json.get("sound").getAsBoolean());
            Scc info = scc("info");
            assertEquals(2, info.status, info.toString());
            assertEquals("scc: revdoctor, which starts the provider in a process of its own, found: " + found
                    + "; so scc did not start it (scc doctor shows the whole report).\n", info.err);
            assertEquals("", info.out);
            Scc infoJson = scc("info", "--provider", "Recording", "--json");
            assertEquals(2, infoJson.status, infoJson.toString());
            assertTrue(infoJson.json().get("error").getAsString().contains(found), infoJson.out);
        }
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

        // The launcher named by a path with "." and ".." steps, a doubled
        // slash, or relative to the current folder: the same folder.
        String[] spellings = {bin + "/./scc", bin + "/../" + bin.getFileName() + "/scc", bin + "//scc",
                project.relativize(bin.resolve("scc")).toString()};
        for (String spelling : spellings) {
            Scc run = Scc.run(project, spelling, Map.of(), "providers", "--json");
            assertEquals(0, run.status, spelling + ": " + run);
            assertEquals(Provider.library(Provider.RECORDING),
                    run.json().getAsJsonArray("providers").get(0).getAsJsonObject().get("library").getAsString(),
                    spelling);
        }
    }

    @Test
    void theLauncherFindsJavaAsUsersHaveItOrSaysItFoundNone() throws IOException {
        String launcher = System.getenv("SCC_LAUNCHER");
        // A PATH with the tools the launcher uses and no java.
        Path tools = project.resolve("no-java-path");
        Files.createDirectories(tools);
        for (String tool : new String[] {"dirname", "readlink"}) {
            Files.createSymbolicLink(tools.resolve(tool), Paths.get("/usr/bin", tool));
        }
        Map<String, String> noJava = new HashMap<>();
        noJava.put("PATH", tools.toString());
        noJava.put("JAVA", null);
        noJava.put("JAVA_HOME", null);
        Scc none = Scc.run(project, launcher, noJava, "providers");
        assertEquals(2, none.status, none.toString());
        assertEquals("scc: no Java runtime was found (not as java on the PATH); install one (17 or later),"
                + " or name it with JAVA_HOME or JAVA.\n", none.err);
        noJava.put("JAVA_HOME", "/nonexistent/jdk");
        Scc stale = Scc.run(project, launcher, noJava, "providers");
        assertEquals(2, stale.status, stale.toString());
        assertTrue(stale.err.startsWith("scc: no Java runtime was found (not in JAVA_HOME=/nonexistent/jdk, "), stale.err);
        noJava.put("JAVA", "/nonexistent/java");
        Scc wrong = Scc.run(project, launcher, noJava, "providers");
        assertEquals(2, wrong.status, wrong.toString());
        assertEquals("scc: JAVA names /nonexistent/java, which is not a program that can be run; set JAVA to the"
                + " java program of a Java runtime (17 or later), or unset it.\n", wrong.err);
        // JAVA_HOME alone, with no java on the PATH.
        if (System.getenv("JVM_LD_PRELOAD") == null) {
            noJava.put("JAVA", null);
            noJava.put("JAVA_HOME", System.getProperty("java.home"));
            Scc home = Scc.run(project, launcher, noJava, "providers");
            assertEquals(0, home.status, home.toString());
            assertTrue(home.out.startsWith("Recording  (default)\n"), home.out);
        }
    }
}
