import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;

/**
 * Lists the installed providers, starts the first one, shows what it
 * reports, and works on a project with it, with the trace log on.
 */
public class Demo {
    /** The project object: the bridge reads and writes it through these methods. */
    public static class Project {
        String user = System.getProperty("user.name");
        String projectName = "$/demo";
        String localPath = System.getProperty("user.dir");
        String auxProjPath = "";

        public String getUser() { return user; }
        public String getProjectName() { return projectName; }
        public String getLocalPath() { return localPath; }
        public String reGetLocalPath() { return localPath; }
        public String getAuxProjPath() { return auxProjPath; }
        public void setUser(String value) { user = value; }
        public void setProjectName(String value) { projectName = value; }
        public void setLocalPath(String value) { localPath = value; }
        public void setAuxProjPath(String value) { auxProjPath = value; }
    }

    public static void main(String[] args) throws Exception {
        String[] providers = JavaSCCInterface._getProviders();
        if (providers == null || providers.length == 0) {
            System.out.println("No source-control provider is installed.");
            return;
        }
        System.out.println("Installed providers:");
        for (String name : providers) {
            System.out.println("  " + name + " -> " + JavaSCCInterface._getProviderKey(name));
        }

        String key = JavaSCCInterface._getProviderKey(providers[0]);
        long scc = JavaSCCInterface._initialize(key);
        if (scc == 0) {
            System.out.println("The provider " + providers[0] + " could not be started.");
            return;
        }
        long version = JavaSCCInterface._getVersion(scc);
        System.out.println("Started " + key + ":");
        System.out.println("  name:         " + JavaSCCInterface._getSCCName(scc));
        System.out.println("  version:      " + (version >> 16) + "." + (version & 0xFFFF));
        System.out.printf("  capabilities: 0x%08x%n", JavaSCCInterface._getCapabilities(scc));

        Path trace = Paths.get(args.length > 0 ? args[0] : "demo-trace.log");
        Files.deleteIfExists(trace);
        JavaSCCInterface._setTracing(scc, 4, trace.toString());

        String[] files = {"src/main.c", "src/util.c", "README"};
        System.out.println("Working on a project:");
        System.out.println("  open:      " + JavaSCCInterface._openProject(scc, new Project()));
        System.out.println("  checkout:  " + JavaSCCInterface._checkout(scc, 2, files, "fixing the build"));
        int[] statuses = JavaSCCInterface._queryInfo(scc, files.length, files);
        StringBuilder shown = new StringBuilder();
        for (int i = 0; i < files.length; i++) shown.append(String.format(" %s=0x%x", files[i], statuses[i]));
        System.out.println("  status:   " + shown);
        System.out.println("  populate:  " + JavaSCCInterface._populateList(scc, 2, files.length, files));
        System.out.println("    keep:    " + Arrays.toString(JavaSCCInterface._getPopulateList(scc, 1)));
        System.out.println("    remove:  " + Arrays.toString(JavaSCCInterface._getPopulateList(scc, 0)));
        System.out.println("  checkin:   " + JavaSCCInterface._checkin(scc, 1, files, "fixed"));
        System.out.println("  close:     " + JavaSCCInterface._closeProject(scc));
        System.out.println("What the provider said:");
        for (String message : JavaSCCInterface._getErrList(scc)) System.out.println("  " + message);
        System.out.println("Uninitialize: " + JavaSCCInterface._uninitialize(scc));

        System.out.println("Trace log at level 4 (" + trace + "):");
        for (String line : Files.readAllLines(trace)) System.out.println("  " + line);
    }
}
