// SPDX-License-Identifier: Apache-2.0
package revtest.gitpath;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import revtest.support.Registry;
import revbridge.Project;

/** No git on PATH and no GitPath: revgit starts, and says why it cannot open a project. */
class NoGitOnPathTest {
    @Test
    void openFailsWithAMessage() throws Exception {
        String key = "Software\\revbridge\\revgit";
        Registry.clear();
        Registry.install("revgit.reg", "Git", key, System.getenv("REVGIT_LIBRARY"));
        long handle = JavaSCCInterface._initialize(key);
        assertNotEquals(0, handle);
        assertEquals("Git", JavaSCCInterface._getSCCName(handle));
        Path folder = Files.createDirectories(Paths.get(System.getProperty("test.work"), "project"));
        long rc = JavaSCCInterface._openProject(handle, new Project("", "", folder.toString(), ""));
        assertEquals(-1, rc);
        List<String> messages = Arrays.asList(JavaSCCInterface._getErrList(handle));
        assertTrue(messages.stream().anyMatch(m -> m.startsWith("3 revgit: git could not be started (git: ")),
            messages.toString());
        assertEquals(-25, JavaSCCInterface._checkout(handle, 1, new String[] {folder + "/a"}, null));
        assertEquals(0, JavaSCCInterface._uninitialize(handle));
    }
}
