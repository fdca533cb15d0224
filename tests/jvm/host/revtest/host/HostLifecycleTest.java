// SPDX-License-Identifier: Apache-2.0
package revtest.host;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Collectors;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revtest.support.Registry;
import revtest.support.Trace;

/**
 * A provider whose key says "OutOfProcess"=dword:1 runs in a host process of
 * its own, one per record, started beside the bridge, ended after
 * SccUninitialize; a key without the value is loaded into the JVM.
 */
class HostLifecycleTest {
    private String key;

    @BeforeEach
    void setUp() {
        key = Fixtures.installOutOfProcess();
        assertEquals(List.of(), Fixtures.children(), "children before: " + Fixtures.describeChildren());
    }

    @Test
    void eachRecordHasAHostThatEndsAfterUninitialize() {
        long first = Fixtures.handle(key);
        long second = Fixtures.handle(key);
        List<ProcessHandle> hosts = Fixtures.children();
        assertEquals(2, hosts.size(), Fixtures.describeChildren());
        for (ProcessHandle host : hosts) {
            assertTrue(host.info().command().orElse("").endsWith("/revhost"), Fixtures.describeChildren());
        }
        // The library is loaded in each host, not in the JVM.
        assertEquals(List.of("Load", "SccInitialize", "Load", "SccInitialize"), Provider.entries());
        assertEquals(0x00010003L, JavaSCCInterface._getVersion(first));

        Provider.reset();
        assertEquals(0, JavaSCCInterface._uninitialize(first));
        assertEquals(List.of("SccUninitialize", "Unload"), Provider.entries());
        assertEquals(1, Fixtures.children().size(), Fixtures.describeChildren());

        // Later calls on that record give -15 at once and reach no provider,
        // but SccGetVersion, which takes no context: a host started for it
        // answers, as the library does in process; the other record goes on.
        Provider.reset();
        Path trace = Trace.into(first, 1);
        assertEquals(0x00010003L, JavaSCCInterface._getVersion(first));
        assertEquals(List.of("Load", "SccGetVersion", "Unload"), Provider.entries());
        assertEquals(1, Fixtures.children().size(), Fixtures.describeChildren());
        Provider.reset();
        assertEquals(-15, JavaSCCInterface._checkout(first, 1, new String[] {"a.txt"}, "c"));
        assertEquals(-15, JavaSCCInterface._uninitialize(first));
        assertEquals(List.of("> -->checking out", "> Provider was uninitialized", "> <--checking out",
                "> Provider was uninitialized"), Trace.afterSetting(trace));
        assertEquals(List.of(), List.of(JavaSCCInterface._getErrList(first)));
        assertEquals(0x00010003L, JavaSCCInterface._getVersion(second));
        assertEquals(List.of("SccGetVersion"), Provider.entries());

        assertEquals(0, JavaSCCInterface._uninitialize(second));
        assertEquals(List.of(), Fixtures.children(), Fixtures.describeChildren());
    }

    @Test
    void aJvmThatExitsLeavesNoHostBehind() throws Exception {
        String java = ProcessHandle.current().info().command().orElseThrow();
        String classes = Path.of(ExitWithoutUninitialize.class.getProtectionDomain().getCodeSource()
                .getLocation().toURI()).toString();
        Process jvm = new ProcessBuilder(java, "-cp", classes,
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                ExitWithoutUninitialize.class.getName(), key)
                .redirectErrorStream(true)
                .start();
        String output = new String(jvm.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(jvm.waitFor(60, TimeUnit.SECONDS));
        assertEquals("started", output.split("\n")[0]);
        // The host sees its channel close, unloads the library and ends.
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
        while (!Provider.entries().contains("Unload") && System.nanoTime() < deadline) Thread.sleep(20);
        assertEquals(List.of("Load", "SccInitialize", "Unload"), Provider.entries());
    }

    @Test
    void aJvmKilledDuringACallThatNeverReturnsLeavesNoHostBehind() throws Exception {
        Provider.set("fault.SccCheckout", "hang");
        String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        String classes = Path.of(ExitDuringCall.class.getProtectionDomain().getCodeSource()
                .getLocation().toURI()).toString();
        Process jvm = new ProcessBuilder(java, "-cp", classes,
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                ExitDuringCall.class.getName(), key)
                .redirectErrorStream(true)
                .start();
        String line = new java.io.BufferedReader(new java.io.InputStreamReader(jvm.getInputStream(),
                StandardCharsets.UTF_8)).readLine();
        long pid = Long.parseLong(String.valueOf(line).trim());
        assertNotEquals(0L, pid, line);
        try {
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
            while (!Provider.entries().contains("SccCheckout") && System.nanoTime() < deadline) Thread.sleep(20);
            assertTrue(Provider.entries().contains("SccCheckout"), Provider.entries().toString());
            // Killed, the JVM runs nothing of the bridge: the host sees its
            // channel close while the provider is still in the call, and ends.
            jvm.destroyForcibly();
            assertTrue(jvm.waitFor(60, TimeUnit.SECONDS));
            deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
            while (running(pid) && System.nanoTime() < deadline) Thread.sleep(20);
            assertTrue(!running(pid), "host " + pid + " still runs");
        } finally {
            ProcessHandle.of(pid).ifPresent(ProcessHandle::destroyForcibly);
        }
    }

    /** Starts a JVM that makes a record of the key and exits without _uninitialize. */
    private Process jvmExitingWithoutUninitialize() throws Exception {
        String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        String classes = Path.of(ExitWithoutUninitialize.class.getProtectionDomain().getCodeSource()
                .getLocation().toURI()).toString();
        return new ProcessBuilder(java, "-cp", classes,
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                ExitWithoutUninitialize.class.getName(), key)
                .redirectErrorStream(true)
                .start();
    }

    /** The provider host the JVM started, once there is one that has loaded the library. */
    private static long hostOf(Process jvm) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(20);
        while (System.nanoTime() < deadline) {
            List<ProcessHandle> hosts = jvm.toHandle().children().collect(Collectors.toList());
            if (hosts.size() == 1 && Provider.entries().contains("Load")) return hosts.get(0).pid();
            Thread.sleep(20);
        }
        throw new AssertionError("no host loaded the library: " + Provider.entries());
    }

