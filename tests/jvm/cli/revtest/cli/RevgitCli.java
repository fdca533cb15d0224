// SPDX-License-Identifier: Apache-2.0
package revtest.cli;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.google.gson.JsonElement;
import com.google.gson.JsonObject;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Folders;
import revtest.support.Registry;

/** scc against revgit, the git provider, on a real repository made afresh for each test. */
class RevgitCli {
    static final Map<String, String> IDENTITY = Map.of(
            "GIT_AUTHOR_NAME", "Test Author", "GIT_AUTHOR_EMAIL", "author@example.invalid",
            "GIT_COMMITTER_NAME", "Test Author", "GIT_COMMITTER_EMAIL", "author@example.invalid");

    Path repository;

    @BeforeEach
    void setUp() throws IOException {
        Registry.clear();
        Registry.install("git.reg", "Git", "Software\\RevbridgeTests\\Git", System.getenv("REVGIT_LIBRARY"));
        Registry.setDefault("default.reg", "Software\\RevbridgeTests\\Git");
        repository = Paths.get(System.getProperty("test.work")).resolve("repository");
        Folders.deleteTree(repository);
        Files.createDirectories(repository);
        git("init", "-q");
        Files.writeString(repository.resolve("README"), "Hello\n");
        git("add", "README");
        git("commit", "-q", "-m", "The first commit");
    }

