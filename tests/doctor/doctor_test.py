#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""revdoctor against broken registries: each case writes its fixtures (on
Linux into a registry folder, under Wine into Wine's registry, in the view of
the program or the other one), runs revdoctor --json and the text report,
and checks the findings.

usage: doctor_test.py --doctor PROGRAM --providers DIR --work DIR
                      [--wine VIEW --foreign DLL] CASE...
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# `wine` for the harness: a program that Wine could not start is started
# once more.
WINE_START = os.path.join(HERE, "..", "windows", "wine-start.sh")


class Setup:
    def __init__(self, args):
        self.doctor = args.doctor
        self.providers = args.providers
        self.work = args.work
        self.view = args.wine
        self.foreign = args.foreign
        self.wine = args.wine is not None
        self.version = args.version
        self.ext = ".dll" if self.wine else ".so"

    def native_path(self, path):
        """The path as the program sees it (Z:\\... under Wine)."""
        return "Z:" + path.replace("/", "\\") if self.wine else path

    def reg_text(self, path):
        return self.native_path(path).replace("\\", "\\\\")

    def fixture(self, name):
        with open(os.path.join(HERE, "fixtures", name), encoding="utf-8") as f:
            text = f.read()
        for library in ("recording_provider", "recording_no_initialize", "recording_minimal",
                        "no_such_provider"):
            text = text.replace("@LIB:%s@" % library,
                                self.reg_text(os.path.join(self.providers, library + self.ext)))
        text = text.replace("@NOTLIB@", self.reg_text(self.not_a_library()))
        text = text.replace("@FOREIGN@", self.reg_text(self.foreign_library()))
        text = text.replace("@ESC@", "\x1b").replace("@CSI@", "\u009b")
        text = text.replace("@N260@", "N" * 260)
        return text

    def not_a_library(self):
        path = os.path.join(self.work, "not_a_library" + self.ext)
        with open(path, "w") as f:
            f.write("This is a text file, not a library.\n")
        return path

    def foreign_library(self):
        """The DLL of the other bitness (Windows only; no Linux case names it)."""
        return self.foreign or os.path.join(self.work, "no_foreign_library")

    def registry(self, fixtures, config):
        """Installs the fixtures and the recording provider's configuration."""
        if os.path.isdir(self.work):
            shutil.rmtree(self.work)
        os.makedirs(os.path.join(self.work, "registry"))
        os.makedirs(os.path.join(self.work, "provider"))
        with open(os.path.join(self.work, "provider", "config"), "w") as f:
            f.write(config)
        if self.wine:
            self.clear_wine()
        for index, (name, view) in enumerate(fixtures):
            text = self.fixture(name)
            path = os.path.join(self.work, "registry", "%02d-%s" % (index, name))
            with open(path, "w", encoding="utf-8", newline="\r\n" if self.wine else "\n") as f:
                f.write(text)
            if self.wine:
                target = self.view if view == "own" else ("32" if self.view == "64" else "64")
                subprocess.run(["sh", WINE_START, "reg", "import", self.native_path(path), "/reg:" + target],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def clear_wine(self):
        for view in ("32", "64"):
            for key in ("HKLM\\Software\\SourceCodeControlProvider", "HKLM\\Software\\RevbridgeTests"):
                subprocess.run(["sh", WINE_START, "reg", "delete", key, "/f", "/reg:" + view],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, *arguments):
        status, out, _ = self.run_full(*arguments)
        return status, out

    def run_full(self, *arguments):
        env = dict(os.environ)
        env["SCCTEST_DIR"] = self.native_path(os.path.join(self.work, "provider"))
        env["REVBRIDGE_REGISTRY"] = os.path.join(self.work, "registry")
        # Under Wine through the harness's wine-start.sh: a failed start is
        # started once more.
        command = (["sh", WINE_START] if self.wine else []) + [self.doctor] + list(arguments)
        done = subprocess.run(command, env=env, capture_output=True, timeout=120)
        return (done.returncode, done.stdout.decode("utf-8", "replace").replace("\r\n", "\n"),
                done.stderr.decode("utf-8", "replace").replace("\r\n", "\n"))


class Check:
    def __init__(self, case):
        self.case = case
        self.failures = []

    def that(self, condition, what):
        if not condition:
            self.failures.append(what)

    def equal(self, actual, expected, what):
        self.that(actual == expected, "%s: %r, expected %r" % (what, actual, expected))


def provider(report, name):
    for entry in report["providers"]:
        if entry["name"] == name:
            return entry
    return None


def codes(entry, severity=None):
    return [f["code"] for f in entry["findings"] if severity is None or f["severity"] == severity]


def expect_finding(check, report, name, code):
    entry = provider(report, name)
    if entry is None:
        check.that(False, "no provider %r in the report" % name)
        return None
    check.that(code in codes(entry, "problem"),
               "%s: expected problem %s, found %s" % (name, code, codes(entry)))
    for finding in entry["findings"]:
        if finding["severity"] == "problem":
            check.that(finding["fix"], "%s: the problem %s says no fix" % (name, finding["code"]))
    return entry


def doctor(setup, fixtures, config="", arguments=()):
    setup.registry(fixtures, config)
    status, text = setup.run("--json", *arguments)
    try:
        report = json.loads(text)
    except ValueError:
        raise AssertionError("revdoctor printed no JSON (exit %d):\n%s" % (status, text))
    plain_status, plain = setup.run(*arguments)
    return status, report, plain_status, plain


def case_sound(setup, check):
    status, report, plain_status, plain = doctor(setup, [("sound.reg", "own")])
    check.equal(status, 0, "exit status")
    check.equal(plain_status, 0, "exit status of the text report")
    check.equal(report["sound"], True, "sound")
    check.equal(report["problems"], 0, "problems")
    entry = provider(report, "Recording")
    check.that(entry is not None, "the provider is listed")
    if entry:
        check.equal(entry["default"], True, "default")
        check.equal(codes(entry), ["ready"], "findings")
        facts = entry["initialize"]
        check.equal(facts["resultName"], "SCC_OK", "SccInitialize result")
        check.equal(facts["name"], "Recording Provider", "provider name")
        check.equal((facts["version"]["major"], facts["version"]["minor"]), (1, 3), "version")
        check.equal(facts["checkoutCommentLength"], 1024, "check-out comment length")
        check.equal(facts["commentLength"], 2048, "comment length")
        check.equal(facts["auxPathLabel"], "Aux path", "aux label")
        check.equal(entry["entryPoints"]["missing"], [], "missing entry points")
    check.that("Sound: no problem found." in plain, "the text report says it is sound:\n" + plain)


def case_broken(setup, check):
    status, report, plain_status, plain = doctor(setup, [("broken.reg", "own")])
    check.equal(status, 1, "exit status")
    check.equal(plain_status, 1, "exit status of the text report")
    check.equal(report["sound"], False, "sound")
    expected = {
        "Missing Key": "key-missing",
        "No Server Path": "server-path-missing",
        "Missing Library": "library-missing",
        "Not A Library": "library-load-failed",
        "No Initialize": "initialize-missing",
        "Minimal": "entry-points-missing",
    }
    for name, code in expected.items():
        expect_finding(check, report, name, code)
        check.that(("Provider \"%s\"" % name) in plain, "the text report names %s" % name)
    check.equal(codes(provider(report, "Recording")), ["ready"], "the sound provider's findings")
    check.equal(report["problems"], len(expected), "problems")
    not_library = provider(report, "Not A Library")
    if not_library:
        error = not_library["library"]["error"]
        check.that(error, "the loader's error text is reported")
        text = [f["text"] for f in not_library["findings"] if f["code"] == "library-load-failed"]
        check.that(text and error and error in text[0], "the finding quotes the loader: %s" % text)
    minimal = provider(report, "Minimal")
    if minimal:
        check.that("SccOpenProject" in minimal["entryPoints"]["missing"], "Minimal lacks SccOpenProject")
        check.that("SccInitialize" in minimal["entryPoints"]["present"], "Minimal has SccInitialize")
    check.that(plain.count("fix:") >= len(expected), "every problem has its fix in the text:\n" + plain)
    check.that("%d problems found." % len(expected) in plain, "the text report counts the problems")


def case_failing(setup, check):
    status, report, _, plain = doctor(setup, [("sound.reg", "own")], "result.SccInitialize=-1\n")
    check.equal(status, 1, "exit status")
    entry = expect_finding(check, report, "Recording", "initialize-failed")
    if entry:
        check.equal(entry["initialize"]["resultName"], "SCC_E_INITIALIZEFAILED", "SccInitialize result")
    check.that("SCC_E_INITIALIZEFAILED" in plain, "the text names the result")


def case_claims(setup, check):
    # Minimal announces SCC_CAP_DIFF (0x4) but exports no SccDiff.
    status, report, _, _ = doctor(setup, [("broken.reg", "own")], "init.caps=4\n")
    entry = expect_finding(check, report, "Minimal", "entry-points-claimed")
    if entry:
        text = [f["text"] for f in entry["findings"] if f["code"] == "entry-points-claimed"]
        check.that(text and "SccDiff (SCC_CAP_DIFF)" in text[0], "names the entry point and its bit: %s" % text)
    check.equal(codes(provider(report, "Recording"), "note"), [], "a complete provider has no notes")


def case_syntax(setup, check):
    status, report, _, plain = doctor(setup, [("sound.reg", "own"), ("syntax.reg", "own")])
    check.equal(status, 1, "exit status")
    files = {os.path.basename(f["file"]): f for f in report["registryFiles"]}
    check.equal(sorted(files), ["00-sound.reg", "01-syntax.reg"], "registry files")
    bad = files.get("01-syntax.reg")
    if bad:
        check.equal(bad["read"], False, "the broken file is ignored")
        check.equal([e["line"] for e in bad["errors"]], [6], "error lines")
    check.equal(files.get("00-sound.reg", {}).get("read"), True, "the sound file is read")
    found = [f for f in report["findings"] if f["code"] == "registry-file-ignored"]
    check.that(len(found) == 1 and "01-syntax.reg line 6" in found[0]["text"],
               "the finding names the file and line: %s" % found)
    check.that("IGNORED" in plain and "line 6" in plain, "the text shows the ignored file")
    check.equal(codes(provider(report, "Recording")), ["ready"], "the other file's provider still counts")


def foreign_fixtures():
    return [("foreign.reg", "own"), ("other-view.reg", "other")]


def case_foreign(setup, check):
    """Windows: a DLL of the other bitness, served by the host program of its
    bitness, which the build puts beside revdoctor and which revdoctor uses
    to check it; and a provider registered in the other view only, which the
    bridge finds there."""
    status, report, _, _ = doctor(setup, foreign_fixtures())
    check.equal(status, 0, "exit status (notes only)")
    other_bits = 32 if setup.view == "64" else 64
    host = "revhost%d.exe" % other_bits
    for name in ("Foreign", "Other Bitness"):
        entry = provider(report, name)
        check.that(entry is not None, "%s is reported" % name)
        if not entry:
            continue
        check.equal(entry["library"]["machine"], "x86" if other_bits == 32 else "x64", name + " machine")
        check.that((entry["library"]["host"] or "").endswith("\\" + host),
                   "%s: the host program %s" % (name, entry["library"]["host"]))
        notes = {f["code"]: f["text"] for f in entry["findings"] if f["severity"] == "note"}
        text = notes.get("library-other-bitness", "")
        check.that("%d-bit DLL" % other_bits in text and host in text and "out of process" in text,
                   "%s: names the bitness and the host: %s" % (name, notes))
        check.that("ready" in codes(entry, "ok"), "%s: started through the host: %s" % (name, codes(entry)))
        facts = entry["initialize"] or {}
        check.equal(facts.get("name"), "Recording Provider", name + ": the name SccInitialize gave")
        check.equal(facts.get("checkoutCommentLength"), 1024, name + ": comment limit")
        check.equal(entry["entryPoints"]["missing"], [], name + ": missing entry points")
    hidden = provider(report, "Other Bitness")
    if hidden:
        check.equal(hidden["view"], "other", "view")
        codes_found = [f["code"] for f in hidden["findings"]]
        check.that("other-view-only" in codes_found and "key-in-other-view" in codes_found,
                   "the other view is named: %s" % codes_found)
    # The provider's own failure to start, through the host.
    status, report, _, _ = doctor(setup, foreign_fixtures(), "result.SccInitialize=-1\n")
    check.equal(status, 1, "exit status when the provider will not start")
    expect_finding(check, report, "Foreign", "initialize-failed")


def case_foreign_without_host(setup, check):
    """The same, with revdoctor alone in a folder: no host program beside it."""
    alone = os.path.join(setup.work + "-alone")
    if os.path.isdir(alone):
        shutil.rmtree(alone)
    os.makedirs(alone)
    program = os.path.join(alone, os.path.basename(setup.doctor))
    shutil.copy(setup.doctor, program)
    doctor_program, setup.doctor = setup.doctor, program
    try:
        status, report, _, _ = doctor(setup, foreign_fixtures())
    finally:
        setup.doctor = doctor_program
    check.equal(status, 1, "exit status")
    other_bits = 32 if setup.view == "64" else 64
    for name in ("Foreign", "Other Bitness"):
        entry = expect_finding(check, report, name, "library-wrong-bitness")
        if entry:
            text = [f["text"] for f in entry["findings"] if f["code"] == "library-wrong-bitness"][0]
            check.that("%d-bit DLL" % other_bits in text and "%s-bit JVM" % setup.view in text
                       and "revhost%d.exe" % other_bits in text and "missing" in text, text)


def case_control(setup, check):
    """Control characters in registry values reach the JSON as they are, and
    the text report as \\xHH, never as themselves."""
    status, report, plain_status, plain = doctor(setup, [("control.reg", "own")])
    check.equal(status, 1, "exit status")
    names = sorted(p["name"] for p in report["providers"] if p["name"])
    check.equal(names, ["Evil\x1b]0;title\x1b\\", "Red\u009b31m"], "display names in the JSON")
    check.equal(report["defaultKey"], "Software\\RevbridgeTests\\\x1b[2JDefault", "default key in the JSON")
    for control in ("\x1b", "\u009b"):
        check.that(control not in plain, "the text report holds %r:\n%r" % (control, plain))
    for shown in ('Provider "Evil\\x1b]0;title\\x1b\\"', 'Provider "Red\\x9b31m"',
                  "Default provider: Software\\RevbridgeTests\\\\x1b[2JDefault",
                  "/nonexistent/\\x1b[1mevil.so"):
        check.that(shown in plain, "the text report shows %s:\n%s" % (shown, plain))


def case_command_line(setup, check):
    setup.registry([("sound.reg", "own")], "")
    status, out, err = setup.run_full("--version")
    check.equal((status, out), (0, "revdoctor %s\n" % setup.version), "--version")
    status, out, err = setup.run_full("--help")
    check.equal(status, 0, "--help")
    for line in ("Exit status: 0 when everything is sound", "1 when a problem was\nfound",
                 "2 for a command line it does not understand", "--timeout", "--version",
                 "\nEnvironment:\n  REVBRIDGE_REGISTRY  ", "\nFiles:\n  /etc/revbridge/registry.d  "):
        check.that(line in out, "--help says %r:\n%s" % (line, out))
    for arguments, sentence in ((("--provider",), "revdoctor: The option --provider needs a value.\n"),
                                (("--timeout",), "revdoctor: The option --timeout needs a value.\n"),
                                (("--timeout", "soon"), "revdoctor: The timeout must be a number of seconds"
                                                        " from 0.001 to 86400, not \"soon\".\n"),
                                # Under a millisecond, which the wait cannot count: never "no wait".
                                (("--timeout", "0.0001"), "revdoctor: The timeout must be a number of seconds"
                                                          " from 0.001 to 86400, not \"0.0001\".\n"),
                                (("--json=yes",), "revdoctor: The option --json takes no value.\n"),
                                (("--bogus",), "revdoctor: --bogus is not an option it knows.\n")):
        status, out, err = setup.run_full(*arguments)
        check.equal(status, 2, "exit status of %s" % " ".join(arguments))
        check.that(err.startswith(sentence), "%s: %r" % (" ".join(arguments), err))
        check.equal(out, "", "stdout of %s" % " ".join(arguments))
    status, report, _, _ = doctor(setup, [("sound.reg", "own")], arguments=("--provider=Recording",))
    check.equal([p["name"] for p in report["providers"]], ["Recording"], "--provider=NAME")


def fault_text(setup, fault):
    """How the host of a provider that did `fault` ended, as revdoctor says it."""
    if fault == "crash":
        return "exception 0xc0000005" if setup.wine else "signal 11 (Segmentation fault)"
    return "exit code 3"


def case_faults(setup, check):
    """A provider that crashes, exits or hangs, in its load or in a call, is a
    finding with its fix; the rest of the report is printed."""
    cases = [
        ("fault.SccInitialize=crash", (), "provider-crashed",
         "Starting the provider crashed it: %s in SccInitialize." % fault_text(setup, "crash")),
        ("fault.SccInitialize=exit 3", (), "provider-crashed",
         "Starting the provider ended its process: exit code 3 in SccInitialize."),
        # Windows' loader catches a fault in a DLL's initialisers and fails the load.
        ("fault.Load=crash", (), "library-load-failed",
         "%s could not be loaded: error 998: No access to memory location."
         % setup.native_path(os.path.join(setup.providers, "recording_provider.dll")))
        if setup.wine else
        ("fault.Load=crash", (), "provider-crashed",
         "Loading the provider's library crashed it: %s while its library loaded." % fault_text(setup, "crash")),
        ("fault.SccOpenProject=crash", (), "provider-crashed",
         "Calling the provider crashed it: %s in SccOpenProject." % fault_text(setup, "crash")),
        ("fault.SccInitialize=hang", ("--timeout", "1"), "provider-hung",
         "The provider did not answer within 1 s in SccInitialize; revdoctor ended the process it ran in."),
        ("fault.Load=hang", ("--timeout", "0.5"), "provider-hung",
         "The provider did not answer within 0.5 s while its library loaded; revdoctor ended the process it ran in."),
    ]
    for config, arguments, code, text in cases:
        # The crashes with every other kind of provider beside; the hangs alone.
        fixture = "sound.reg" if code == "provider-hung" else "broken.reg"
        status, report, plain_status, plain = doctor(setup, [(fixture, "own")], config + "\n", arguments)
        what = "%s %s" % (config, " ".join(arguments))
        check.equal((status, plain_status), (1, 1), what + ": exit status")
        entry = expect_finding(check, report, "Recording", code)
        if entry:
            texts = [f["text"] for f in entry["findings"] if f["code"] == code]
            check.equal(texts, [text], what + ": the finding")
        check.that(text in plain, what + ": the text report says it:\n" + plain)
        check.that("problem found." in plain or "problems found." in plain, what + ": the report's end:\n" + plain)
        if fixture == "broken.reg":
            expect_finding(check, report, "Missing Key", "key-missing")
            expect_finding(check, report, "Missing Library", "library-missing")
            check.that('Provider "Missing Library"' in plain, what + ": the others are reported too")


def case_open_failed(setup, check):
    """A provider that starts but cannot open a project (revgit without git)."""
    config = "result.SccOpenProject=-1\nmessage.SccOpenProject.1=3 git could not be started\n"
    status, report, _, plain = doctor(setup, [("sound.reg", "own")], config)
    check.equal(status, 1, "exit status")
    entry = expect_finding(check, report, "Recording", "open-failed")
    if entry:
        check.equal(entry["open"], {"result": -1, "resultName": "SCC_E_INITIALIZEFAILED",
                                    "messages": ["git could not be started"]}, "the open probe")
        text = [f["text"] for f in entry["findings"] if f["code"] == "open-failed"]
        check.that(text and "SCC_E_INITIALIZEFAILED" in text[0] and "git could not be started" in text[0],
                   "the finding quotes the result and the message: %s" % text)
    check.that("Sound" not in plain, "not sound:\n" + plain)
    # A project that is not there is what an empty folder should give.
    status, report, _, _ = doctor(setup, [("sound.reg", "own")], "result.SccOpenProject=-2\n")
    check.equal(status, 0, "exit status with SCC_E_UNKNOWNPROJECT")
    entry = provider(report, "Recording")
    check.equal(entry and entry["open"]["resultName"], "SCC_E_UNKNOWNPROJECT", "the open probe's result")
def case_streams(setup, check):
    """A provider that prints and leaves a helper running: neither reaches
    revdoctor's output, and revdoctor does not wait for the helper."""
    pid_file = os.path.join(setup.work, "helper.pid")
    # The helper holds whatever standard output and error it was given.
    config = ("shell.SccInitialize=echo provider says hello; echo provider complains >&2;"
              " sleep 60 & echo $! >%s\n" % pid_file)
    setup.registry([("sound.reg", "own")], config)
    env = dict(os.environ, SCCTEST_DIR=os.path.join(setup.work, "provider"),
               REVBRIDGE_REGISTRY=os.path.join(setup.work, "registry"))
    try:
        for arguments in (["--json"], []):
            try:
                done = subprocess.run([setup.doctor] + arguments, env=env, capture_output=True, timeout=20)
            except subprocess.TimeoutExpired:
                check.that(False, "revdoctor %s waited for the provider's helper" % " ".join(arguments))
                continue
            out = done.stdout.decode("utf-8", "replace")
            err = done.stderr.decode("utf-8", "replace")
            check.equal(done.returncode, 0, "exit status of revdoctor %s" % " ".join(arguments))
            check.that("provider says hello" not in out and "provider complains" not in out + err,
                       "the provider's output is not revdoctor's:\n%s\n%s" % (out, err))
            if arguments:
                try:
                    json.loads(out)
                except ValueError:
                    check.that(False, "revdoctor --json printed no JSON:\n" + out)
    finally:
        try:
            with open(pid_file) as f:
                os.kill(int(f.read().strip()), 9)
        except (OSError, ValueError):
            pass


def case_other_view_only(setup, check):
    """Windows: the one provider and the default in the other view only, as a
    DLL of the other bitness is registered: notes, and the key listed once."""
    status, report, plain_status, plain = doctor(setup, [("other-view-default.reg", "other")])
    check.equal(status, 0, "exit status (notes only)")
    check.equal(plain_status, 0, "exit status of the text report")
    check.equal(report["problems"], 0, "problems")
    check.equal([f["code"] for f in report["findings"] if f["severity"] == "problem"], [],
                "registry problems")
    key = "Software\\RevbridgeTests\\OtherBitness"
    check.equal([(p["name"], p["key"], p["view"], p["default"]) for p in report["providers"]],
                [("Other Bitness", key, "other", True)], "providers")
    entry = provider(report, "Other Bitness")
    if entry:
        found = codes(entry, "note")
        check.that("other-view-only" in found and "key-in-other-view" in found,
                   "the other view is named: %s" % found)
        check.that("ready" in codes(entry, "ok"), "started through the host: %s" % codes(entry))
    check.equal(report["defaultKey"], key, "default key")
    check.equal(plain.count("key      " + key), 1, "the text lists the key once:\n" + plain)
    check.that("Sound: no problem found." in plain, "the text report says it is sound:\n" + plain)


def case_both_views(setup, check):
    """Windows: the same registration in both views is one provider, the own view's."""
    status, report, _, plain = doctor(setup, [("sound.reg", "own"), ("sound.reg", "other")])
    check.equal(status, 0, "exit status")
    check.equal([(p["name"], p["view"], p["default"]) for p in report["providers"]],
                [("Recording", "own", True)], "providers")
    check.equal(codes(provider(report, "Recording") or {"findings": []}), ["ready"], "findings")
    check.equal(plain.count("Provider \""), 1, "the text lists one provider:\n" + plain)


def case_long_name(setup, check):
    """A display name the bridge cannot read makes it list no provider: a
    problem, while the readable provider is still examined."""
    status, report, _, plain = doctor(setup, [("long-name.reg", "own")])
    check.equal(status, 1, "exit status")
    found = [f for f in report["findings"] if f["code"] == "providers-unreadable"]
    check.that(len(found) == 1 and found[0]["severity"] == "problem" and found[0]["fix"],
               "the unreadable name is a problem with its fix: %s" % report["findings"])
    check.that("no-providers" not in [f["code"] for f in report["findings"]], "no no-providers")
    check.equal([p["name"] for p in report["providers"]], ["Recording"], "the readable provider")
    check.equal(codes(provider(report, "Recording") or {"findings": []}), ["ready"], "findings")
    check.that("lists no provider" in plain, "the text says what the bridge does:\n" + plain)


def case_none(setup, check):
    status, report, _, _ = doctor(setup, [])
    check.equal(status, 1, "exit status")
    found = [f["code"] for f in report["findings"]]
    check.that("no-providers" in found, "no-providers in %s" % found)
    if not setup.wine:
        check.that("no-registry-files" in found, "no-registry-files in %s" % found)


def case_selection(setup, check):
    status, report, _, _ = doctor(setup, [("broken.reg", "own")], arguments=("--provider", "missing key"))
    check.equal([p["name"] for p in report["providers"]], ["Missing Key"], "the one provider asked for")
    check.equal(status, 1, "exit status")
    status, report, _, _ = doctor(setup, [("broken.reg", "own")],
                                  arguments=("--provider", "Software\\RevbridgeTests\\Recording"))
    check.equal([p["name"] for p in report["providers"]], ["Recording"], "a provider chosen by key")
    check.equal(status, 0, "exit status")
    status, report, _, plain = doctor(setup, [("sound.reg", "own")], arguments=("--provider", "Nope"))
    check.equal(status, 1, "exit status")
    check.equal([f["code"] for f in report["findings"]], ["provider-unknown"], "findings")
    check.that("Recording" in report["findings"][0]["text"], "names the registered ones")


def case_list(setup, check):
    status, report, _, _ = doctor(setup, [("broken.reg", "own")], arguments=("--list",))
    entry = provider(report, "Not A Library")
    check.that(entry is not None and "library" not in entry, "nothing is loaded with --list")
    recording = provider(report, "Recording")
    check.that(recording and recording["path"].endswith("recording_provider" + setup.ext),
               "the library path is listed: %s" % (recording and recording["path"]))
    check.equal(report["defaultKey"], "Software\\RevbridgeTests\\Recording", "default key")


CASES = {name[5:]: function for name, function in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--doctor", required=True)
    parser.add_argument("--providers", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--wine", choices=("32", "64"))
    parser.add_argument("--foreign")
    parser.add_argument("--version", required=True)
    parser.add_argument("cases", nargs="+")
    args = parser.parse_args()
    setup = Setup(args)
    failed = 0
    try:
        for name in args.cases:
            check = Check(name)
            CASES[name](setup, check)
            for failure in check.failures:
                print("FAIL %s: %s" % (name, failure))
            print("%s %s" % ("ok  " if not check.failures else "FAIL", name))
            failed += 1 if check.failures else 0
    finally:
        if setup.wine:
            setup.clear_wine()
    print("%d passed, %d failed" % (len(args.cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
