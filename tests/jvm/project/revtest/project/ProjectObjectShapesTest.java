// SPDX-License-Identifier: Apache-2.0
package revtest.project;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.project.Fixtures.Project;
import revtest.project.Fixtures.Reader;
import revtest.project.Fixtures.Recorder;
import revtest.support.Provider;

/**
 * Project objects that lack getters or setters, have them with other types,
 * return null or throw: each native goes on with the rest, and no exception
 * is left pending for the next JNI call (run-junit.sh fails on any warning
 * of -Xcheck:jni).
 */
class ProjectObjectShapesTest {
    private static final String[] FIELDS = {"user", "projectName", "localPath", "auxProjPath"};
    private long handle;

    @BeforeEach
    void setUp() {
        handle = Fixtures.handle(Fixtures.install(Provider.RECORDING));
    }

    /** Only setters. */
    static final class WithoutGetters extends Recorder {
        public void setUser(String value) { received("setUser", value); }
        public void setProjectName(String value) { received("setProjectName", value); }
        public void setLocalPath(String value) { received("setLocalPath", value); }
        public void setAuxProjPath(String value) { received("setAuxProjPath", value); }
    }

    /** Every getter and setter but setAuxProjPath. */
    static final class WithoutAuxSetter extends Recorder {
        public String getUser() { return got("getUser", "ann"); }
        public String getProjectName() { return got("getProjectName", "$/proj"); }
        public String getLocalPath() { return got("getLocalPath", "/local"); }
        public String reGetLocalPath() { return got("reGetLocalPath", "/local"); }
        public String getAuxProjPath() { return got("getAuxProjPath", "aux"); }
        public void setUser(String value) { received("setUser", value); }
        public void setProjectName(String value) { received("setProjectName", value); }
        public void setLocalPath(String value) { received("setLocalPath", value); }
    }

    /** Methods of the right names with other types, which the bridge does not take for its own. */
    static final class OtherTypes extends Recorder {
        public Object getUser() { return got("getUser", "ann"); }
        public String getProjectName() { return got("getProjectName", "$/proj"); }
        public String getLocalPath(int unused) { return got("getLocalPath", "/local"); }
        public String reGetLocalPath(int unused) { return got("reGetLocalPath", "/local"); }
        public CharSequence getAuxProjPath() { return got("getAuxProjPath", "aux"); }
        public void setUser(Object value) { received("setUser", String.valueOf(value)); }
        public void setProjectName(String value) { received("setProjectName", value); }
        public String setLocalPath(String value) { received("setLocalPath", value); return value; }
        public void setAuxProjPath(String value, int unused) { received("setAuxProjPath", value); }
    }

    /** getProjectName and setAuxProjPath throw after being recorded; getLocalPath gives null. */
    static final class Throwing extends Project {
        Throwing() {
            super("ann", "$/proj", null, "aux");
            reLocal(null);
        }

        @Override public String getProjectName() {
            super.getProjectName();
            throw new IllegalStateException("getter throws");
        }

        @Override public void setAuxProjPath(String value) {
            super.setAuxProjPath(value);
            throw new IllegalStateException("setter throws");
        }
    }

    private static List<String> expectedCalls(Reader reader, List<String> getters, List<String> setters) {
        List<String> calls = new ArrayList<>();
        for (String getter : reader.getters) if (getters.contains(getter)) calls.add(getter);
        calls.addAll(setters);
        return calls;
    }

    @Test
    void withoutGettersTheProviderReceivesFourEmptyTextsAndEverySetterRuns() {
        for (Reader reader : Reader.values()) {
            Provider.reset();
            WithoutGetters project = new WithoutGetters();
            assertEquals(0, reader.call(handle, project), reader.toString());
            Provider.Call call = Provider.only(reader.entry);
            for (String field : FIELDS) assertEquals("", call.text(field), reader + " " + field);
            assertEquals(Fixtures.SETTERS, project.methods(), reader.toString());
            for (String setter : Fixtures.SETTERS) assertEquals("", project.valueOf(setter), reader + " " + setter);
        }
    }

    @Test
    void withoutSetAuxProjPathTheOtherSettersStillRunInOrder() {
        for (Reader reader : Reader.values()) {
            Provider.reset();
            WithoutAuxSetter project = new WithoutAuxSetter();
            assertEquals(0, reader.call(handle, project), reader.toString());
            assertEquals("aux", Provider.only(reader.entry).text("auxProjPath"), reader.toString());
            List<String> expected = new ArrayList<>(reader.getters);
            expected.addAll(List.of("setProjectName", "setUser", "setLocalPath"));
            assertEquals(expected, project.methods(), reader.toString());
        }
    }

    @Test
    void methodsOfOtherTypesCountAsMissing() {
        for (Reader reader : Reader.values()) {
            Provider.reset();
            OtherTypes project = new OtherTypes();
            assertEquals(0, reader.call(handle, project), reader.toString());
            Provider.Call call = Provider.only(reader.entry);
            assertEquals("", call.text("user"), reader.toString());
            assertEquals("$/proj", call.text("projectName"), reader.toString());
            assertEquals("", call.text("localPath"), reader.toString());
            assertEquals("", call.text("auxProjPath"), reader.toString());
            assertEquals(expectedCalls(reader, List.of("getProjectName"), List.of("setProjectName")),
                    project.methods(), reader.toString());
        }
    }

    @Test
    void aThrowingGetterCountsAsNullAndAThrowingSetterStopsNothing() {
        for (Reader reader : Reader.values()) {
            Provider.reset();
            Throwing project = new Throwing();
            assertEquals(0, reader.call(handle, project), reader.toString());
            Provider.Call call = Provider.only(reader.entry);
            assertEquals("ann", call.text("user"), reader.toString());
            assertEquals("", call.text("projectName"), reader.toString());
            assertEquals("", call.text("localPath"), reader.toString());
            assertEquals("aux", call.text("auxProjPath"), reader.toString());
            List<String> expected = new ArrayList<>(reader.getters);
            expected.addAll(Fixtures.SETTERS);
            assertEquals(expected, project.methods(), reader.toString());
            assertEquals("", project.valueOf("setProjectName"), reader.toString());
            assertEquals("aux", project.valueOf("setAuxProjPath"), reader.toString());
            assertEquals("", project.valueOf("setLocalPath"), reader.toString());
        }
    }
}
