#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Real git servers for tests, each on 127.0.0.1 on a port of its own.

Every server here listens on 127.0.0.1 only, on a port it chose (a port the
kernel handed out for 127.0.0.1, tried again when another process took it
first), and stops by itself: each has a deadline after which it is ended,
stop() ends it on every path of the caller, and the programs it starts get
SIGKILL when the process that started them dies (PR_SET_PDEATHSIG).

    with servers.GitDaemon(root, deadline=120) as daemon:
        url = daemon.url("team.git")

Kinds:
    bare_repository(path)  a bare repository, reached by path or file://
    GitDaemon              git daemon --export-all --enable=receive-pack (git://)
    SmartHttp              git http-backend behind lighttpd, Basic authentication
                           from a password file (add_user for more logins); more
                           routes may be added (add_route) for servers that stand
                           beside git, such as git-lfs's locking API
                           (add_lock_server, lock_server.py, a test server)
    Sshd                   openssh-server with a generated host key and client key
    Svnserve               svnserve over a Subversion repository, logins from a
                           password file (svn://)
    Silent                 accepts connections and never answers

serve.py runs one of them for a test written in another language.
"""
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

LOOPBACK = "127.0.0.1"
DEFAULT_DEADLINE = 120.0


class Unavailable(Exception):
    """The server cannot run on this machine; the message says why."""


def _die_with_parent():
    # The child of a server's owner gets SIGKILL when the owner dies, so a
    # killed test leaves no server behind.
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass
    os.setpgrp()


def free_port():
    """A port of 127.0.0.1 that nobody listens on now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind((LOOPBACK, 0))
        return probe.getsockname()[1]


def _answers(port, timeout=0.2):
    try:
        with socket.create_connection((LOOPBACK, port), timeout=timeout):
            return True
    except OSError:
        return False


def git(*args, cwd=None, env=None, check=True):
    """git for setting up fixtures: its output, or an error with its words."""
    result = subprocess.run(["git", *args], cwd=cwd, env=env, capture_output=True, text=True,
                            timeout=60)
    if check and result.returncode != 0:
        raise RuntimeError("git %s failed: %s" % (" ".join(args), result.stderr.strip()))
    return result.stdout


def bare_repository(path, branch="main"):
    """A bare repository at `path` whose HEAD names `branch`, made afresh."""
    if os.path.exists(path):
        shutil.rmtree(path)
    os.makedirs(path)
    git("init", "-q", "--bare", "-b", branch, path)
    # Receiving over the daemon and HTTP writes as the server's user.
    git("config", "receive.denyNonFastForwards", "false", cwd=path)
    return path


class Server:
    """A server that ends at its deadline, on stop(), or with its owner."""

    name = "server"

    def __init__(self, work, deadline=DEFAULT_DEADLINE):
        self.work = os.path.abspath(work)
        self.deadline = deadline
        self.port = None
        self._process = None
        self._timer = None
        self._lock = threading.Lock()
        self._stopped = False
        os.makedirs(work, exist_ok=True)

    # What a subclass gives: the command for a port, and whether it is up.
    def command(self, port):
        raise NotImplementedError

    def environment(self):
        return None

    def log_path(self):
        return os.path.join(self.work, self.name + ".log")

    def start(self, tries=5):
        last = ""
        for _ in range(tries):
            port = free_port()
            log = open(self.log_path(), "ab")
            try:
                self._process = subprocess.Popen(self.command(port), stdin=subprocess.DEVNULL,
                                                 stdout=log, stderr=log, cwd=self.work,
                                                 env=self.environment(),
                                                 preexec_fn=_die_with_parent)
            finally:
                log.close()
            if self._wait_listening(port):
                self.port = port
                self._timer = threading.Timer(self.deadline, self.stop)
                self._timer.daemon = True
                self._timer.start()
                return self
            self._end_process()
            last = self._log_tail()
        raise Unavailable("%s did not start on 127.0.0.1: %s" % (self.name, last))

    def _wait_listening(self, port, seconds=10.0):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self._process.poll() is not None:
                return False
            if _answers(port):
                return True
            time.sleep(0.02)
        return False

    def _log_tail(self):
        try:
            with open(self.log_path(), "rb") as log:
                return log.read()[-2000:].decode("utf-8", "replace").strip()
        except OSError:
            return ""

    def _end_process(self):
        process = self._process
        if process is None:
            return
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except OSError:
                pass
            try:
                process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except OSError:
                    pass
                process.wait(timeout=10)
        self._process = None

    def running(self):
        return self._process is not None and self._process.poll() is None

    def stop(self):
        with self._lock:
            if self._timer is not None:
                self._timer.cancel()
            self._end_process()
            self._stopped = True

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False


class GitDaemon(Server):
    """git's own daemon over `root`, fetch and push allowed (git://)."""

    name = "git-daemon"

    def __init__(self, work, root, deadline=DEFAULT_DEADLINE):
        super().__init__(work, deadline)
        self.root = os.path.abspath(root)

    def command(self, port):
        return ["git", "daemon", "--export-all", "--enable=receive-pack", "--reuseaddr",
                "--informative-errors", "--listen=" + LOOPBACK, "--port=%d" % port,
                "--base-path=" + self.root, "--timeout=%d" % int(self.deadline), self.root]

    def url(self, repository):
        return "git://%s:%d/%s" % (LOOPBACK, self.port, repository)


LIGHTTPD_MODULES = ["mod_access", "mod_alias", "mod_auth", "mod_authn_file", "mod_cgi",
                    "mod_setenv"]


class SmartHttp(Server):
    """git http-backend behind lighttpd under /git/, Basic authentication from
    a password file for every route; add_route adds what other servers beside
    git need (a lock server behind /locks/, say) before start()."""

    name = "lighttpd"

    def __init__(self, work, root, user="team", password="s3cret", deadline=DEFAULT_DEADLINE):
        super().__init__(work, deadline)
        self.root = os.path.abspath(root)
        self.user = user
        self.password = password
        self.modules = list(LIGHTTPD_MODULES)
        self.routes = []
        self.users = {user: password}
        self.backend = self._find_backend()

    def add_user(self, user, password):
        """Another login the server accepts, before start()."""
        self.users[user] = password

    def add_lock_server(self):
        """git-lfs's locking API (lock_server.py, a test server) at
        <repository>/info/lfs/locks of every repository, where git-lfs looks;
        its locks are kept in work/locks/locks.json.  Returns that file."""
        store = os.path.join(self.work, "locks", "locks.json")
        os.makedirs(os.path.dirname(store), exist_ok=True)
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lock_server.py")
        python = shutil.which("python3") or "/usr/bin/python3"
        self.add_route("""\
$HTTP["url"] =~ "^/git/[^/]+/info/lfs/locks" {{
  alias.url = ( "/git/" => "{script}/" )
  cgi.assign = ( "" => "{python}" )
  setenv.add-environment = ( "LOCK_STORE" => "{store}" )
}}""".format(script=script, python=python, store=store))
        return store

    @staticmethod
    def _find_backend():
        if shutil.which("lighttpd") is None and not os.path.exists("/usr/sbin/lighttpd"):
            raise Unavailable("lighttpd is not installed")
        exec_path = git("--exec-path").strip()
        backend = os.path.join(exec_path, "git-http-backend")
        if not os.path.exists(backend):
            raise Unavailable("git-http-backend is not in " + exec_path)
        return backend

    def add_route(self, config, modules=()):
        """Adds lighttpd configuration text (and the modules it needs)."""
        for module in modules:
            if module not in self.modules:
                self.modules.append(module)
        self.routes.append(config)

    def _write_config(self, port):
        passwords = os.path.join(self.work, "passwords")
        with open(passwords, "w") as out:
            for user, password in self.users.items():
                out.write("%s:%s\n" % (user, password))
        os.chmod(passwords, 0o600)
        docroot = os.path.join(self.work, "htdocs")
        os.makedirs(docroot, exist_ok=True)
        modules = ", ".join('"%s"' % module for module in self.modules)
        config = """\
server.bind = "{loopback}"
server.port = {port}
server.document-root = "{docroot}"
server.errorlog = "{work}/lighttpd-error.log"
server.pid-file = ""
server.modules = ( {modules} )
server.max-request-size = 0
# A wrong password is answered at once: the tests try them on purpose.
server.feature-flags = ( "auth.delay-invalid-creds" => "disable" )
auth.backend = "plain"
auth.backend.plain.userfile = "{passwords}"
auth.require = ( "/" => ( "method" => "basic", "realm" => "git", "require" => "valid-user" ) )
$HTTP["url"] =~ "^/git/" {{
  alias.url = ( "/git/" => "{backend}/" )
  cgi.assign = ( "" => "" )
  setenv.add-environment = ( "GIT_PROJECT_ROOT" => "{root}", "GIT_HTTP_EXPORT_ALL" => "1" )
}}
""".format(loopback=LOOPBACK, port=port, docroot=docroot, work=self.work, modules=modules,
           passwords=passwords, backend=self.backend, root=self.root)
        config += "\n".join(self.routes) + "\n"
        path = os.path.join(self.work, "lighttpd.conf")
        with open(path, "w") as out:
            out.write(config)
        return path

    def command(self, port):
        lighttpd = shutil.which("lighttpd") or "/usr/sbin/lighttpd"
        return [lighttpd, "-D", "-f", self._write_config(port)]

    def url(self, repository, with_user=True, user=None):
        user = (user or self.user) + "@" if with_user else ""
        return "http://%s%s:%d/git/%s" % (user, LOOPBACK, self.port, repository)

    def store_credentials(self, path, password=None, user=None):
        """A git credential-store file that holds this server's login (or
        that of `user`)."""
        user = user or self.user
        with open(path, "w") as out:
            out.write("http://%s:%s@%s:%d\n" % (user, password or self.users[user], LOOPBACK,
                                                self.port))
        os.chmod(path, 0o600)
        return path


class Sshd(Server):
    """openssh-server on 127.0.0.1 with its own host key, configuration and a
    client key; client_command() is the GIT_SSH_COMMAND that reaches it."""

    name = "sshd"

    def __init__(self, work, deadline=DEFAULT_DEADLINE):
        super().__init__(work, deadline)
        self.sshd = shutil.which("sshd") or "/usr/sbin/sshd"
        if not os.path.exists(self.sshd):
            raise Unavailable("sshd is not installed (openssh-server)")
        self.user = _user_name()
        self.host_key = os.path.join(self.work, "host_ed25519")
        self.client_key = os.path.join(self.work, "client_ed25519")
        self.known_hosts = os.path.join(self.work, "known_hosts")
        for key in (self.host_key, self.client_key):
            if not os.path.exists(key):
                subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key],
                               check=True, timeout=30, capture_output=True)
        shutil.copy(self.client_key + ".pub", os.path.join(self.work, "authorized_keys"))
        os.chmod(os.path.join(self.work, "authorized_keys"), 0o600)
        if os.geteuid() == 0:
            # Privilege separation needs its empty folder.
            os.makedirs("/run/sshd", mode=0o755, exist_ok=True)

    def _write_config(self, port):
        path = os.path.join(self.work, "sshd_config")
        with open(path, "w") as out:
            out.write("""\
ListenAddress {loopback}:{port}
HostKey {host_key}
AuthorizedKeysFile {work}/authorized_keys
PidFile none
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
AllowUsers {user}
LogLevel ERROR
""".format(loopback=LOOPBACK, port=port, host_key=self.host_key, work=self.work,
           user=self.user))
        return path

    def command(self, port):
        return [self.sshd, "-D", "-e", "-f", self._write_config(port)]

    def start(self, tries=5):
        super().start(tries)
        with open(self.host_key + ".pub") as key:
            kind, blob = key.read().split()[:2]
        with open(self.known_hosts, "w") as out:
            out.write("[%s]:%d %s %s\n" % (LOOPBACK, self.port, kind, blob))
        return self

    def client_options(self, key=True, known=True):
        options = ["-o", "IdentitiesOnly=yes", "-o", "StrictHostKeyChecking=yes", "-F",
                   "/dev/null"]
        options += ["-o", "UserKnownHostsFile=" + (self.known_hosts if known else "/dev/null")]
        if key:
            options += ["-i", self.client_key]
        return options

    def client_command(self, key=True, known=True):
        """GIT_SSH_COMMAND: with the client key and the host key known, or not."""
        return " ".join(["ssh"] + ["'%s'" % option for option in self.client_options(key, known)])

    def url(self, path):
        return "ssh://%s@%s:%d%s" % (self.user, LOOPBACK, self.port, os.path.abspath(path))


