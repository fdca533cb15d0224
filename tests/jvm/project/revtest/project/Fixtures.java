// SPDX-License-Identifier: Apache-2.0
package revtest.project;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Collectors;
import revtest.support.BridgeFixtures;

/** Helpers shared by the tests of the project operations. */
final class Fixtures extends BridgeFixtures {
    private Fixtures() {}

    /** The setters in the order the bridge calls them. */
    static final List<String> SETTERS = List.of("setProjectName", "setAuxProjPath", "setUser", "setLocalPath");

    /** Whether the bridge's locale has a multibyte encoding (the tests run in C.UTF-8 or in "C"). */
    static boolean utf8() {
        return !"C".equals(System.getenv("LC_ALL"));
    }

    static byte[] utf8(String text) {
        return text.getBytes(StandardCharsets.UTF_8);
    }

    /** Drains the process-wide message list. */
    static void drainMessages(long handle) {
        JavaSCCInterface._getErrList(handle);
    }

    /** The three natives that read a project object, with what each reads and calls. */
    enum Reader {
        OPEN("SccOpenProject", List.of("getUser", "getProjectName", "getAuxProjPath", "reGetLocalPath")),
        GET("SccGetProjPath", List.of("getUser", "getProjectName", "getLocalPath", "getAuxProjPath")),
        REGET("SccGetProjPath", List.of("getUser", "getLocalPath", "getProjectName", "getAuxProjPath"));

        final String entry;
        final List<String> getters;

        Reader(String entry, List<String> getters) {
            this.entry = entry;
            this.getters = getters;
        }

        long call(long handle, Object project) {
            switch (this) {
                case OPEN: return JavaSCCInterface._openProject(handle, project);
                case GET: return JavaSCCInterface._getProjPath(handle, project, true, true);
                default: return JavaSCCInterface._reGetProjPath(handle, project, null, null, true, true);
            }
        }
    }

    /** One getter or setter call on a project object: the method and the value returned or received. */
    record Seen(String method, String value) {}

    /** Base of the project objects: every getter and setter call, in order. */
    abstract static class Recorder {
        final List<Seen> seen = new ArrayList<>();

        String got(String getter, String value) {
            seen.add(new Seen(getter, value));
            return value;
        }

        void received(String setter, String value) {
            seen.add(new Seen(setter, value));
        }

        List<String> methods() {
            return seen.stream().map(Seen::method).collect(Collectors.toList());
        }

        List<String> setters() {
            return methods().stream().filter(m -> m.startsWith("set")).collect(Collectors.toList());
        }

        List<String> getters() {
            return methods().stream().filter(m -> m.startsWith("get") || m.startsWith("reGet"))
                    .collect(Collectors.toList());
        }

        /** The value the only call of a setter received. */
        String valueOf(String setter) {
            List<Seen> calls = seen.stream().filter(s -> s.method().equals(setter)).collect(Collectors.toList());
            assertEquals(1, calls.size(), setter + " in " + seen);
            return calls.get(0).value();
        }

        void forget() {
            seen.clear();
        }
    }

    /** A project object with every getter and setter; reGetLocalPath has a value of its own. */
    static class Project extends Recorder {
        String user;
        String projectName;
        String localPath;
        String reLocalPath;
        String auxProjPath;

        Project(String user, String projectName, String localPath, String auxProjPath) {
            this.user = user;
            this.projectName = projectName;
            this.localPath = localPath;
            this.reLocalPath = localPath;
            this.auxProjPath = auxProjPath;
        }

        Project reLocal(String value) {
            reLocalPath = value;
            return this;
        }

        public String getUser() { return got("getUser", user); }
        public String getProjectName() { return got("getProjectName", projectName); }
        public String getLocalPath() { return got("getLocalPath", localPath); }
        public String reGetLocalPath() { return got("reGetLocalPath", reLocalPath); }
        public String getAuxProjPath() { return got("getAuxProjPath", auxProjPath); }
        public void setUser(String value) { received("setUser", value); user = value; }
        public void setProjectName(String value) { received("setProjectName", value); projectName = value; }
        public void setLocalPath(String value) { received("setLocalPath", value); localPath = value; }
        public void setAuxProjPath(String value) { received("setAuxProjPath", value); auxProjPath = value; }
    }
}
