// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** The SCC API's names for result codes, capability bits, file statuses, message types and commands. */
final class Names {
    private Names() {}

    private static final Map<Long, String> RESULTS = new LinkedHashMap<>();
    private static final Map<Long, String> CAPABILITIES = new LinkedHashMap<>();
    private static final Map<Integer, String> STATUSES = new LinkedHashMap<>();
    private static final Map<Integer, String> MESSAGE_TYPES = new LinkedHashMap<>();
    static final long CAP_RUNSCC = 0x20;
    static final long CAP_GETPROJPATH = 0x200;
    static final long I_PROJECTCREATED = 3;
    static final String[] COMMANDS = {
        "get", "checkout", "checkin", "uncheckout", "add", "remove", "diff", "history", "rename", "properties"
    };

    static {
        String[] results = {
            "7 SCC_I_SHARESUBPROJOK", "6 SCC_I_FILEDIFFERS", "5 SCC_I_RELOADFILE", "4 SCC_I_FILENOTAFFECTED",
            "3 SCC_I_PROJECTCREATED", "2 SCC_I_OPERATIONCANCELED", "1 SCC_I_ADV_SUPPORT", "0 SCC_OK",
            "-1 SCC_E_INITIALIZEFAILED", "-2 SCC_E_UNKNOWNPROJECT", "-3 SCC_E_COULDNOTCREATEPROJECT",
            "-4 SCC_E_NOTCHECKEDOUT", "-5 SCC_E_ALREADYCHECKEDOUT", "-6 SCC_E_FILEISLOCKED",
            "-7 SCC_E_FILEOUTEXCLUSIVE", "-8 SCC_E_ACCESSFAILURE", "-9 SCC_E_CHECKINCONFLICT",
            "-10 SCC_E_FILEALREADYEXISTS", "-11 SCC_E_FILENOTCONTROLLED", "-12 SCC_E_FILEISCHECKEDOUT",
            "-13 SCC_E_NOSPECIFIEDVERSION", "-14 SCC_E_OPNOTSUPPORTED", "-15 SCC_E_NONSPECIFICERROR",
            "-16 SCC_E_OPNOTPERFORMED", "-17 SCC_E_TYPENOTSUPPORTED", "-18 SCC_E_VERIFYMERGE",
            "-19 SCC_E_FIXMERGE", "-20 SCC_E_SHELLFAILURE", "-21 SCC_E_INVALIDUSER",
            "-22 SCC_E_PROJECTALREADYOPEN", "-23 SCC_E_PROJSYNTAXERR", "-24 SCC_E_INVALIDFILEPATH",
            "-25 SCC_E_PROJNOTOPEN", "-26 SCC_E_NOTAUTHORIZED", "-27 SCC_E_FILESYNTAXERR",
            "-28 SCC_E_FILENOTEXIST", "-29 SCC_E_CONNECTIONFAILURE", "-30 SCC_E_UNKNOWNERROR",
            "-31 SCC_E_BACKGROUNDGETINPROGRESS"
        };
        for (String entry : results) {
            String[] parts = entry.split(" ");
            RESULTS.put(Long.parseLong(parts[0]), parts[1]);
        }
        String[] capabilities = {
            "REMOVE", "RENAME", "DIFF", "HISTORY", "PROPERTIES", "RUNSCC", "GETCOMMANDOPTIONS", "QUERYINFO",
            "GETEVENTS", "GETPROJPATH", "ADDFROMSCC", "COMMENTCHECKOUT", "COMMENTCHECKIN", "COMMENTADD",
            "COMMENTREMOVE", "TEXTOUT", "CREATESUBPROJECT", "GETPARENTPROJECT", "BATCH", "DIRECTORYSTATUS",
            "DIRECTORYDIFF", "ADD_STORELATEST", "HISTORY_MULTFILE", "IGNORECASE", "IGNORESPACE", "POPULATELIST",
            "COMMENTPROJECT", "MULTICHECKOUT", "DIFFALWAYS", "GET_NOUI", "REENTRANT", "SCCFILE"
        };
        for (int bit = 0; bit < capabilities.length; bit++) {
            CAPABILITIES.put(1L << bit, "SCC_CAP_" + capabilities[bit]);
        }
        String[] statuses = {
            "CONTROLLED", "CHECKEDOUT", "OUTOTHER", "OUTEXCLUSIVE", "OUTMULTIPLE", "OUTOFDATE", "DELETED",
            "LOCKED", "MERGED", "SHARED", "PINNED", "MODIFIED", "OUTBYUSER", "NOMERGE", "RESERVED_1",
            "RESERVED_2"
        };
        for (int bit = 0; bit < statuses.length; bit++) {
            STATUSES.put(1 << bit, "SCC_STATUS_" + statuses[bit]);
        }
        String[] types = {"INFO", "WARNING", "ERROR", "STATUS", "DOCANCEL", "STARTCANCEL", "STOPCANCEL"};
        for (int i = 0; i < types.length; i++) MESSAGE_TYPES.put(i + 1, "SCC_MSG_" + types[i]);
    }

    /** SCC_OK, SCC_I_..., SCC_E_..., or "SCC code N" for a code the API does not name. */
    static String result(long code) {
        String name = RESULTS.get(code);
        return name != null ? name : "SCC code " + code;
    }

    static boolean isError(long code) {
        return code < 0;
    }

    /** The SCC_CAP_ names of the bits set, lowest bit first. */
    static List<String> capabilities(long bits) {
        List<String> names = new ArrayList<>();
        for (Map.Entry<Long, String> entry : CAPABILITIES.entrySet()) {
            if ((bits & entry.getKey()) != 0) names.add(entry.getValue());
        }
        return names;
    }

    /** The SCC_STATUS_ names of a status word: NOTCONTROLLED for 0, INVALID for -1. */
    static List<String> status(int status) {
        List<String> names = new ArrayList<>();
        if (status == -1) {
            names.add("SCC_STATUS_INVALID");
        } else if (status == 0) {
            names.add("SCC_STATUS_NOTCONTROLLED");
        } else {
            for (Map.Entry<Integer, String> entry : STATUSES.entrySet()) {
                if ((status & entry.getKey()) != 0) names.add(entry.getValue());
            }
            int unnamed = status & ~0xFFFF;
            if (unnamed != 0) names.add(String.format("0x%x", unnamed));
        }
        return names;
    }

    static String messageType(int type) {
        String name = MESSAGE_TYPES.get(type);
        return name != null ? name : "message type " + type;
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
