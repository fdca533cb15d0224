import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/** Lists the installed providers, starts the first one and shows what it reports. */
public class Demo {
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
        long handle = JavaSCCInterface._initialize(key);
        if (handle == 0) {
            System.out.println("The provider " + providers[0] + " could not be started.");
            return;
        }
        long version = JavaSCCInterface._getVersion(handle);
        long capabilities = JavaSCCInterface._getCapabilities(handle);
        System.out.println("Started " + key + ":");
        System.out.println("  name:         " + JavaSCCInterface._getSCCName(handle));
        System.out.println("  version:      " + (version >> 16) + "." + (version & 0xFFFF));
        System.out.printf("  capabilities: 0x%08x%n", capabilities);

        Path trace = Paths.get(args.length > 0 ? args[0] : "demo-trace.log");
        Files.deleteIfExists(trace);
        JavaSCCInterface._setTracing(handle, 1, trace.toString());
        System.out.println("Trace log at level 1 (" + trace + "):");
        for (String line : Files.readAllLines(trace)) System.out.println("  " + line);
        System.out.println("Uninitialize: " + JavaSCCInterface._uninitialize(handle));
    }
}
