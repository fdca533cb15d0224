// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import java.io.File;
import java.util.ArrayList;
import java.util.List;

/**
 * The command line: one command, its options and its operands, in any order.
 * An option's value follows it, or is joined to it as git allows:
 * --message=TEXT, -mTEXT, -CDIR.
 */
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
    boolean create;
    boolean verbose;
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
            String name = arg;
            String joined = null;
            if (arg.startsWith("--")) {
                int equals = arg.indexOf('=');
                if (equals > 0) {
                    name = arg.substring(0, equals);
                    joined = arg.substring(equals + 1);
                }
            } else if (arg.length() > 2 && (arg.startsWith("-m") || arg.startsWith("-C"))) {
                name = arg.substring(0, 2);
                joined = arg.substring(2);
            }
            if (!takesValue(name)) {
                if (joined != null) throw new Failure("The option " + name + " takes no value.");
                switch (name) {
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
                    case "--create":
                        options.create = true;
                        break;
                    case "-v":
                    case "--verbose":
                        options.verbose = true;
                        break;
                    default:
                        throw new Failure("There is no option " + arg + "; scc --help lists them.");
                }
                continue;
            }
            String value;
            if (joined != null) {
                value = joined;
            } else if (i + 1 < args.length) {
                value = args[++i];
            } else {
                throw new Failure("The option " + name + " needs a value.");
            }
            switch (name) {
                case "--provider":
                    options.provider = value;
                    break;
                case "--trace":
                    options.traceFile = value;
                    break;
                case "--level":
                    options.traceLevel = level(value);
                    break;
                case "-m":
                case "--message":
                    options.message = value;
                    break;
                case "-C":
                case "--folder":
                    // Each one relative to the one before, as in git.
                    options.folder = options.folder == null || new File(value).isAbsolute()
                            ? value
                            : new File(options.folder, value).getPath();
                    break;
                case "--project":
                    options.projectName = value;
                    break;
                case "--user":
                    options.user = value;
                    break;
                case "--aux":
                    options.auxProjPath = value;
                    break;
                default:
                    throw new IllegalStateException(name);
            }
        }
        return options;
    }

    private static boolean takesValue(String option) {
        switch (option) {
            case "--provider":
            case "--trace":
            case "--level":
            case "-m":
            case "--message":
            case "-C":
            case "--folder":
            case "--project":
            case "--user":
            case "--aux":
                return true;
            default:
                return false;
        }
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
