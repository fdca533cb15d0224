// SPDX-License-Identifier: Apache-2.0
package revtest.files;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;

/** The natives that hand a list of files to the provider and return its code. */
enum ListOp {
    GET_FILES("SccGet", "Getting files", 0, false, true) {
        long call(long h, long count, String[] names, String comment) {
            return JavaSCCInterface._getFiles(h, count, names);
        }
    },
    CHECKOUT("SccCheckout", "checking out", 1, true, true) {
        long call(long h, long count, String[] names, String comment) {
            return JavaSCCInterface._checkout(h, count, names, comment);
        }
    },
    CHECKIN("SccCheckin", "checking in", 2, true, true) {
        long call(long h, long count, String[] names, String comment) {
            return JavaSCCInterface._checkin(h, count, names, comment);
        }
    },
    UNCHECKOUT("SccUncheckout", "Undo checkout", 3, false, true) {
        long call(long h, long count, String[] names, String comment) {
            return JavaSCCInterface._uncheckout(h, count, names);
        }
    },
    // SccAdd takes one option word per file instead of the flags.
    ADD("SccAdd", "Add", 4, true, false) {
        long call(long h, long count, String[] names, String comment) {
            return JavaSCCInterface._add(h, count, names, comment);
        }
    },
    REMOVE("SccRemove", "Removing", 5, true, true) {
        long call(long h, long count, String[] names, String comment) {
            return JavaSCCInterface._remove(h, count, names, comment);
        }
    },
    HISTORY("SccHistory", "History", 7, false, true) {
        long call(long h, long count, String[] names, String comment) {
            return JavaSCCInterface._history(h, count, names);
        }
    },
    RUN_SCC("SccRunScc", "Launching native UI", -1, false, false) {
        long call(long h, long count, String[] names, String comment) {
            return JavaSCCInterface._runScc(h, count, names);
        }
    };

    /** The provider entry point. */
    final String entry;
    /** The words of its trace markers. */
    final String words;
    /** The option slot handed on, or -1 for none. */
    final int slot;
    final boolean takesComment;
    final boolean takesFlags;

    ListOp(String entry, String words, int slot, boolean takesComment, boolean takesFlags) {
        this.entry = entry;
        this.words = words;
        this.slot = slot;
        this.takesComment = takesComment;
        this.takesFlags = takesFlags;
    }

    /** Calls the native; the comment is ignored by those that take none. */
    abstract long call(long handle, long count, String[] names, String comment);
}
