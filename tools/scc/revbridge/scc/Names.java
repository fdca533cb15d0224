// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import java.util.List;
import revbridge.SccCapability;
import revbridge.SccMessage;
import revbridge.SccResult;
import revbridge.SccStatus;

/**
 * The SCC API's names for result codes, capability bits, file statuses,
 * message types and commands; all but those of commands are revbridge.jar's,
 * made from the C declarations.
 */
final class Names {
    private Names() {}

    static final long CAP_RUNSCC = SccCapability.SCC_CAP_RUNSCC;
    static final long CAP_GETPROJPATH = SccCapability.SCC_CAP_GETPROJPATH;
    static final long I_PROJECTCREATED = SccResult.SCC_I_PROJECTCREATED;
    static final long E_UNKNOWNPROJECT = SccResult.SCC_E_UNKNOWNPROJECT;
    static final String[] COMMANDS = {
        "get", "checkout", "checkin", "uncheckout", "add", "remove", "diff", "history", "rename", "properties"
    };

    /** SCC_OK, SCC_I_..., SCC_E_..., or "SCC code N" for a code the API does not name. */
    static String result(long code) {
        return SccResult.name(code);
    }

    static boolean isError(long code) {
        return SccResult.isError(code);
    }

    /** The SCC_CAP_ names of the bits set, lowest bit first. */
    static List<String> capabilities(long bits) {
        return SccCapability.names(bits);
    }

    /** The SCC_STATUS_ names of a status word: NOTCONTROLLED for 0, INVALID for -1. */
    static List<String> status(int status) {
        return SccStatus.names(status);
    }

    static String messageType(int type) {
        return SccMessage.name(type);
    }

    /** The command number of a name ("checkout", "undo") or of a number 0 to 9; -1 when neither. */
    static int command(String text) {
        if (text.equals("undo")) return 3;
        for (int i = 0; i < COMMANDS.length; i++) {
            if (COMMANDS[i].equalsIgnoreCase(text)) return i;
        }
        try {
            int number = Integer.parseInt(text);
            return number >= 0 && number < COMMANDS.length ? number : -1;
        } catch (NumberFormatException e) {
            return -1;
        }
    }
}
