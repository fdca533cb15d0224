#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The servers of servers.py with plain git (svnserve with svn): each takes
a push and gives it back to a clone, refuses what it should at once and without a prompt, and
is gone after stop() and after its deadline."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import servers  # noqa: E402


def run_git(args, cwd=None, env=None, timeout=60):
    return subprocess.run(["git", *args], cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=timeout)


class ServersTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="servers-test-")
        self.root = os.path.join(self.work, "root")
        os.makedirs(self.root)
        self.bare = servers.bare_repository(os.path.join(self.root, "team.git"))
        home = os.path.join(self.work, "home")
        os.makedirs(home)
        self.env = dict(os.environ, HOME=home, GIT_CONFIG_NOSYSTEM="1", GIT_TERMINAL_PROMPT="0",
                        GIT_ASKPASS="", SSH_ASKPASS="", SSH_AUTH_SOCK="",
                        GIT_AUTHOR_NAME="A", GIT_AUTHOR_EMAIL="a@example.invalid",
                        GIT_COMMITTER_NAME="A", GIT_COMMITTER_EMAIL="a@example.invalid")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def round_trip(self, url, env=None):
        """Pushes a commit to `url` and clones it back."""
        env = env or self.env
        first = os.path.join(self.work, "first")
        self.assertEqual(run_git(["init", "-q", "-b", "main", first], env=env).returncode, 0)
        with open(os.path.join(first, "a.txt"), "w") as out:
            out.write("one\n")
        run_git(["add", "a.txt"], cwd=first, env=env)
        run_git(["commit", "-q", "-m", "one"], cwd=first, env=env)
        pushed = run_git(["push", "-q", url, "main"], cwd=first, env=env)
        self.assertEqual(pushed.returncode, 0, pushed.stderr)
        second = os.path.join(self.work, "second")
        cloned = run_git(["clone", "-q", url, second], env=env)
        self.assertEqual(cloned.returncode, 0, cloned.stderr)
        with open(os.path.join(second, "a.txt")) as got:
            self.assertEqual(got.read(), "one\n")
        self.assertEqual(run_git(["rev-parse", "main"], cwd=self.bare).stdout,
                         run_git(["rev-parse", "HEAD"], cwd=first).stdout)

    def assert_gone(self, port):
        for _ in range(50):
            if not servers._answers(port):
                return
            time.sleep(0.1)
        self.fail("something still listens on port %d" % port)

    def test_path_and_file_url(self):
        self.round_trip(self.bare)
        shutil.rmtree(os.path.join(self.work, "first"))
        shutil.rmtree(os.path.join(self.work, "second"))
        servers.bare_repository(self.bare)
        self.round_trip("file://" + self.bare)

    def test_daemon(self):
        with servers.GitDaemon(os.path.join(self.work, "daemon"), self.root) as daemon:
            self.round_trip(daemon.url("team.git"))
            port = daemon.port
        self.assert_gone(port)

    def http(self):
        try:
            return servers.SmartHttp(os.path.join(self.work, "http"), self.root)
        except servers.Unavailable as why:
            self.skipTest(str(why))

    def test_http_with_credential_store(self):
        with self.http() as http:
            store = http.store_credentials(os.path.join(self.work, "credentials"))
            env = dict(self.env, GIT_CONFIG_COUNT="1", GIT_CONFIG_KEY_0="credential.helper",
                       GIT_CONFIG_VALUE_0="store --file=" + store)
            self.round_trip(http.url("team.git"), env)
            # A wrong password is refused at once, with no prompt.
            wrong = http.store_credentials(os.path.join(self.work, "wrong"), password="wrong")
            env["GIT_CONFIG_VALUE_0"] = "store --file=" + wrong
            started = time.monotonic()
            refused = run_git(["ls-remote", http.url("team.git")], env=env, timeout=30)
            self.assertNotEqual(refused.returncode, 0)
            self.assertIn("Authentication failed", refused.stderr)
            self.assertLess(time.monotonic() - started, 20)
            # No credentials at all: refused too, not asked for.
            del env["GIT_CONFIG_COUNT"]
            refused = run_git(["ls-remote", http.url("team.git")], env=env, timeout=30)
            self.assertNotEqual(refused.returncode, 0)
            port = http.port
        self.assert_gone(port)

    def test_http_routes_beside_git(self):
        http = self.http()
        http.add_route('$HTTP["url"] =~ "^/extra/" { alias.url = ( "/extra/" => "%s/" ) }'
                       % self.work)
        with open(os.path.join(self.work, "hello.txt"), "w") as out:
            out.write("hello\n")
        with http:
            import base64
            import urllib.request
            request = urllib.request.Request("http://127.0.0.1:%d/extra/hello.txt" % http.port)
            login = base64.b64encode(b"team:s3cret").decode()
            request.add_header("Authorization", "Basic " + login)
            with urllib.request.urlopen(request, timeout=10) as answer:
                self.assertEqual(answer.read(), b"hello\n")

    def test_lock_server_with_git_lfs(self):
        """The locking API as git-lfs uses it: per user, owners by name, a
        lock refused while held, unlocked only by its owner or by force."""
        if run_git(["lfs", "version"]).returncode != 0:
            self.skipTest("git-lfs is not installed")
        try:
            http = servers.SmartHttp(os.path.join(self.work, "http"), self.root, user="alice",
                                     password="a")
        except servers.Unavailable as why:
            self.skipTest(str(why))
        http.add_user("bob", "b")
        store = http.add_lock_server()
        http.start()
        try:
            clones = {}
            for user in ("alice", "bob"):
                env = dict(self.env, GIT_CONFIG_COUNT="1", GIT_CONFIG_KEY_0="credential.helper",
                           GIT_CONFIG_VALUE_0="store --file=" + http.store_credentials(
                               os.path.join(self.work, user), user=user))
                clones[user] = (os.path.join(self.work, "clone-" + user), env)
            alice, alice_env = clones["alice"]
            bob, bob_env = clones["bob"]
            self.round_trip(http.url("team.git", user="alice"), env=alice_env)
            for user, (folder, env) in clones.items():
                cloned = run_git(["clone", "-q", http.url("team.git", user=user), folder], env=env)
                self.assertEqual(cloned.returncode, 0, cloned.stderr)
            locked = run_git(["lfs", "lock", "--json", "a.txt"], cwd=alice, env=alice_env)
            self.assertEqual(locked.returncode, 0, locked.stderr)
            self.assertIn('"owner":{"name":"alice"}', locked.stdout)
            held = run_git(["lfs", "lock", "a.txt"], cwd=bob, env=bob_env)
            self.assertNotEqual(held.returncode, 0)
            verify = run_git(["lfs", "locks", "--verify", "--json"], cwd=bob, env=bob_env)
            self.assertIn('"ours":[]', verify.stdout)
            self.assertIn('"theirs":[{', verify.stdout)
            refused = run_git(["lfs", "unlock", "a.txt"], cwd=bob, env=bob_env)
            self.assertNotEqual(refused.returncode, 0)
            self.assertIn("owned by alice", refused.stderr)
            forced = run_git(["lfs", "unlock", "--force", "a.txt"], cwd=bob, env=bob_env)
            self.assertEqual(forced.returncode, 0, forced.stderr)
            listed = run_git(["lfs", "locks", "--json"], cwd=alice, env=alice_env)
            self.assertEqual(listed.stdout.strip(), "[]")
            with open(os.path.join(os.path.dirname(store), "requests.log")) as log:
                self.assertIn("POST /locks/verify bob", log.read())
        finally:
            http.stop()

    def test_ssh(self):
        try:
            sshd = servers.Sshd(os.path.join(self.work, "ssh"))
            sshd.start()
        except servers.Unavailable as why:
            self.skipTest(str(why))
        try:
            env = dict(self.env, GIT_SSH_COMMAND=sshd.client_command() + " -o BatchMode=yes")
            self.round_trip(sshd.url(self.bare), env)
            for command in (sshd.client_command(key=False), sshd.client_command(known=False)):
                env["GIT_SSH_COMMAND"] = command + " -o BatchMode=yes"
                started = time.monotonic()
                refused = run_git(["ls-remote", sshd.url(self.bare)], env=env, timeout=30)
                self.assertNotEqual(refused.returncode, 0, command)
                self.assertLess(time.monotonic() - started, 20)
            port = sshd.port
        finally:
            sshd.stop()
        self.assert_gone(port)

    def test_silent_server_holds_the_connection(self):
        with servers.Silent() as silent:
            git = subprocess.Popen(["git", "ls-remote", silent.url()], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                time.sleep(1.0)
                self.assertIsNone(git.poll(), "git got an answer from the silent server")
                self.assertGreaterEqual(silent.accepted, 1)
            finally:
                git.kill()
                git.wait(timeout=10)
            port = silent.port
        self.assert_gone(port)

    def test_svnserve(self):
        if shutil.which("svnserve") is None:
            self.skipTest("svnserve is not installed")
        server = servers.Svnserve(os.path.join(self.work, "svnserve"),
                                  os.path.join(self.work, "svn"))
        server.repository("team")
        with server:
            url = server.url("team")
            svn = ["svn", "info", "--non-interactive", url]
            env = dict(self.env, HOME=os.path.join(self.work, "home"))
            refused = subprocess.run(svn, env=env, capture_output=True, text=True, timeout=60)
            self.assertNotEqual(refused.returncode, 0, "no login, no access")
            server.store_credential(url, env["HOME"])
            answered = subprocess.run(svn, env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual(answered.returncode, 0, answered.stderr)
            self.assertIn("Revision: 0", answered.stdout)
            server.pause()
            silent = subprocess.Popen(svn, env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            try:
                time.sleep(1.0)
                self.assertIsNone(silent.poll(), "svn got an answer from a paused svnserve")
            finally:
                silent.kill()
                silent.wait(timeout=10)
            port = server.port
        # A paused svnserve is ended by stop() too.
        self.assertFalse(server.running())
        self.assert_gone(port)

    def test_deadline_stops_the_server(self):
        daemon = servers.GitDaemon(os.path.join(self.work, "daemon"), self.root, deadline=1.0)
        daemon.start()
        try:
            port = daemon.port
            self.assertTrue(servers._answers(port))
            self.assert_gone(port)
            self.assertFalse(daemon.running())
        finally:
            daemon.stop()
        silent = servers.Silent(deadline=0.5).start()
        try:
            time.sleep(1.0)
            self.assertFalse(silent.running())
        finally:
            silent.stop()


if __name__ == "__main__":
    unittest.main()
