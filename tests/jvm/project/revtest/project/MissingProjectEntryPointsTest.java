// SPDX-License-Identifier: Apache-2.0
package revtest.project;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.project.Fixtures.Project;
import revtest.project.Fixtures.Reader;
import revtest.support.Provider;
import revtest.support.Trace;

/**
 * A provider with only SccInitialize and SccUninitialize: the project natives
 * answer -15, still read the project object, write no setter and trace their
 * markers all the same.
 */
class MissingProjectEntryPointsTest {
    private long handle;

    @BeforeEach
    void setUp() {
        handle = Fixtures.handle(Fixtures.install(Provider.MINIMAL));
        Provider.reset();
    }

    @Test
    void everyProjectNativeAnswersMinus15AndWritesNoSetter() {
        for (Reader reader : Reader.values()) {
            Project project = new Project("ann", "$/proj", "/local", "aux");
            assertEquals(-15, reader.call(handle, project), reader.toString());
            assertEquals(reader.getters, project.methods(), reader.toString());
        }
        assertEquals(-15, JavaSCCInterface._closeProject(handle));
        assertEquals(-15, JavaSCCInterface._closeProject(handle));
        assertEquals(List.of(), Provider.journal());
    }

    @Test
    void theMarkersAndDetailsAreTracedAroundTheMissingCall() {
        Path file = Trace.into(handle, 4);
        Project project = new Project("ann", "$/proj", "/local", "aux");
        assertEquals(-15, JavaSCCInterface._openProject(handle, project));
        assertEquals(-15, JavaSCCInterface._getProjPath(handle, project, true, false));
        assertEquals(-15, JavaSCCInterface._closeProject(handle));
        assertEquals(List.of(
                "> -->Open Project(with parameter)",
                "> user:ann\tproject name:$/proj\tproject path:/local\taux path:aux",
                "> <--Open Project(with parameter)",
                "> -->GetProjectPath",
                "> allowChangePath:1\tallowNew:0",
                "> user:ann\tproject:$/proj\tpath:/local\tauxaux",
                "> allowChangePath:1\tallowNew:0",
                "> user:ann\tproject:$/proj\tpath:/local\tauxaux",
                "> <--GetProjectPath",
                "> -->close project",
                "> <--close project"), Trace.afterSetting(file));
    }
}