    /** Waits for the process to end; whether it did within the time. */
    private static boolean ends(long pid, int seconds) throws InterruptedException {
        long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(seconds);
        while (running(pid) && System.nanoTime() < deadline) Thread.sleep(20);
        return !running(pid);
    }

    @Test
    void aJvmKilledWhileTheLibraryLoadsLeavesNoHostBehind() throws Exception {
        Provider.set("load.sleep", 60);
        Process jvm = jvmExitingWithoutUninitialize();
        long pid = hostOf(jvm);
        try {
            jvm.destroyForcibly();
            assertTrue(jvm.waitFor(60, TimeUnit.SECONDS));
            // The provider is still in its constructor: the host ends anyway.
            assertTrue(ends(pid, 20), "host " + pid + " still runs");
            assertEquals(List.of("Load"), Provider.entries());
        } finally {
            ProcessHandle.of(pid).ifPresent(ProcessHandle::destroyForcibly);
        }
    }

    @Test
    void aHostWhoseJvmIsGoneGetsOnlyAWhileToUnload() throws Exception {
        Provider.set("unload.sleep", 60);
        Process jvm = jvmExitingWithoutUninitialize();
        // Lines, not the whole output: the host shares the JVM's standard
        // output until it ends.
        java.io.BufferedReader output = new java.io.BufferedReader(
                new java.io.InputStreamReader(jvm.getInputStream(), StandardCharsets.UTF_8));
        assertEquals("started", output.readLine());
        long pid = Long.parseLong(String.valueOf(output.readLine()).trim());
        assertNotEquals(0L, pid);
        assertTrue(jvm.waitFor(60, TimeUnit.SECONDS));
        try {
            // The host unloads the library in order, which never ends; it
            // is given as long as a bridge gives it.
            assertTrue(ends(pid, 20), "host " + pid + " still runs");
            assertEquals(List.of("Load", "SccInitialize", "Unload"), Provider.entries());
        } finally {
            ProcessHandle.of(pid).ifPresent(ProcessHandle::destroyForcibly);
        }
    }

    /** Whether a process runs (an ended one that its new parent has not collected does not). */
    private static boolean running(long pid) {
        try {
            String stat = java.nio.file.Files.readString(Path.of("/proc", Long.toString(pid), "stat"));
            return stat.charAt(stat.lastIndexOf(')') + 2) != 'Z';
        } catch (java.io.IOException gone) {
            return false;
        }
    }

    @Test
    void aFailedStartLeavesNoHost() {
        for (String fault : new String[] {"result.SccInitialize=-3", "fault.SccInitialize=crash",
                "fault.SccInitialize=exit 4"}) {
            Provider.reset();
            String[] setting = fault.split("=", 2);
            Provider.set(setting[0], setting[1]);
            assertEquals(0, JavaSCCInterface._initialize(key), fault);
            assertEquals(List.of(), Fixtures.children(), fault + ": " + Fixtures.describeChildren());
        }
        // SccUninitialize still runs in the host when SccInitialize failed.
        Provider.reset();
        Provider.set("result.SccInitialize", -3);
        assertEquals(0, JavaSCCInterface._initialize(key));
        assertEquals(List.of("Load", "SccInitialize", "SccUninitialize", "Unload"), Provider.entries());
    }

    @Test
    void aProviderThatCannotBeLoadedInTheHostGivesNoRecord() {
        Registry.clear();
        Registry.install("provider.reg", "Missing", "Software\\Test\\Missing", "/nonexistent/provider.so");
        Registry.write("host.reg",
                "[HKEY_LOCAL_MACHINE\\Software\\Test\\Missing]\r\n\"OutOfProcess\"=dword:00000001\r\n");
        assertEquals(0, JavaSCCInterface._initialize("Software\\Test\\Missing"));
        assertEquals(List.of(), Fixtures.children(), Fixtures.describeChildren());
    }

    @Test
    void otherValuesOfOutOfProcessLoadIntoTheJvm() {
        for (String value : new String[] {"dword:00000000", "dword:00000002", "\"1\"", "hex:01"}) {
            Registry.write("host.reg", "[HKEY_LOCAL_MACHINE\\" + key + "]\r\n\"OutOfProcess\"=" + value + "\r\n");
            long handle = Fixtures.handle(key);
            assertEquals(List.of(), Fixtures.children(), value + ": " + Fixtures.describeChildren());
            assertNotEquals(0, JavaSCCInterface._getVersion(handle));
        }
    }
}
