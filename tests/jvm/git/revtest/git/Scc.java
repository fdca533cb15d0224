// SPDX-License-Identifier: Apache-2.0
package revtest.git;

/** The SCC API values the tests compare with. */
final class Scc {
    private Scc() {}

    static final int CONTROLLED = 0x0001;
    static final int CHECKEDOUT = 0x0002;
    static final int OUTOTHER = 0x0004;
    static final int DELETED = 0x0040;
    static final int MERGED = 0x0100;
    static final int MODIFIED = 0x0800;
    static final int OUTBYUSER = 0x1000;
    static final int MINE = CONTROLLED | CHECKEDOUT | OUTBYUSER;
    static final int EDITED = MINE | MODIFIED;

    static final long OK = 0;
    static final long I_FILEDIFFERS = 6;
    static final long I_PROJECTCREATED = 3;
    static final long E_INITIALIZEFAILED = -1;
    static final long E_UNKNOWNPROJECT = -2;
    static final long E_NOTCHECKEDOUT = -4;
    static final long E_ALREADYCHECKEDOUT = -5;
    static final long E_ACCESSFAILURE = -8;
    static final long E_CHECKINCONFLICT = -9;
    static final long E_FILEALREADYEXISTS = -10;
    static final long E_FILENOTCONTROLLED = -11;
    static final long E_FILEISCHECKEDOUT = -12;
    static final long E_OPNOTSUPPORTED = -14;
    static final long E_OPNOTPERFORMED = -16;
    static final long E_INVALIDFILEPATH = -24;
    static final long E_PROJNOTOPEN = -25;
    static final long E_FILENOTEXIST = -28;

    static final int COMMAND_GET = 0;
    static final int COMMAND_CHECKOUT = 1;
    static final int COMMAND_CHECKIN = 2;
    static final int COMMAND_UNCHECKOUT = 3;
    static final int COMMAND_ADD = 4;
    static final int COMMAND_REMOVE = 5;
    static final int COMMAND_DIFF = 6;
}
