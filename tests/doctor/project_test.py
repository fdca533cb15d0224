#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""revdoctor --project DIR against real remotes (tests/servers).  git
(ProjectTest): the upstream and sync, a remote that answers, an HTTP remote
without a credential helper or with a wrong password, ssh without its key or
its host key, and a server that never answers.  Subversion (SvnProjectTest):
a file:// working copy, svnserve with a password file with a stored
credential and without one, a server that never answers, and a folder that
is no working copy.  Each a finding with its fix.

usage: project_test.py --doctor REVDOCTOR --servers TESTS_SERVERS_DIR --work DIR
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

ARGS = None


def run(program, *args, cwd=None, env=None):
    """The output of `program` (its name and its first words) run with
    `args`; RuntimeError with its errors where it fails."""
    result = subprocess.run([*program, *args], cwd=cwd, env=env, capture_output=True, text=True,
                            timeout=60)
    if result.returncode != 0:
        raise RuntimeError("%s %s: %s" % (program[0], " ".join(args), result.stderr))
    return result.stdout


def git(*args, cwd=None, env=None):
    return run(["git"], *args, cwd=cwd, env=env)


def svn(*args, env=None):
    return run(["svn", "--non-interactive"], *args, env=env)


class DoctorCase(unittest.TestCase):
    """A case with a folder of its own under --work (named after it, after
    `prefix`), the servers it started, stopped at its end, and revdoctor's
    report of a folder: in JSON, and where `also_text`, in text too."""

    prefix = ""
    also_text = False

    def setUp(self):
        import servers
        self.servers = servers
        self.work = os.path.join(ARGS.work, self.prefix + self.id().split(".")[-1])
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.stop = []

    def tearDown(self):
        for server in self.stop:
            server.stop()

    def serving(self, make):
        """The server `make` returns, stopped at the end of the case; the
        case is skipped where the server cannot run here."""
        try:
            server = make()
        except self.servers.Unavailable as why:
            self.skipTest(str(why))
        self.stop.append(server)
        return server

    def doctor(self, folder):
        """revdoctor's report of `folder`, its findings by code, and how long it took."""
        started = time.monotonic()
        result = subprocess.run([ARGS.doctor, "--project", folder, "--json"], env=self.env,
                                capture_output=True, text=True, timeout=120)
        took = time.monotonic() - started
        report = json.loads(result.stdout)
        self.assertEqual(result.returncode, 0 if report["sound"] else 1)
        for finding in report["findings"]:
            if finding["severity"] == "problem":
                self.assertTrue(finding["fix"], finding)
        if self.also_text:
            text = subprocess.run([ARGS.doctor, "--project", folder], env=self.env,
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(text.returncode, result.returncode)
            for finding in report["findings"]:
                self.assertIn(finding["text"], text.stdout)
        return report, {finding["code"]: finding for finding in report["findings"]}, took


class ProjectTest(DoctorCase):
    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.work, "root")
        os.makedirs(self.root)
        self.bare = self.servers.bare_repository(os.path.join(self.root, "team.git"))
        self.env = dict(os.environ, HOME=self.work, GIT_CONFIG_NOSYSTEM="1",
                        REVBRIDGE_REGISTRY=os.path.join(self.work, "no-registry"),
                        GIT_SSH_COMMAND="", SSH_AUTH_SOCK="")

    def clone(self, url, setup=None):
        """A clone of the bare repository, with one commit published."""
        seed = os.path.join(self.work, "seed")
        git("init", "-q", "-b", "main", seed, env=self.env)
        with open(os.path.join(seed, "a.txt"), "w") as out:
            out.write("a\n")
        git("add", "a.txt", cwd=seed, env=self.env)
        git("-c", "user.name=S", "-c", "user.email=s@x", "commit", "-qm", "start", cwd=seed,
            env=self.env)
        git("push", "-q", self.bare, "main", cwd=seed, env=self.env)
        clone = os.path.join(self.work, "clone")
        git("clone", "-q", self.bare, clone, env=self.env)
        git("remote", "set-url", "origin", url, cwd=clone, env=self.env)
        for key, value in (setup or {}).items():
            git("config", key, value, cwd=clone, env=self.env)
        return clone

    def use_credentials(self, clone, store):
        """git's credential helper of `clone` reads the file `store`."""
        git("config", "credential.helper", "store --file=" + store, cwd=clone, env=self.env)

    def test_a_daemon_that_answers(self):
        daemon = self.servers.GitDaemon(os.path.join(self.work, "daemon"), self.root).start()
        self.stop.append(daemon)
        clone = self.clone(daemon.url("team.git"))
        report, codes, _ = self.doctor(clone)
        self.assertTrue(report["sound"], report)
        self.assertEqual(report["upstream"], "origin/main")
        self.assertIn("sync-on", codes)
        self.assertIn("remote-answers", codes)
        git("config", "revgit.sync", "false", cwd=clone, env=self.env)
        report, codes, _ = self.doctor(clone)
        self.assertIn("sync-off", codes)
        self.assertFalse(report["sync"])

    def test_no_upstream(self):
        folder = os.path.join(self.work, "alone")
        git("init", "-q", "-b", "main", folder, env=self.env)
        report, codes, _ = self.doctor(folder)
        self.assertTrue(report["sound"])
        self.assertIn("git push -u", codes["sync-off"]["fix"])

    def test_http_credentials(self):
        http = self.serving(
            lambda: self.servers.SmartHttp(os.path.join(self.work, "http"), self.root).start())
        clone = self.clone(http.url("team.git"))
        report, codes, took = self.doctor(clone)
        self.assertIn("no-credential-helper", codes)
        self.assertIn("remote-refuses-credentials", codes)
        self.assertLess(took, 60)
        store = http.store_credentials(os.path.join(self.work, "credentials"))
        self.use_credentials(clone, store)
        report, codes, _ = self.doctor(clone)
        self.assertTrue(report["sound"], report)
        self.assertIn("credential-helper", codes)
        wrong = http.store_credentials(os.path.join(self.work, "wrong"), password="wrong")
        self.use_credentials(clone, wrong)
        report, codes, _ = self.doctor(clone)
        self.assertIn("remote-refuses-credentials", codes)

    def test_locks(self):
        if subprocess.run(["git", "lfs", "version"], capture_output=True).returncode != 0:
            self.skipTest("git-lfs is not installed")
        http = self.serving(lambda: self.servers.SmartHttp(os.path.join(self.work, "http"),
                                                           self.root))
        http.add_lock_server()
        http.start()
        clone = self.clone(http.url("team.git"))
        report, codes, _ = self.doctor(clone)
        self.assertNotIn("git-lfs", codes, "no lockable files: nothing to say of locks")
        with open(os.path.join(clone, ".gitattributes"), "w") as out:
            out.write("*.txt lockable\n")
        store = http.store_credentials(os.path.join(self.work, "credentials"))
        self.use_credentials(clone, store)
        git("lfs", "lock", "a.txt", cwd=clone, env=self.env)
        report, codes, _ = self.doctor(clone)
        self.assertIn("git-lfs", codes)
        self.assertIn("1 of your locks, 0 of others", codes["lock-server-answers"]["text"])
        self.assertIn("locksverify-off", codes)
        git("config", "lfs.%s.locksverify" % http.url("team.git"), "true", cwd=clone, env=self.env)
        report, codes, _ = self.doctor(clone)
        self.assertTrue(report["sound"], report)
        self.assertIn("locksverify", codes)
        wrong = http.store_credentials(os.path.join(self.work, "wrong"), password="wrong")
        self.use_credentials(clone, wrong)
        report, codes, _ = self.doctor(clone)
        self.assertIn("lock-server-refuses", codes, report)
        self.use_credentials(clone, store)
        http.stop()
        report, codes, _ = self.doctor(clone)
        self.assertIn("lock-server-unreachable", codes, report)
        self.assertNotIn("lock-server-answers", codes, "an empty answer is no answer")

    def test_ssh_without_key_or_host_key(self):
        sshd = self.serving(lambda: self.servers.Sshd(os.path.join(self.work, "ssh")).start())
        clone = self.clone(sshd.url(self.bare),
                           {"core.sshCommand": sshd.client_command(key=False)})
        report, codes, _ = self.doctor(clone)
        self.assertIn("ssh-would-prompt", codes, report)
        git("config", "core.sshCommand", sshd.client_command(known=False), cwd=clone,
            env=self.env)
        report, codes, _ = self.doctor(clone)
        self.assertIn("ssh-host-unknown", codes, report)
        git("config", "core.sshCommand", sshd.client_command(), cwd=clone, env=self.env)
        report, codes, _ = self.doctor(clone)
        self.assertTrue(report["sound"], report)

    def test_a_server_that_never_answers(self):
        silent = self.servers.Silent().start()
        self.stop.append(silent)
        clone = self.clone(silent.url("git"), {"revgit.networkTimeout": "2"})
        report, codes, took = self.doctor(clone)
        self.assertIn("remote-silent", codes, report)
        self.assertIn("within 2 s", codes["remote-silent"]["text"])
        self.assertLess(took, 30)
        self.assertEqual(report["timeoutSeconds"], 2)