class Svnserve(Server):
    """svnserve over the repositories under `root` (svnadmin create), each
    given a password file of `users` and no anonymous access (svn://)."""

    name = "svnserve"
    realm = "revbridge-test"

    def __init__(self, work, root, users=None, deadline=DEFAULT_DEADLINE):
        super().__init__(work, deadline)
        self.root = os.path.abspath(root)
        self.users = users or {"alice": "secret"}

    def repository(self, name):
        """A new repository under root, logins from the password file."""
        path = os.path.join(self.root, name)
        os.makedirs(self.root, exist_ok=True)
        subprocess.run(["svnadmin", "create", path], check=True, timeout=60)
        with open(os.path.join(path, "conf", "svnserve.conf"), "w") as out:
            out.write("[general]\nanon-access = none\nauth-access = write\n"
                      "password-db = passwd\nrealm = %s\n" % self.realm)
        with open(os.path.join(path, "conf", "passwd"), "w") as out:
            out.write("[users]\n" + "".join("%s = %s\n" % item for item in self.users.items()))
        return path

    def command(self, port):
        return ["svnserve", "--foreground", "-d", "--listen-host", LOOPBACK,
                "--listen-port", str(port), "-r", self.root]

    def url(self, repository):
        return "svn://%s:%d/%s" % (LOOPBACK, self.port, repository)

    def pause(self):
        """Stops svnserve (SIGSTOP): the kernel still completes connections
        to its port, and nothing answers them.  stop() ends it all the same."""
        os.killpg(self._process.pid, signal.SIGSTOP)

    def stop(self):
        if self.running():
            try:
                os.killpg(self._process.pid, signal.SIGCONT)
            except OSError:
                pass
        super().stop()

    def store_credential(self, url, home, user="alice"):
        """Logs in once as svn does after the first prompt, keeping the
        password in the svn folder of `home`."""
        subprocess.run(["svn", "info", "--non-interactive", "--username", user, "--password",
                        self.users[user], "--config-option",
                        "servers:global:store-plaintext-passwords=yes", url],
                       env=dict(os.environ, HOME=home), check=True, capture_output=True,
                       timeout=60)


