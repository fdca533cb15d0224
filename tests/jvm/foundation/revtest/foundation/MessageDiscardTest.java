// SPDX-License-Identifier: Apache-2.0
package revtest.foundation;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import revtest.support.Provider;
import revbridge.Project;
import revtest.support.Registry;

/**
 * The message list is shared by every record: building a record, or tearing
 * one down after a failed start, discards the messages collected so far.
 */
class MessageDiscardTest {
    private static final String KEY = "Software\\Test\\Recording";
    private static final String FAILING = "Software\\Test\\Failing";
    private static final String[] FILES = {"a.txt"};

    private long first;

    @BeforeEach
    void setUp() {
        Registry.clear();
        Provider.reset();
        Registry.install("a.reg", "Recording", KEY, Provider.library(Provider.RECORDING));
        Registry.install("b.reg", "Failing", FAILING, Provider.library(Provider.NO_INITIALIZE));
        first = JavaSCCInterface._initialize(KEY);
        assertNotEquals(0, first);
        assertEquals(0, JavaSCCInterface._openProject(first, new Project("u", "p", "/l", "")));
        Provider.set("message.SccCheckout.1", "1 checked out");
        Provider.set("message.SccCheckout.2", "-1 warned");
        Provider.set("message.SccCheckout.3", "4 cancel?");
    }

    private static List<String> errList(long handle) {
        return List.of(JavaSCCInterface._getErrList(handle));
    }

    @Test
    void messagesWaitUntilFetched() {
        assertEquals(0, JavaSCCInterface._checkout(first, 1, FILES, "c"));
        assertEquals(3, Provider.calls("TextOut").size());
        assertEquals(List.of("1 checked out", "-1 warned"), errList(first));
        assertEquals(List.of(), errList(first));
    }

    @Test
    void secondRecordDiscardsTheMessagesCollectedSoFar() {
        assertEquals(0, JavaSCCInterface._checkout(first, 1, FILES, "c"));
        long second = JavaSCCInterface._initialize(KEY);
        assertNotEquals(0, second);
        assertEquals(List.of(), errList(first));
        assertEquals(List.of(), errList(second));
        // Messages after it are collected again.
        assertEquals(0, JavaSCCInterface._checkout(first, 1, FILES, "c"));
        assertEquals(List.of("1 checked out", "-1 warned"), errList(second));
    }

    @Test
    void failedStartDiscardsThemToo() {
        for (String key : new String[] {FAILING, "Software\\Test\\Nowhere"}) {
            assertEquals(0, JavaSCCInterface._checkout(first, 1, FILES, "c"));
            assertEquals(0, JavaSCCInterface._initialize(key), key);
            assertEquals(List.of(), errList(first), key);
            // The cleared list fills again.
            assertEquals(0, JavaSCCInterface._checkout(first, 1, FILES, "c"));
            assertEquals(List.of("1 checked out", "-1 warned"), errList(first), key);
        }
    }

    @Test
    void manyMessagesBeforeADiscard() {
        Provider.set("message.SccCheckout.repeat", 100);
        assertEquals(0, JavaSCCInterface._checkout(first, 1, FILES, "c"));
        assertEquals(102, errList(first).size());
        assertEquals(0, JavaSCCInterface._checkout(first, 1, FILES, "c"));
        assertNotEquals(0, JavaSCCInterface._initialize(KEY));
        assertEquals(List.of(), errList(first));
    }
}
