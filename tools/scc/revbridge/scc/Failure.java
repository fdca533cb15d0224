// SPDX-License-Identifier: Apache-2.0
package revbridge.scc;

/** A command that cannot run; the message is a sentence for the user. */
final class Failure extends Exception {
    private static final long serialVersionUID = 1L;
    static final int USAGE = 2;

    final int status;

    Failure(String message) {
        this(message, USAGE);
    }

    Failure(String message, int status) {
        super(message);
        this.status = status;
    }
}
