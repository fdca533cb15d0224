// SPDX-License-Identifier: Apache-2.0
package revtest.git;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import revtest.support.Registry;
import revbridge.Project;

/** revgit installed in the test registry, and records of it. */
final class Revgit {
    private Revgit() {}

    static final String KEY = "Software\\revbridge\\revgit";

    /** Installs revgit as the only provider; a non-null gitPath goes to its GitPath value. */
    static void install(String gitPath) {
        Registry.clear();
        Registry.install("revgit.reg", "Git", KEY, System.getenv("REVGIT_LIBRARY"));
        if (gitPath != null) {
            Registry.write("gitpath.reg",
                "[HKEY_LOCAL_MACHINE\\" + KEY + "]\r\n\"GitPath\"=" + Registry.quote(gitPath) + "\r\n");
        }
    }

    static long handle() {
        long handle = JavaSCCInterface._initialize(KEY);
        assertNotEquals(0, handle, "initialize revgit");
        return handle;
    }

    /** A record with the project of `folder` open; the messages so far are drained. */
    static long open(Path folder) {
        long handle = handle();
        Project project = new Project("", "", folder.toString(), "");
        long rc = JavaSCCInterface._openProject(handle, project);
        assertEquals(0, rc, "open " + folder + ": " + messages(handle));
        return handle;
    }

    /** The messages the provider sent since the last call, as "type text". */
    static List<String> messages(long handle) {
        String[] list = JavaSCCInterface._getErrList(handle);
        return list == null ? List.of() : Arrays.asList(list);
    }

    static String[] names(Repo repo, String... files) {
        String[] names = new String[files.length];
        for (int i = 0; i < files.length; i++) names[i] = repo.path(files[i]);
        return names;
    }
}
