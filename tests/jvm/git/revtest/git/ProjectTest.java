// SPDX-License-Identifier: Apache-2.0
package revtest.git;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revbridge.Project;

/** Opening, closing and locating projects: a project is the work tree that holds the folder. */
class ProjectTest {
    @BeforeEach
    void setUp() {
        Revgit.install(null);
    }

    @Test
    void openInAWorkTreeFillsUserAndAuxPath() {
        Repo repo = Repo.withFiles("open", "src/a.txt");
        long handle = Revgit.handle();
        Project project = new Project("", "name", repo.path("src"), "");
        assertEquals(Scc.OK, JavaSCCInterface._openProject(handle, project));
        assertEquals("Tess Tester", project.getUser());
        assertEquals(repo.dir.toString(), project.getAuxProjPath());
        assertEquals(Scc.OK, JavaSCCInterface._closeProject(handle));
        assertEquals(Scc.E_PROJNOTOPEN, JavaSCCInterface._closeProject(handle));
    }

    @Test
    void theCallersUserAndTheRemoteWin() {
        Repo repo = Repo.withFiles("remote", "a.txt");
        repo.git("remote", "add", "origin", "https://example.org/r.git");
        long handle = Revgit.handle();
        Project project = new Project("olga", "", repo.dir.toString(), "");
        assertEquals(Scc.OK, JavaSCCInterface._openProject(handle, project));
        assertEquals("olga", project.getUser());
        assertEquals("https://example.org/r.git", project.getAuxProjPath());
    }

    @Test
    void aFolderThatIsNoRepositoryBecomesOne() {
        Path folder = Repo.folder("fresh");
        long handle = Revgit.handle();
        // The bridge always opens with SCC_OP_CREATEIFNEW.
        assertEquals(Scc.I_PROJECTCREATED,
            JavaSCCInterface._openProject(handle, new Project("", "", folder.toString(), "")));
        assertTrue(Files.isDirectory(folder.resolve(".git")));
        assertTrue(Revgit.messages(handle).contains("1 revgit: created a git repository in " + folder));
        // Files can be added at once.
        Repo repo = Repo.at(folder);
        repo.write("new.txt", "new\n");
        assertEquals(Scc.OK, JavaSCCInterface._add(handle, 1, Revgit.names(repo, "new.txt"), "first"));
        assertEquals("first", repo.subjectOf("HEAD"));
    }

    @Test
    void aMissingFolderIsAnInvalidPath() {
        long handle = Revgit.handle();
        String missing = Repo.folder("gone").resolve("not-there").toString();
        assertEquals(Scc.E_INVALIDFILEPATH,
            JavaSCCInterface._openProject(handle, new Project("", "", missing, "")));
        assertTrue(Revgit.messages(handle).contains("3 revgit: no folder " + missing));
        assertFalse(Files.exists(Path.of(missing)));
    }

    @Test
    void projectPathOfAWorkTree() {
        Repo repo = Repo.withFiles("locate", "sub/a.txt");
        long handle = Revgit.handle();
        Project project = new Project("", "", repo.path("sub"), "");
        assertEquals(Scc.OK, JavaSCCInterface._getProjPath(handle, project, false, false));
        assertEquals(repo.dir.toString(), project.getProjectName());
        assertEquals(repo.dir.toString(), project.getAuxProjPath());
        assertEquals("Tess Tester", project.getUser());
    }

    @Test
    void projectPathOfAPlainFolder() {
        Path folder = Repo.folder("plain");
        long handle = Revgit.handle();
        Project notNew = new Project("", "", folder.toString(), "");
        assertEquals(Scc.E_UNKNOWNPROJECT, JavaSCCInterface._getProjPath(handle, notNew, false, false));
        // Creation allowed: the folder is named, the repository is made by the open.
        Project allowed = new Project("", "", folder.toString(), "");
        assertEquals(Scc.OK, JavaSCCInterface._getProjPath(handle, allowed, false, true));
        assertEquals(folder.toString(), allowed.getProjectName());
        assertFalse(Files.exists(folder.resolve(".git")));
    }

    @Test
    void fileCommandsNeedAnOpenProject() {
        Repo repo = Repo.withFiles("closed", "a.txt");
        long handle = Revgit.handle();
        String[] names = Revgit.names(repo, "a.txt");
        assertEquals(Scc.E_PROJNOTOPEN, JavaSCCInterface._checkout(handle, 1, names, null));
        assertEquals(Scc.E_PROJNOTOPEN, JavaSCCInterface._checkin(handle, 1, names, "x"));
        assertEquals(Scc.E_PROJNOTOPEN, JavaSCCInterface._diff(handle, names[0]));
        assertEquals(-1, JavaSCCInterface._queryInfo(handle, 1, names)[0]);
    }
}
