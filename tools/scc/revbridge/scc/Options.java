package revbridge.scc;

import java.util.ArrayList;
import java.util.List;

/** The command line: one command, its options and its operands, in any order. */
final class Options {
    String command;
    final List<String> operands = new ArrayList<>();
    String provider;
    String traceFile;
    int traceLevel = 4;
    boolean json;
    String message;
    String folder;
    String projectName;
    String user;
    String auxProjPath;
    boolean help;
    boolean version;

    static Options parse(String[] args) throws Failure {
        Options options = new Options();
        boolean operandsOnly = false;
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            if (operandsOnly || !arg.startsWith("-") || arg.equals("-")) {
                if (options.command == null) {
                    options.command = arg;
                } else {
                    options.operands.add(arg);
                }
                continue;
            }
            switch (arg) {
                case "--":
                    operandsOnly = true;
                    break;
                case "--json":
                    options.json = true;
                    break;
                case "-h":
                case "--help":
                    options.help = true;
                    break;
                case "--version":
                    options.version = true;
                    break;
                case "--provider":
                    options.provider = value(args, ++i, arg);
                    break;
                case "--trace":
                    options.traceFile = value(args, ++i, arg);
                    break;
                case "--level":
                    options.traceLevel = level(value(args, ++i, arg));
                    break;
                case "-m":
                case "--message":
                    options.message = value(args, ++i, arg);
                    break;
                case "-C":
                case "--folder":
                    options.folder = value(args, ++i, arg);
                    break;
                case "--project":
                    options.projectName = value(args, ++i, arg);
                    break;
                case "--user":
                    options.user = value(args, ++i, arg);
                    break;
                case "--aux":
                    options.auxProjPath = value(args, ++i, arg);
                    break;
                default:
                    throw new Failure("There is no option " + arg + "; scc --help lists them.");
            }
        }
        return options;
    }

    private static String value(String[] args, int index, String option) throws Failure {
        if (index >= args.length) throw new Failure("The option " + option + " needs a value.");
        return args[index];
    }

    private static int level(String text) throws Failure {
        try {
            int level = Integer.parseInt(text);
            if (level >= 0 && level <= 4) return level;
        } catch (NumberFormatException e) {
            // falls through to the sentence below
        }
        throw new Failure("The trace level must be a number from 0 to 4, not \"" + text + "\".");
    }
}
