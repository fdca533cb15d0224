// SPDX-License-Identifier: Apache-2.0
package revbench;

import com.sun.jna.Library;
import com.sun.jna.Pointer;
import com.sun.jna.ptr.IntByReference;
import com.sun.jna.ptr.PointerByReference;

/** The provider called from Java through JNA, as a user of JNA would declare it. */
public interface JnaProvider extends Library {
    int SccInitialize(PointerByReference context, Pointer window, String callerName, byte[] sccName,
            IntByReference capabilities, byte[] auxPathLabel, IntByReference checkoutCommentLength,
            IntByReference commentLength);

    int SccGetVersion();

    int SccCheckout(Pointer context, Pointer window, int count, String[] names, String comment,
            int flags, Pointer options);
}