    String git(String... arguments) {
        List<String> command = new ArrayList<>(List.of("git", "-C", repository.toString()));
        command.addAll(Arrays.asList(arguments));
        try {
            ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
            builder.environment().putAll(IDENTITY);
            Process process = builder.start();
            String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertEquals(0, process.waitFor(), "git " + String.join(" ", arguments) + ":\n" + out);
            return out;
        } catch (IOException e) {
            throw new AssertionError(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }

    Scc scc(String... arguments) {
        return Scc.run(repository, System.getenv("SCC_LAUNCHER"), IDENTITY, arguments);
    }

    static List<String> texts(JsonObject json, int call) {
        List<String> texts = new ArrayList<>();
        for (JsonElement message : json.getAsJsonArray("calls").get(call).getAsJsonObject().getAsJsonArray("messages")) {
            texts.add(message.getAsJsonObject().get("text").getAsString());
        }
        return texts;
    }

    List<String> statusNames(String file) {
        JsonObject json = scc("status", file, "--json").json();
        List<String> names = new ArrayList<>();
        for (JsonElement name : json.getAsJsonArray("statuses").get(0).getAsJsonObject().getAsJsonArray("names")) {
            names.add(name.getAsString());
        }
        return names;
    }

    @Test
    void aFileAddedCheckedOutEditedAndCheckedIn() throws IOException {
        Files.writeString(repository.resolve("hello.c"), "int main(void) { return 0; }\n");
        assertEquals(List.of("SCC_STATUS_NOTCONTROLLED"), statusNames("hello.c"));
        Scc add = scc("add", "-m", "A program", "hello.c");
        assertEquals(0, add.status, add.toString());
        assertTrue(add.out.endsWith("add: SCC_OK\n"), add.out);
        assertEquals("A program\n", git("log", "-1", "--format=%s"));
        assertTrue(statusNames("hello.c").contains("SCC_STATUS_CONTROLLED"));

        Scc again = scc("add", "hello.c");
        assertEquals(1, again.status, again.toString());
        assertTrue(again.err.endsWith("add: SCC_E_FILEALREADYEXISTS\n"), again.toString());

        assertEquals(0, scc("checkout", "README").status);
        Files.writeString(repository.resolve("README"), "Hello\nHello, world\n");
        List<String> edited = statusNames("README");
        assertTrue(edited.contains("SCC_STATUS_CHECKEDOUT") && edited.contains("SCC_STATUS_MODIFIED"), edited.toString());
        // -v: the provider's properties of a checked-out file, none of one that is not.
        Scc verbose = scc("status", "-v", "README", "hello.c");
        assertEquals(0, verbose.status, verbose.toString());
        assertTrue(verbose.out.contains("  info: File: README"), verbose.toString());
        assertFalse(verbose.out.contains("File: hello.c"), verbose.toString());
        assertEquals(2, scc("checkout", "-v", "README").status, "-v goes with status alone");

        JsonObject diff = scc("diff", "README", "--json").json();
        assertEquals("SCC_I_FILEDIFFERS", diff.get("resultName").getAsString());
        assertEquals(0, diff.get("exitStatus").getAsInt());
        assertTrue(texts(diff, 1).contains("+Hello, world"), texts(diff, 1).toString());

        JsonObject populate = scc("populate", "checkin", "README", "hello.c", "--json").json();
        List<String> list = new ArrayList<>();
        populate.getAsJsonArray("list").forEach(name -> list.add(name.getAsString()));
        assertTrue(list.contains(repository.resolve("README").toString()), populate.toString());

        Scc checkin = scc("checkin", "-m", "A second line", "README");
        assertEquals(0, checkin.status, checkin.toString());
        assertEquals("A second line\n", git("log", "-1", "--format=%s"));
        Scc nothing = scc("checkin", "-m", "Nothing", "README");
        assertEquals(1, nothing.status, nothing.toString());
        assertTrue(nothing.err.endsWith("checkin: SCC_E_NOTCHECKEDOUT\n"), nothing.toString());

        JsonObject history = scc("history", "README", "--json").json();
        String log = String.join("\n", texts(history, 1));
        assertTrue(log.contains("A second line") && log.contains("The first commit"), log);
    }

    @Test
    void undoRestoresTheFileAndRemoveTakesItOut() throws IOException {
        assertEquals(0, scc("checkout", "README").status);
        Files.writeString(repository.resolve("README"), "scribbled\n");
        Scc undo = scc("undo", "README");
        assertEquals(0, undo.status, undo.toString());
        assertEquals("Hello\n", Files.readString(repository.resolve("README")));
        Scc notOut = scc("undo", "README");
        assertEquals(1, notOut.status, notOut.toString());
        assertTrue(notOut.err.endsWith("undo: SCC_E_NOTCHECKEDOUT\n"), notOut.toString());

        Scc remove = scc("remove", "-m", "No more README", "README");
        assertEquals(0, remove.status, remove.toString());
        assertEquals("", git("ls-files", "README"));
    }

    @Test
    void filesGitDoesNotKnowAreErrors() throws IOException {
        Files.writeString(repository.resolve("stray.txt"), "stray\n");
        Scc checkout = scc("checkout", "stray.txt");
        assertEquals(1, checkout.status, checkout.toString());
        assertTrue(checkout.err.endsWith("checkout: SCC_E_FILENOTCONTROLLED\n"), checkout.toString());
        Scc history = scc("history", "stray.txt", "--json");
        assertEquals(1, history.status, history.toString());
        assertEquals("SCC_E_FILENOTCONTROLLED", history.json().get("resultName").getAsString());
    }

    @Test
    void infoAndDoctorReportTheProvider() {
        JsonObject info = scc("info", "--json").json();
        assertEquals(0, info.get("exitStatus").getAsInt(), info.toString());
        List<String> capabilities = new ArrayList<>();
        info.getAsJsonObject("capabilities").getAsJsonArray("names").forEach(n -> capabilities.add(n.getAsString()));
        assertTrue(capabilities.contains("SCC_CAP_QUERYINFO") && capabilities.contains("SCC_CAP_DIFF"), capabilities.toString());
        assertEquals(info.get("name").getAsString(),
                scc("doctor", "--json").json().getAsJsonArray("providers").get(0).getAsJsonObject()
                        .getAsJsonObject("initialize").get("name").getAsString());
        assertEquals(0, scc("doctor").status);
    }

    @Test
    void infoGivesTheProjectsUpstreamAndSync() throws IOException {
        JsonObject alone = scc("info", "--json").json();
        assertEquals(0, alone.get("exitStatus").getAsInt(), alone.toString());
        assertTrue(alone.getAsJsonObject("project").toString().contains("Sync: off"), alone.toString());
        Path team = repository.resolveSibling("team.git");
        Folders.deleteTree(team);
        git("init", "-q", "--bare", team.toString());
        git("remote", "add", "origin", team.toString());
        git("push", "-q", "-u", "origin", "HEAD");
        Scc info = scc("info");
        assertEquals(0, info.status, info.toString());
        assertTrue(info.out.contains("project:      " + repository), info.out);
        assertTrue(info.out.contains("Sync: on with origin/"), info.out);
        assertTrue(info.out.contains("0 ahead, 0 behind"), info.out);
        // Outside any project: the provider's facts alone.
        Scc outside = Scc.run(repository.getRoot(), System.getenv("SCC_LAUNCHER"), IDENTITY, "info");
        assertEquals(0, outside.status, outside.toString());
        assertTrue(!outside.out.contains("project:"), outside.out);
    }

    @Test
    void noRepositoryIsMadeUnlessAsked() throws IOException {
        Path work = Paths.get(System.getProperty("test.work"));
        Path plain = work.resolve("plain");
        Folders.deleteTree(plain);
        Folders.deleteTree(work.resolve(".git"));
        Files.createDirectories(plain);
        Files.writeString(plain.resolve("a.txt"), "a\n");
        // git looks no further up than the scratch folder (the build tree is in a work tree).
        Map<String, String> environment = new HashMap<>(IDENTITY);
        environment.put("GIT_CEILING_DIRECTORIES", work.getParent().toString());
        String launcher = System.getenv("SCC_LAUNCHER");
        for (String[] command : new String[][] {{"status", "a.txt"}, {"status"}, {"checkout", "a.txt"}, {"open"}}) {
            Scc refused = Scc.run(plain, launcher, environment, command);
            assertEquals(1, refused.status, refused.toString());
            assertEquals("scc: The folder " + plain + " is in no project of Git (SCC_E_UNKNOWNPROJECT); scc open --create"
                    + " makes one there.\n", refused.err);
            assertFalse(Files.exists(plain.resolve(".git")), String.join(" ", command));
        }
        Scc init = Scc.run(plain, launcher, environment, "init");
        assertEquals(0, init.status, init.toString());
        assertTrue(init.out.contains("open: SCC_I_PROJECTCREATED\n"), init.out);
        assertTrue(Files.isDirectory(plain.resolve(".git")));
        assertEquals(0, Scc.run(plain, launcher, environment, "open").status);

        // Each -C relative to the one before: sub, then its parent, the repository.
        Files.createDirectories(repository.resolve("sub"));
        Scc relative = Scc.run(repository, launcher, environment, "-C", "sub", "-C", "..", "status", "README", "--json");
        assertEquals(0, relative.status, relative.toString());
        assertEquals(repository.resolve("README").toString(), relative.json().getAsJsonArray("statuses").get(0)
                .getAsJsonObject().get("file").getAsString());
        assertFalse(Files.exists(work.resolve(".git")));
    }

    @Test
    void statusWithoutFilesListsWhatGitTracksAndNeverGitsOwnFiles() throws IOException {
        Files.writeString(repository.resolve("b.txt"), "b\n");
        Files.createDirectories(repository.resolve(".config"));
        Files.writeString(repository.resolve(".config/settings"), "s\n");
        git("add", "b.txt", ".config/settings");
        git("commit", "-q", "-m", "Two more");
        Files.delete(repository.resolve("b.txt"));
        // Deleted from the tree, as git's " D b.txt": listed; a tracked file in a dot-folder too.
        Scc status = scc("status");
        assertEquals(0, status.status, status.toString());
        assertEquals(".config/settings: SCC_STATUS_CONTROLLED (0x1)\nREADME: SCC_STATUS_CONTROLLED (0x1)\n"
                + "b.txt: SCC_STATUS_CONTROLLED SCC_STATUS_DELETED (0x41)\n", status.out);

        // A linked work tree's .git is a file: never listed.
        Path linked = repository.resolveSibling("linked");
        Folders.deleteTree(linked);
        git("worktree", "prune");
        git("worktree", "add", "-q", linked.toString());
        Scc inLinked = Scc.run(linked, System.getenv("SCC_LAUNCHER"), IDENTITY, "status");
        assertEquals(".config/settings: SCC_STATUS_CONTROLLED (0x1)\nREADME: SCC_STATUS_CONTROLLED (0x1)\n"
                + "b.txt: SCC_STATUS_CONTROLLED (0x1)\n", inLinked.out, inLinked.toString());

        // A submodule: its .git never listed, its files said to be its own.
        Path library = repository.resolveSibling("library");
        Folders.deleteTree(library);
        Files.createDirectories(library);
        run(library, "git", "init", "-q");
        Files.writeString(library.resolve("s.c"), "int s;\n");
        run(library, "git", "add", "s.c");
        run(library, "git", "commit", "-q", "-m", "s");
        git("-c", "protocol.file.allow=always", "submodule", "-q", "add", library.toString(), "lib");
        git("commit", "-q", "-m", "A submodule");
        Scc superproject = scc("status");
        assertFalse(superproject.out.contains(".git:"), superproject.out);
        assertFalse(superproject.out.contains("lib/"), superproject.out);
        assertTrue(superproject.out.contains(".gitmodules: SCC_STATUS_CONTROLLED (0x1)\n"), superproject.out);
        assertEquals("scc: left out lib: a work tree of its own (a submodule or another repository);"
                + " scc -C lib status lists its files.\n", superproject.err);
        Scc named = scc("status", "lib/s.c");
        assertTrue(named.err.contains("scc: lib/s.c belongs to the work tree lib (a submodule or another repository),"
                + " not to this folder's project; scc -C lib status s.c asks its own.\n"), named.toString());
        Scc checkout = scc("checkout", "lib/s.c");
        assertEquals(1, checkout.status, checkout.toString());
        assertTrue(checkout.err.contains("error: revgit: lib/s.c: not under this work tree's control: it belongs to"
                + " the work tree lib (a submodule or another repository), a project of its own\n"), checkout.toString());
        Scc own = Scc.run(repository.resolve("lib"), System.getenv("SCC_LAUNCHER"), IDENTITY, "status", "s.c");
        assertEquals("s.c: SCC_STATUS_CONTROLLED (0x1)\n", own.out, own.toString());
    }

    @Test
    void aRepositoryWithoutAWorkTreeIsSaidAsGitSaysIt() throws IOException {
        Path bare = repository.resolveSibling("bare.git");
        Folders.deleteTree(bare);
        Files.createDirectories(bare);
        run(bare, "git", "init", "-q", "--bare");
        for (Path folder : new Path[] {bare, repository.resolve(".git")}) {
            Scc status = Scc.run(folder, System.getenv("SCC_LAUNCHER"), IDENTITY, "status");
            assertEquals(1, status.status, status.toString());
            assertEquals("scc: The folder " + folder + " is in no project of Git (SCC_E_NONSPECIFICERROR): git says"
                    + " \"fatal: this operation must be run in a work tree\".\n", status.err);
            Scc open = Scc.run(folder, System.getenv("SCC_LAUNCHER"), IDENTITY, "open", "--create");
            assertEquals(1, open.status, open.toString());
            assertTrue(open.err.contains("this operation must be run in a work tree"), open.toString());
        }
    }

    @Test
    void outsideAnyProjectNothingIsWalked() throws IOException {
        Path work = Paths.get(System.getProperty("test.work"));
        Path plain = work.resolve("plain-walk");
        Folders.deleteTree(plain);
        Files.createDirectories(plain);
        Map<String, String> environment = new HashMap<>(IDENTITY);
        environment.put("GIT_CEILING_DIRECTORIES", work.getParent().toString());
        environment.put("SCC_LAUNCHER", System.getenv("SCC_LAUNCHER"));
        // A name scc cannot hand on: walking the folder would say so first.
        Scc status = Scc.run(plain, "/bin/sh", environment, "-c",
                ": > \"$(printf 'odd\\377.c')\" && exec \"$SCC_LAUNCHER\" status");
        assertEquals(1, status.status, status.toString());
        assertEquals("scc: The folder " + plain + " is in no project of Git (SCC_E_UNKNOWNPROJECT); scc open --create"
                + " makes one there.\n", status.err);
    }

    void run(Path folder, String... command) {
        try {
            ProcessBuilder builder = new ProcessBuilder(command).directory(folder.toFile()).redirectErrorStream(true);
            builder.environment().putAll(IDENTITY);
            Process process = builder.start();
            String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            assertEquals(0, process.waitFor(), String.join(" ", command) + ":\n" + out);
        } catch (IOException e) {
            throw new AssertionError(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }

    @Test
    void doctorSaysWhenGitCannotBeStarted() throws IOException {
        // A PATH with what the launcher needs, and no git.
        Path tools = Paths.get(System.getProperty("test.work")).resolve("no-git-path");
        Folders.deleteTree(tools);
        Files.createDirectories(tools);
        for (String tool : new String[] {"dirname", "readlink"}) {
            Files.createSymbolicLink(tools.resolve(tool), Paths.get("/usr/bin", tool));
        }
        Map<String, String> environment = new HashMap<>(IDENTITY);
        environment.put("PATH", tools.toString());
        environment.put("JAVA", Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        Scc doctor = Scc.run(repository, System.getenv("SCC_LAUNCHER"), environment, "doctor");
        assertEquals(1, doctor.status, doctor.toString());
        assertFalse(doctor.out.contains("Sound"), doctor.out);
        assertTrue(doctor.out.contains("The provider starts, but cannot open a project: SccOpenProject returned"
                + " SCC_E_INITIALIZEFAILED (-1) in an empty folder, saying: revgit: git could not be started"), doctor.out);
        JsonObject json = Scc.run(repository, System.getenv("SCC_LAUNCHER"), environment, "doctor", "--json").json();
        List<String> codes = new ArrayList<>();
        for (JsonElement finding : json.getAsJsonArray("providers").get(0).getAsJsonObject().getAsJsonArray("findings")) {
            codes.add(finding.getAsJsonObject().get("code").getAsString());
        }
        assertEquals(List.of("open-failed"), codes);
        // With git, the same empty folder is no project, and that is sound.
        assertEquals(0, scc("doctor").status);
    }
}
