// SPDX-License-Identifier: Apache-2.0
package revtest.project;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.project.Fixtures.Project;
import revtest.project.Fixtures.Reader;
import revtest.support.Provider;
import revtest.support.Trace;

/** _getProjPath and _reGetProjPath: what SccGetProjPath receives and what reaches the project object. */
class GetProjPathTest {
    private String key;
    private long handle;

    @BeforeEach
    void setUp() {
        key = Fixtures.install(Provider.RECORDING);
        handle = Fixtures.handle(key);
    }

    @Test
    void theProviderReceivesTheGettersValuesTheFlagByValueAndAllowNewByAddress() {
        // The provider rewrites allowNew every time; the next call still hands over the argument.
        Provider.set("projpath.isNew", 7);
        boolean[][] flags = {{false, false}, {false, true}, {true, false}, {true, true}, {false, true}};
        for (boolean[] f : flags) {
            Project project = new Project("ann", "$/proj", "/local", "aux").reLocal("/not/this");
            assertEquals(0, JavaSCCInterface._getProjPath(handle, project, f[0], f[1]));
        }
        List<Provider.Call> calls = Provider.calls("SccGetProjPath");
        assertEquals(flags.length, calls.size());
        for (int i = 0; i < flags.length; i++) {
            Provider.Call call = calls.get(i);
            assertEquals(Fixtures.CONTEXT_TEXT, call.raw("ctx"));
            assertTrue(call.isNull("hwnd"), call.toString());
            assertEquals("ann", call.text("user"));
            assertEquals("$/proj", call.text("projectName"));
            assertEquals("/local", call.text("localPath"));
            assertEquals("aux", call.text("auxProjPath"));
            assertEquals(flags[i][0] ? 1 : 0, call.number("allowChangePath"), call.toString());
            assertEquals(flags[i][1] ? 1 : 0, call.number("isNew"), call.toString());
            assertFalse(call.isNull("pbNew"));
            assertEquals(calls.get(0).raw("pbNew"), call.raw("pbNew"), "allowNew is one place of the record");
        }
        // _reGetProjPath hands over the same field; another record has a field of its own.
        assertEquals(0, JavaSCCInterface._reGetProjPath(handle, new Project("u", "p", "/l", "a"), null, null, false, true));
        long other = Fixtures.handle(key);
        assertEquals(0, JavaSCCInterface._getProjPath(other, new Project("u", "p", "/l", "a"), false, true));
        calls = Provider.calls("SccGetProjPath");
        assertEquals(calls.get(0).raw("pbNew"), calls.get(flags.length).raw("pbNew"));
        assertNotEquals(calls.get(0).raw("pbNew"), calls.get(flags.length + 1).raw("pbNew"));
    }

    @Test
    void eachNativeAsksTheGettersInItsOwnOrderThenTheSetters() {
        for (Reader reader : new Reader[] {Reader.GET, Reader.REGET}) {
            Project project = new Project("ann", "$/proj", "/local", "aux");
            assertEquals(0, reader.call(handle, project), reader.toString());
            List<String> expected = new ArrayList<>(reader.getters);
            expected.addAll(Fixtures.SETTERS);
            assertEquals(expected, project.methods(), reader.toString());
        }
    }

    @Test
    void whatTheProviderWritesReachesTheSetters() {
        Provider.set("projpath.user", "bob");
        Provider.set("projpath.projectName", "$/found");
        Provider.set("projpath.localPath", "/found/here");
        Provider.set("projpath.auxProjPath", "aux-found");
        for (Reader reader : new Reader[] {Reader.GET, Reader.REGET}) {
            Project project = new Project("ann", "$/proj", "/local", "aux");
            assertEquals(0, reader.call(handle, project), reader.toString());
            assertEquals(Fixtures.SETTERS, project.setters(), reader.toString());
            assertEquals("bob", project.valueOf("setUser"));
            assertEquals("$/found", project.valueOf("setProjectName"));
            assertEquals("/found/here", project.valueOf("setLocalPath"));
            assertEquals("aux-found", project.valueOf("setAuxProjPath"));
        }
    }

