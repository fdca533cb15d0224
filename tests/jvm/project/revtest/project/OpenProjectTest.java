// SPDX-License-Identifier: Apache-2.0
package revtest.project;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.project.Fixtures.Project;
import revtest.support.Provider;

/** _openProject and _closeProject: what the provider receives and what reaches the project object. */
class OpenProjectTest {
    private long handle;

    @BeforeEach
    void setUp() {
        handle = Fixtures.handle(Fixtures.install(Provider.RECORDING));
    }

    @Test
    void theProviderReceivesTheIdentityAnEmptyCommentTheCallbackAndCreateIfNew() {
        Project project = new Project("ann", "$/proj", "/from/getLocalPath", "aux\tpath").reLocal("/from/reGetLocalPath");
        assertEquals(0, JavaSCCInterface._openProject(handle, project));
        Provider.Call call = Provider.only("SccOpenProject");
        assertEquals(Fixtures.CONTEXT_TEXT, call.raw("ctx"));
        assertTrue(call.isNull("hwnd"), call.toString());
        assertEquals("ann", call.text("user"));
        assertEquals("$/proj", call.text("projectName"));
        assertEquals("/from/reGetLocalPath", call.text("localPath"));
        assertEquals("aux\tpath", call.text("auxProjPath"));
        assertEquals("", call.text("comment"));
        assertFalse(call.isNull("textOut"), call.toString());
        assertEquals(1, call.number("flags"));
    }

    @Test
    void gettersRunBeforeTheCallAndSettersAfterItInTheirOrders() {
        Project project = new Project("ann", "$/proj", "/local", "aux").reLocal("/re/local");
        assertEquals(0, JavaSCCInterface._openProject(handle, project));
        List<String> expected = new ArrayList<>(Fixtures.Reader.OPEN.getters);
        expected.addAll(Fixtures.SETTERS);
        assertEquals(expected, project.methods());
        // getLocalPath is never asked; the local path that comes back is the one reGetLocalPath gave.
        assertEquals("ann", project.valueOf("setUser"));
        assertEquals("$/proj", project.valueOf("setProjectName"));
        assertEquals("/re/local", project.valueOf("setLocalPath"));
        assertEquals("aux", project.valueOf("setAuxProjPath"));
    }

    @Test
    void whatTheProviderWritesIntoTheIdentityReachesTheSetters() {
        Provider.set("open.user", "bob");
        Provider.set("open.projectName", "$/moved");
        Provider.set("open.localPath", "/elsewhere");
        Provider.set("open.auxProjPath", "");
        Project project = new Project("ann", "$/proj", "/local", "aux");
        assertEquals(0, JavaSCCInterface._openProject(handle, project));
        assertEquals(Fixtures.SETTERS, project.setters());
        assertEquals("bob", project.valueOf("setUser"));
        assertEquals("$/moved", project.valueOf("setProjectName"));
        assertEquals("/elsewhere", project.valueOf("setLocalPath"));
        assertEquals("", project.valueOf("setAuxProjPath"));
    }

    @Test
    void anyResultButZeroLeavesTheProjectObjectAlone() {
        Provider.set("open.projectName", "$/written-anyway");
        for (long code : new long[] {-1, -15, 1, 2, 0x7fffffffL, -0x80000000L}) {
            Provider.set("result.SccOpenProject", code);
            Project project = new Project("ann", "$/proj", "/local", "aux");
            assertEquals(code, JavaSCCInterface._openProject(handle, project), "code " + code);
            assertEquals(Fixtures.Reader.OPEN.getters, project.methods(), "code " + code);
            assertEquals("$/proj", project.projectName);
        }
    }

    @Test
    void everyOpenReadsTheProjectObjectAfresh() {
        Project project = new Project("ann", "$/one", "/one", "aux");
        assertEquals(0, JavaSCCInterface._openProject(handle, project));
        project.projectName = "$/two";
        project.reLocalPath = "/two";
        assertEquals(0, JavaSCCInterface._openProject(handle, project));
        List<Provider.Call> calls = Provider.calls("SccOpenProject");
        assertEquals(2, calls.size());
        assertEquals("$/two", calls.get(1).text("projectName"));
        assertEquals("/two", calls.get(1).text("localPath"));
        assertEquals(calls.get(0).raw("textOut"), calls.get(1).raw("textOut"));
    }

    @Test
    void anUnterminatedIdentityIsCutAtItsLastByte() {
        Provider.set("open.unterminated", 1);
        Project project = new Project("ann", "$/proj", "/local", "aux");
        assertEquals(0, JavaSCCInterface._openProject(handle, project));
        String filled = "O".repeat(260);
        for (String setter : Fixtures.SETTERS) assertEquals(filled, project.valueOf(setter), setter);
    }

    @Test
    void aNullProjectObjectOpensWithFourEmptyTexts() {
        assertEquals(0, JavaSCCInterface._openProject(handle, null));
        Provider.Call call = Provider.only("SccOpenProject");
        for (String field : new String[] {"user", "projectName", "localPath", "auxProjPath"}) {
            assertArrayEquals(new byte[0], call.bytes(field), field);
        }
    }

    @Test
    void closeCallsTheProviderEveryTimeAndReturnsItsCode() {
        assertEquals(0, JavaSCCInterface._openProject(handle, new Project("u", "p", "/l", "a")));
        assertEquals(0, JavaSCCInterface._closeProject(handle));
        Provider.set("result.SccCloseProject", -11);
        assertEquals(-11, JavaSCCInterface._closeProject(handle));
        Provider.set("result.SccCloseProject", 3);
        assertEquals(3, JavaSCCInterface._closeProject(handle));
        List<Provider.Call> calls = Provider.calls("SccCloseProject");
        assertEquals(3, calls.size());
        for (Provider.Call call : calls) assertEquals(Fixtures.CONTEXT_TEXT, call.raw("ctx"));
    }

    @Test
    void messagesSentThroughTheCallbackAfterTheOpenLandInTheErrorList() {
        Fixtures.drainMessages(handle);
        Provider.set("message.SccOpenProject.1", "1 opening");
        Provider.set("message.SccGetProjPath.1", "2 locating");
        Provider.set("message.SccGetProjPath.2", "4 cancel poll");
        Provider.set("message.SccCheckout.1", "3 checking out");
        Provider.set("message.SccCloseProject.1", "1 closing");
        Project project = new Project("u", "p", "/l", "a");
        assertEquals(0, JavaSCCInterface._openProject(handle, project));
        assertEquals(0, JavaSCCInterface._getProjPath(handle, project, false, false));
        assertEquals(0, JavaSCCInterface._checkout(handle, 1, new String[] {"f"}, "c"));
        assertEquals(0, JavaSCCInterface._closeProject(handle));
        assertArrayEquals(new String[] {"1 opening", "2 locating", "3 checking out", "1 closing"},
                JavaSCCInterface._getErrList(handle));
        List<Provider.Call> texts = Provider.calls("TextOut");
        assertEquals(5, texts.size(), texts.toString());
        for (Provider.Call text : texts) assertEquals(0, text.number("returned"), text.toString());
    }
}
