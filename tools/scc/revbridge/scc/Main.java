// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import java.io.BufferedOutputStream;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.nio.charset.Charset;
import java.util.Arrays;

/**
 * scc: drives a source-control provider through the bridge's natives, the
 * way an IDE would, one command per run.  Exit status 0 when every call
 * succeeded, 1 when the provider answered with an SCC_E_ code, 2 when the
 * command could not run at all.
 */
public final class Main {
    private final PrintStream out;
    private final PrintStream err;

    Main(PrintStream out, PrintStream err) {
        this.out = out;
        this.err = err;
    }

    public static void main(String[] args) {
        // System.out's own encoding, over a stream that remembers a failed write.
        String encoding = System.getProperty("sun.stdout.encoding");
        Charset charset = encoding != null && Charset.isSupported(encoding) ? Charset.forName(encoding)
                : Charset.defaultCharset();
        Output output = new Output(new BufferedOutputStream(new FileOutputStream(FileDescriptor.out), 1 << 16));
        PrintStream out = new PrintStream(output, false, charset);
        int status = new Main(out, System.err).run(args);
        out.flush();
        System.exit(status(status, output, System.err));
    }

    /**
     * The exit status once the output is written: a write that failed is a
     * failure (2), except that a reader who went away (`scc status | head -1`)
     * ends scc quietly with 141, the status git gets from SIGPIPE.
     */
    static int status(int status, Output output, PrintStream err) {
        if (output.failure() == null) return status;
        if (output.readerGone()) return 141;
        err.println("scc: the output could not be written: " + output.failure().getMessage() + ".");
        return 2;
    }

    int run(String[] args) {
        boolean json = Arrays.asList(args).contains("--json");
        Options options = null;
        try {
            options = Options.parse(args);
            return run(options);
        } catch (Failure failure) {
            return new Report(json, out, err, options != null ? options.command : null).fail(failure);
        } catch (OutOfMemoryError e) {
            // What the command built is garbage now: the sentence needs little.
            return new Report(json, out, err, options != null ? options.command : null).fail(new Failure(
                    "The JVM ran out of memory (" + e.getMessage() + "); give it more, e.g. SCC_JAVA_OPTIONS=-Xmx2g."));
        } catch (RuntimeException | Error e) {
            return new Report(json, out, err, options != null ? options.command : null).fail(new Failure(
                    "An unexpected " + e.getClass().getName()
                    + (e.getMessage() != null ? " (" + e.getMessage() + ")" : "") + " stopped the command."));
        }
    }

    private int run(Options options) throws Failure {
        if (options.help || "help".equals(options.command)) return Help.help(options, out);
        if (options.version) return Help.version(options.json, out);
        Report report = new Report(options.json, out, err, options.command);
        try {
            if (options.command == null) throw new Failure("Name a command; scc --help lists them.");
            if (options.command.equals("doctor")) return ProviderCommands.doctor(options);
            return report.finish(dispatch(options, report));
        } catch (Failure failure) {
            return report.fail(failure);
        } catch (LinkageError e) {
            return report.fail(new Failure("The bridge library revbridge could not be loaded from "
                    + System.getProperty("java.library.path") + ": " + e.getMessage()
                    + ". Set REVBRIDGE_LIB to the folder that holds it."));
        }
    }

    private static int dispatch(Options options, Report report) throws Failure {
        if (options.traceFile != null) Chosen.traceFile(options.traceFile);
        switch (options.command) {
            case "providers":
                return ProviderCommands.providers(report);
            case "info":
                return ProviderCommands.info(options, report);
            case "open":
            case "init":
            case "status":
            case "get":
            case "checkout":
            case "checkin":
            case "undo":
            case "add":
            case "remove":
            case "diff":
            case "history":
            case "properties":
            case "populate":
            case "run":
                return ProjectCommands.project(options, report);
            default:
                throw new Failure("There is no command \"" + options.command + "\"; scc --help lists them.");
        }
    }
}