class SvnProjectTest(DoctorCase):
    prefix = "svn-"
    also_text = True

    def setUp(self):
        super().setUp()
        self.registry = os.path.join(self.work, "registry")
        os.makedirs(self.registry)
        self.env = dict(os.environ, HOME=self.work, REVBRIDGE_REGISTRY=self.registry)

    def deadline(self, seconds):
        """revsvn's NetworkTimeoutSeconds, as its registry key has it."""
        with open(os.path.join(self.registry, "revsvn.reg"), "w", newline="") as out:
            out.write("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\revbridge\\revsvn]\r\n"
                      "\"NetworkTimeoutSeconds\"=dword:%08x\r\n" % seconds)

    def test_a_file_working_copy(self):
        repository = os.path.join(self.work, "repo")
        subprocess.run(["svnadmin", "create", repository], check=True, timeout=60)
        url = "file://" + repository
        svn("mkdir", "-m", "trunk", url + "/trunk", env=self.env)
        wc = os.path.join(self.work, "wc")
        svn("checkout", url + "/trunk", wc, env=self.env)
        os.makedirs(os.path.join(wc, "sub"))
        svn("add", os.path.join(wc, "sub"), env=self.env)
        report, codes, _ = self.doctor(os.path.join(wc, "sub"))
        self.assertTrue(report["sound"], report)
        self.assertEqual(report["provider"], "revsvn")
        self.assertEqual(report["workTree"], wc)
        self.assertEqual(report["remoteUrl"], url + "/trunk")
        self.assertEqual(report["repositoryRoot"], url)
        self.assertEqual(report["revision"], 1)
        self.assertEqual(report["timeoutSeconds"], 120)
        self.assertIn("remote-answers", codes)
        self.assertIn("credential-not-needed", codes)
        self.assertNotIn("no-credential", codes)
        self.deadline(7)
        report, codes, _ = self.doctor(wc)
        self.assertEqual(report["timeoutSeconds"], 7)
        self.assertIn("deadline 7 s", codes["working-copy"]["text"])

    def test_svnserve_with_and_without_a_stored_credential(self):
        server, url, wc = self.served()
        report, codes, _ = self.doctor(wc)
        self.assertTrue(report["sound"], report)
        self.assertIn("remote-answers", codes)
        self.assertIn("credential-stored", codes)
        self.assertIn("revbridge-test", codes["credential-stored"]["text"])
        self.assertIn("user alice", codes["credential-stored"]["text"])
        # The same working copy for a user whose svn keeps no password.
        other = os.path.join(self.work, "other-home")
        os.makedirs(other)
        self.env["HOME"] = other
        report, codes, took = self.doctor(wc)
        self.assertFalse(report["sound"])
        self.assertIn("remote-refuses-credentials", codes, report)
        self.assertIn("no-credential", codes, report)
        self.assertIn("<svn://127.0.0.1:%d>" % server.port, codes["no-credential"]["text"])
        self.assertIn("svn info " + url, codes["no-credential"]["fix"])
        self.assertLess(took, 60, "no prompt, no wait")
        # A password changed on the server: the stored one is refused.
        self.env["HOME"] = self.work
        server.users["alice"] = "changed"
        server_passwd = os.path.join(server.root, "team", "conf", "passwd")
        with open(server_passwd, "w") as out:
            out.write("[users]\nalice = changed\n")
        report, codes, _ = self.doctor(wc)
        self.assertIn("remote-refuses-credentials", codes, report)
        self.assertIn("svn auth --remove", codes["remote-refuses-credentials"]["fix"])
        self.assertIn("credential-stored", codes)

    def served(self):
        """A working copy of a repository on svnserve, its password stored."""
        def made():
            server = self.servers.Svnserve(os.path.join(self.work, "svnserve"),
                                           os.path.join(self.work, "root"))
            server.repository("team")
            return server.start()

        server = self.serving(made)
        url = server.url("team")
        server.store_credential(url, self.work)
        wc = os.path.join(self.work, "wc")
        svn("checkout", url, wc, env=self.env)
        return server, url, wc

    def test_a_server_that_never_answers(self):
        server, url, wc = self.served()
        server.pause()
        self.deadline(2)
        report, codes, took = self.doctor(wc)
        self.assertIn("remote-silent", codes, report)
        self.assertIn("within 2 s", codes["remote-silent"]["text"])
        self.assertIn("NetworkTimeoutSeconds", codes["remote-silent"]["fix"])
        self.assertGreaterEqual(took, 2)
        self.assertLess(took, 30)
        self.assertEqual(report["remoteUrl"], url)

    def test_a_folder_that_is_no_working_copy(self):
        folder = os.path.join(self.work, "plain")
        os.makedirs(folder)
        self.env["GIT_CEILING_DIRECTORIES"] = self.work
        report, codes, _ = self.doctor(folder)
        self.assertFalse(report["sound"])
        self.assertIsNone(report["provider"])
        self.assertIn("project-not-working-copy", codes, report)
        self.assertIn("svn checkout", codes["project-not-working-copy"]["fix"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--doctor", required=True)
    parser.add_argument("--servers", required=True)
    parser.add_argument("--work", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.work = os.path.abspath(ARGS.work)
    sys.path.insert(0, ARGS.servers)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)
