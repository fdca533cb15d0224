// SPDX-License-Identifier: Apache-2.0
package revtest.project;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.obrek.vantae.managedprojects.scci.JavaSCCInterface;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import org.junit.jupiter.api.Test;
import revtest.support.InProcessOnly;
import revtest.support.Provider;

/**
 * The locale _initialize selects is the bridge's own.  The recording provider
 * changes the locale of the whole process (setlocale) and reports it as it
 * finds it: the bridge's conversions keep following the user's default
 * locale, and a later _initialize leaves the process locale as the provider
 * set it.  Runs in C.UTF-8 and in "C"; the provider switches to the other.
 */
class LocaleIsolationTest {
    private static final String E_ACUTE = "\u00e9";

    /** What the provider receives as file names for one _checkout. */
    private static List<String> namesReceived(long handle) {
        int before = Provider.calls("SccCheckout").size();
        assertEquals(0, JavaSCCInterface._checkout(handle, 2, new String[] {"a", E_ACUTE}, null));
        List<Provider.Call> calls = Provider.calls("SccCheckout");
        assertEquals(before + 1, calls.size());
        return calls.get(before).names("names");
    }

    @Test
    @InProcessOnly
    void theProcessLocaleAndTheBridgeLocaleGoTheirOwnWays() {
        boolean utf8 = Fixtures.utf8();
        String other = utf8 ? "C" : "C.UTF-8";
        Locale javaLocale = Locale.getDefault();
        String key = Fixtures.install(Provider.RECORDING);
        Provider.set("process.locale", other);
        long first = Fixtures.handle(key);
        String original = Provider.only("SccInitialize").text("locale");
        List<String> expected = Arrays.asList("a", utf8 ? E_ACUTE : null);
        try {
            assertEquals(expected, namesReceived(first), "after the process switched to " + other);

            long second = Fixtures.handle(key);
            List<Provider.Call> starts = Provider.calls("SccInitialize");
            assertEquals(2, starts.size());
            assertEquals(other, starts.get(1).text("locale"), "_initialize changed the process locale");
            assertEquals(expected, namesReceived(second));
            assertEquals(expected, namesReceived(first));
            assertEquals(javaLocale, Locale.getDefault());
        } finally {
            Provider.set("process.locale", original);
            Fixtures.handle(key);
        }
    }

    @Test
    @InProcessOnly
    void everyInitializeSelectsTheLocaleAgainEvenOneThatFails() {
        boolean utf8 = Fixtures.utf8();
        String mine = System.getenv("LC_ALL");
        String other = utf8 ? "C" : "C.UTF-8";
        String key = Fixtures.install(Provider.RECORDING);
        long handle = Fixtures.handle(key);
        List<String> inMine = Arrays.asList("a", utf8 ? E_ACUTE : null);
        List<String> inOther = Arrays.asList("a", utf8 ? null : E_ACUTE);
        try {
            // The provider changes the user's default locale of the process, through LC_ALL.
            Provider.set("process.setenv", "LC_ALL=" + other);
            assertEquals(0, JavaSCCInterface._openProject(handle, null));
            assertEquals(inMine, namesReceived(handle), "selected at _initialize only");
            assertEquals(0, JavaSCCInterface._initialize("Software\\Test\\nothing-here"));
            assertEquals(inOther, namesReceived(handle), "a failing _initialize selects too, for every record");
        } finally {
            Provider.set("process.setenv", "LC_ALL=" + mine);
            assertEquals(0, JavaSCCInterface._openProject(handle, null));
            assertEquals(0, JavaSCCInterface._initialize("Software\\Test\\nothing-here"));
        }
        assertEquals(inMine, namesReceived(handle));
    }
}