    @Test
    void anyResultButZeroLeavesTheProjectObjectAlone() {
        Provider.set("projpath.projectName", "$/written-anyway");
        for (Reader reader : new Reader[] {Reader.GET, Reader.REGET}) {
            for (long code : new long[] {-1, -15, 1, 2, -0x80000000L}) {
                Provider.set("result.SccGetProjPath", code);
                Project project = new Project("ann", "$/proj", "/local", "aux");
                assertEquals(code, reader.call(handle, project), reader + " " + code);
                assertEquals(reader.getters, project.methods(), reader + " " + code);
            }
        }
    }

    @Test
    void reGetProjPathArgumentsReplaceTheGettersValues() {
        String user260 = "u".repeat(260);
        String path260 = "p".repeat(260);
        // user argument, local path argument, what the provider then receives as user and local path
        Object[][] cases = {
            {null, null, "getter-user", "/getter/path"},
            {"", "", "", ""},
            {"arg-user", null, "arg-user", "/getter/path"},
            {null, "/arg/path", "getter-user", "/arg/path"},
            {user260, path260, user260, path260},
            // Longer than 260 bytes: the getter's value stays.
            {"u".repeat(261), "\u00e9".repeat(131), "getter-user", "/getter/path"},
            // Unconvertible (a lone surrogate): the buffer is emptied.
            {"\ud800", "x\udc00", "", ""},
        };
        for (Object[] c : cases) {
            Provider.reset();
            Provider.set("init.context", Fixtures.CONTEXT);
            Project project = new Project("getter-user", "$/proj", "/getter/path", "aux");
            String what = String.valueOf(c[0]) + " / " + c[1];
            assertEquals(0, JavaSCCInterface._reGetProjPath(handle, project, (String) c[0], (String) c[1], true, false), what);
            Provider.Call call = Provider.only("SccGetProjPath");
            assertEquals(c[2], call.text("user"), what);
            assertEquals(c[3], call.text("localPath"), what);
            assertEquals("$/proj", call.text("projectName"), what);
            assertEquals("aux", call.text("auxProjPath"), what);
            assertEquals(c[2], project.valueOf("setUser"), what);
            assertEquals(c[3], project.valueOf("setLocalPath"), what);
        }
    }

    @Test
    void unterminatedBuffersAreCutAtTheirLastByte() {
        Provider.set("projpath.unterminated", 1);
        Project project = new Project("ann", "$/proj", "/local", "aux");
        assertEquals(0, JavaSCCInterface._getProjPath(handle, project, true, true));
        String filled = "P".repeat(260);
        for (String setter : Fixtures.SETTERS) assertEquals(filled, project.valueOf(setter), setter);
        // The path line after the call reads the buffers as texts.
        Path file = Trace.into(handle, 4);
        assertEquals(0, JavaSCCInterface._getProjPath(handle, new Project("u", "p", "/l", "a"), false, false));
        List<String> lines = Trace.afterSetting(file);
        assertEquals("> user:" + filled + "\tproject:" + filled + "\tpath:" + filled + "\taux" + filled, lines.get(4));
    }

    @Test
    void aNullProjectObjectIsLocatedFromFourEmptyTexts() {
        assertEquals(0, JavaSCCInterface._getProjPath(handle, null, false, false));
        assertEquals(0, JavaSCCInterface._reGetProjPath(handle, null, "arg-user", null, false, false));
        List<Provider.Call> calls = Provider.calls("SccGetProjPath");
        assertEquals(2, calls.size());
        for (String field : new String[] {"projectName", "localPath", "auxProjPath"}) {
            assertArrayEquals(new byte[0], calls.get(0).bytes(field), field);
            assertArrayEquals(new byte[0], calls.get(1).bytes(field), field);
        }
        assertArrayEquals(new byte[0], calls.get(0).bytes("user"));
        assertEquals("arg-user", calls.get(1).text("user"));
    }
}
