#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""revsvn against the svn commands it stands for (a benchmark, not a test).

usage: bench/svn/queryinfo.py LIBREVSVN.so [FILES] [RUNS]

Makes a repository of FILES files (default 10000) in 100 folders, served by
svnserve on 127.0.0.1 (a port it picks, ended at the end and by its own
alarm), checks out a working copy, changes 1 % of the files, and then times,
RUNS times each (default 5), in turns with the svn command, the median of:
- SccQueryInfo of every file with StatusFromServer off, and svn status
  -v --xml of the working copy (and plain svn status --xml, which names only
  what changed);
- the same with StatusFromServer on, and svn status -u -v --xml;
- SccCheckout of one svn:needs-lock file, and svn lock of it (each undone
  before the next run with svn unlock, not timed).
"""
import ctypes
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

L = ctypes.c_int32
TEXTOUT = ctypes.CFUNCTYPE(L, ctypes.c_char_p, L)


def run(*args, cwd=None):
    subprocess.run(list(args), check=True, cwd=cwd, stdout=subprocess.DEVNULL)


def timed(ours, theirs, runs, between=None):
    """Medians of the two, run in turns so that both meet the same machine."""
    times = ([], [])
    for _ in range(runs):
        for action, kept in ((ours, times[0]), (theirs, times[1])):
            if between:
                between()
            start = time.perf_counter()
            action()
            kept.append(time.perf_counter() - start)
    return statistics.median(times[0]), statistics.median(times[1])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    library = os.path.abspath(sys.argv[1])
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    work = tempfile.mkdtemp(prefix="revsvn-bench-")
    server = None
    try:
        os.environ["HOME"] = work
        run("svnadmin", "create", os.path.join(work, "repo"))
        with open(os.path.join(work, "repo", "conf", "svnserve.conf"), "w") as f:
            f.write("[general]\nanon-access = none\nauth-access = write\npassword-db = passwd\n"
                    "realm = bench\n")
        with open(os.path.join(work, "repo", "conf", "passwd"), "w") as f:
            f.write("[users]\nbench = bench\n")
        tree = os.path.join(work, "tree")
        names = []
        for i in range(files):
            folder = os.path.join(tree, "d%02d" % (i % 100))
            os.makedirs(folder, exist_ok=True)
            path = "d%02d/file %05d.txt" % (i % 100, i)
            with open(os.path.join(tree, path), "w") as f:
                f.write("line %d\n" % i)
            names.append(path)
        run("svn", "import", "-q", "-m", "the benchmark's files", tree, "file://" + work + "/repo")
        port = free_port()
        server = subprocess.Popen(["timeout", "900", "svnserve", "--foreground", "-d",
                                   "--listen-host", "127.0.0.1", "--listen-port", str(port),
                                   "-r", work])
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), 0.1).close()
                break
            except OSError:
                time.sleep(0.05)
        wc = os.path.join(work, "wc")
        # The password stored as a user's first svn call stores it.
        run("svn", "checkout", "-q", "--username", "bench", "--password", "bench", "--config-option",
            "servers:global:store-plaintext-passwords=yes", "svn://127.0.0.1:%d/repo" % port, wc)
        locked = names[0]
        run("svn", "propset", "-q", "svn:needs-lock", "*", locked, cwd=wc)
        run("svn", "commit", "-q", "-m", "needs-lock", locked, cwd=wc)
        for path in names[1::100]:
            with open(os.path.join(wc, path), "a") as f:
                f.write("changed\n")

        lib = ctypes.CDLL(library)
        registry = os.path.join(work, "registry")
        os.makedirs(registry)

        def session(from_server):
            with open(os.path.join(registry, "revsvn.reg"), "w") as f:
                f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\revbridge\\revsvn]\r\n"
                        "\"StatusFromServer\"=dword:%08x\r\n" % (1 if from_server else 0))
            os.environ["REVBRIDGE_REGISTRY"] = registry
            context = ctypes.c_void_p()
            name, label = ctypes.create_string_buffer(32), ctypes.create_string_buffer(32)
            caps, a, b = L(), L(), L()
            assert lib.SccInitialize(ctypes.byref(context), None, b"bench", name, ctypes.byref(caps),
                                     label, ctypes.byref(a), ctypes.byref(b)) == 0
            user = ctypes.create_string_buffer(b"bench", 32)
            project, aux = ctypes.create_string_buffer(261), ctypes.create_string_buffer(261)
            local = ctypes.create_string_buffer(wc.encode(), 261)
            assert lib.SccOpenProject(context, None, user, project, local, aux, b"", None, 0) == 0
            return context

        full = [os.path.join(wc, n).encode() for n in names]
        array = (ctypes.c_char_p * files)(*full)
        statuses = (L * files)()
        rows = []
        for from_server in (False, True):
            context = session(from_server)
            command = ["svn", "status", "-v", "--xml"] + (["-u"] if from_server else [])
            ours, theirs = timed(lambda: lib.SccQueryInfo(context, files, array, statuses),
                                 lambda: run(*command, cwd=wc), runs)
            rows.append(("SccQueryInfo of %d files, StatusFromServer %s" % (files, int(from_server)),
                         ours, " ".join(command), theirs))
            if not from_server:
                plain = timed(lambda: None, lambda: run("svn", "status", "--xml", cwd=wc), runs)[1]
                rows.append(("(for reference)", None, "svn status --xml", plain))
            lib.SccCloseProject(context)
            lib.SccUninitialize(context)
        context = session(True)
        one = (ctypes.c_char_p * 1)(os.path.join(wc, locked).encode())
        # Not locked yet before the first run: svn unlock then fails, as it may.
        unlock = lambda: subprocess.run(["svn", "unlock", "-q", "--force", locked], cwd=wc,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ours, theirs = timed(lambda: lib.SccCheckout(context, None, 1, one, b"bench", 0, None),
                             lambda: run("svn", "lock", "-q", "-m", "bench", locked, cwd=wc), runs,
                             unlock)
        rows.append(("SccCheckout of one svn:needs-lock file", ours, "svn lock", theirs))
        print("| revsvn | ms | svn | ms | ratio |")
        print("|---|---:|---|---:|---:|")
        for what, ours, command, theirs in rows:
            if ours is None:
                print("| %s | | %s | %.1f | |" % (what, command, theirs * 1000))
            else:
                print("| %s | %.1f | %s | %.1f | %.2f |" % (what, ours * 1000, command,
                                                           theirs * 1000, ours / theirs))
    finally:
        if server is not None:
            server.send_signal(signal.SIGTERM)
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
