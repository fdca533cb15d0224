// SPDX-License-Identifier: Apache-2.0
package revtest.gitascii;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import revtest.support.Registry;
import revbridge.Project;

/** A check-in comment the C locale cannot hold commits nothing, and says why. */
class UnconvertibleCommentTest {
    static String git(Path folder, String... args) throws IOException, InterruptedException {
        String[] command = new String[args.length + 3];
        command[0] = "git";
        command[1] = "-C";
        command[2] = folder.toString();
        System.arraycopy(args, 0, command, 3, args.length);
        Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
        String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, process.waitFor(), String.join(" ", args) + ": " + out);
        return out;
    }

    @Test
    void checkinAndAddAreRefused() throws Exception {
        Path repo = Files.createDirectories(Paths.get(System.getProperty("test.work"), "naive"));
        git(repo, "init", "-q");
        git(repo, "config", "user.name", "Tess");
        git(repo, "config", "user.email", "t@example.org");
        Files.writeString(repo.resolve("a.txt"), "a\n");
        git(repo, "add", "a.txt");
        git(repo, "commit", "-qm", "start");

        String key = "Software\\revbridge\\revgit";
        Registry.clear();
        Registry.install("revgit.reg", "Git", key, System.getenv("REVGIT_LIBRARY"));
        long handle = JavaSCCInterface._initialize(key);
        assertNotEquals(0, handle);
        assertEquals(0, JavaSCCInterface._openProject(handle, new Project("", "", repo.toString(), "")));
        JavaSCCInterface._getErrList(handle);

        Files.writeString(repo.resolve("a.txt"), "fixed\n");
        Files.writeString(repo.resolve("b.txt"), "new\n");
        String[] a = {repo.resolve("a.txt").toString()};
        String[] b = {repo.resolve("b.txt").toString()};
        assertNotEquals(0, JavaSCCInterface._checkin(handle, 1, a, "naïve fix"));
        assertNotEquals(0, JavaSCCInterface._add(handle, 1, b, "naïve add"));
        List<String> messages = Arrays.asList(JavaSCCInterface._getErrList(handle));
        assertEquals(2, messages.stream().filter(m -> m.equals("3 revgit: a commit needs a comment")).count(),
            messages.toString());
        assertEquals("1\n", git(repo, "rev-list", "--count", "HEAD"));
        assertTrue(git(repo, "status", "--porcelain").contains("?? b.txt"));
        assertEquals(0, JavaSCCInterface._uninitialize(handle));
    }
}
