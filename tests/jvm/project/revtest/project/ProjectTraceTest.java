// SPDX-License-Identifier: Apache-2.0
package revtest.project;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.project.Fixtures.Project;
import revtest.support.Provider;
import revtest.support.Trace;

/** The trace lines of opening, locating and closing a project at levels 1 to 4. */
class ProjectTraceTest {
    private static final String OPEN = "> -->Open Project(with parameter)";
    private static final String OPENED = "> <--Open Project(with parameter)";
    private static final String PARAMETERS = "> user:ann\tproject name:$/proj\tproject path:/re/local\taux path:aux";
    private static final String RETURN = "> -->Return project path";
    private static final String RETURNING = "> Returning input parameter";
    private static final String RETURNED = "> <--Return project path";
    private static final String LOCATE = "> -->GetProjectPath";
    private static final String LOCATED = "> <--GetProjectPath";
    private static final String FLAGS = "> allowChangePath:0\tallowNew:1";
    private static final String BEFORE = "> user:ann\tproject:$/proj\tpath:/local\tauxaux";
    private static final String AFTER = "> user:bob\tproject:$/found\tpath:/local\tauxaux";
    private static final String RESET = "> -->Resetting project path";
    private static final String RESETTING = "> Resetting input parameter";
    private static final String RESET_DONE = "> <--Resetting project path";

    private long handle;

    @BeforeEach
    void setUp() {
        handle = Fixtures.handle(Fixtures.install(Provider.RECORDING));
    }

    private static Project project() {
        return new Project("ann", "$/proj", "/local", "aux").reLocal("/re/local");
    }

    @Test
    void aSuccessfulOpenAtEachLevel() {
        List<List<String>> expected = List.of(
                List.of(OPEN, OPENED),
                List.of(OPEN, PARAMETERS, OPENED),
                List.of(OPEN, PARAMETERS, OPENED, RETURN, RETURNED),
                List.of(OPEN, PARAMETERS, OPENED, RETURN, RETURNING, RETURNED));
        for (int level = 1; level <= 4; level++) {
            Path file = Trace.into(handle, level);
            assertEquals(0, JavaSCCInterface._openProject(handle, project()));
            assertEquals(expected.get(level - 1), Trace.afterSetting(file), "level " + level);
        }
    }

    @Test
    void aFailedOpenTracesNoReturnOfThePath() {
        Provider.set("result.SccOpenProject", -1);
        Path file = Trace.into(handle, 4);
        assertEquals(-1, JavaSCCInterface._openProject(handle, project()));
        assertEquals(List.of(OPEN, PARAMETERS, OPENED), Trace.afterSetting(file));
    }

    @Test
    void aSuccessfulLocateAtEachLevelShowsTheFlagsAsPassedAndTheBuffersAsLeft() {
        Provider.set("projpath.user", "bob");
        Provider.set("projpath.projectName", "$/found");
        Provider.set("projpath.isNew", 0);
        List<List<String>> expected = List.of(
                List.of(LOCATE, LOCATED),
                List.of(LOCATE, FLAGS, FLAGS, LOCATED),
                List.of(LOCATE, FLAGS, FLAGS, LOCATED, RESET, RESET_DONE, RETURN, RETURNED),
                List.of(LOCATE, FLAGS, BEFORE, FLAGS, AFTER, LOCATED,
                        RESET, RESETTING, RESET_DONE, RETURN, RETURNING, RETURNED));
        for (int level = 1; level <= 4; level++) {
            Path file = Trace.into(handle, level);
            assertEquals(0, JavaSCCInterface._getProjPath(handle, project(), false, true));
            assertEquals(expected.get(level - 1), Trace.afterSetting(file), "level " + level);
            file = Trace.into(handle, level);
            assertEquals(0, JavaSCCInterface._reGetProjPath(handle, project(), null, null, false, true));
            assertEquals(expected.get(level - 1), Trace.afterSetting(file), "re, level " + level);
        }
    }

    @Test
    void aFailedLocateTracesNeitherResetNorReturn() {
        Provider.set("projpath.user", "bob");
        Provider.set("projpath.projectName", "$/found");
        Provider.set("result.SccGetProjPath", 1);
        Path file = Trace.into(handle, 4);
        assertEquals(1, JavaSCCInterface._getProjPath(handle, project(), false, true));
        assertEquals(List.of(LOCATE, FLAGS, BEFORE, FLAGS, AFTER, LOCATED), Trace.afterSetting(file));
    }

    @Test
    void closeTracesItsMarkersFromLevelOneWhateverTheResult() {
        for (int level = 0; level <= 4; level++) {
            Provider.set("result.SccCloseProject", level % 2 == 0 ? 0 : -1);
            Path file = Trace.into(handle, level);
            assertEquals(level % 2 == 0 ? 0 : -1, JavaSCCInterface._closeProject(handle));
            if (level == 0) {
                assertEquals(List.of(), revtest.support.Trace.texts(file), "level 0");
            } else {
                assertEquals(List.of("> -->close project", "> <--close project"),
                        Trace.afterSetting(file), "level " + level);
            }
        }
    }
}