def _user_name():
    import pwd
    return pwd.getpwuid(os.geteuid()).pw_name


class Silent:
    """Accepts connections on 127.0.0.1 and never answers; they stay open
    until stop() or the deadline."""

    name = "silent"

    def __init__(self, work=None, deadline=DEFAULT_DEADLINE):
        self.deadline = deadline
        self.port = None
        self.accepted = 0
        self._socket = None
        self._held = []
        self._thread = None
        self._done = threading.Event()

    def start(self):
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._socket.bind((LOOPBACK, 0))
        self._socket.listen(16)
        self._socket.settimeout(0.1)
        self.port = self._socket.getsockname()[1]
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()
        return self

    def _serve(self):
        end = time.monotonic() + self.deadline
        while not self._done.is_set() and time.monotonic() < end:
            try:
                connection, _ = self._socket.accept()
            except socket.timeout:
                continue
            except OSError:
                break
            self.accepted += 1
            self._held.append(connection)
        for connection in self._held:
            connection.close()
        self._socket.close()

    def running(self):
        return self._thread is not None and self._thread.is_alive()

    def stop(self):
        self._done.set()
        if self._thread is not None:
            self._thread.join(timeout=5)

    def url(self, scheme="git", repository="team.git"):
        if scheme == "ssh":
            return "ssh://git@%s:%d/%s" % (LOOPBACK, self.port, repository)
        return "%s://%s:%d/%s" % (scheme, LOOPBACK, self.port, repository)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False


def scratch(prefix="servers-"):
    return tempfile.mkdtemp(prefix=prefix)
