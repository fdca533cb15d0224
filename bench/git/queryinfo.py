#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""SccQueryInfo of revgit on a repository of 10,000 files (a benchmark, not a test).

usage: bench/git/queryinfo.py LIBREVGIT.so [FILES] [RUNS]

Makes a repository of FILES files (default 10000) in 100 folders in a
temporary folder, commits them, changes 1 % of them, adds a few untracked
and checks a few out, then asks SccQueryInfo for the status of every file
RUNS times (default 5).  git is reached through a wrapper named in the
registry value GitPath, which counts the git processes each call starts.
Prints the time of each call, the median, and the git processes per call.
"""
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

L = ctypes.c_int32


def git(folder, *args):
    subprocess.run(["git", "-C", folder, *args], check=True, stdout=subprocess.DEVNULL)


def main():
    library = os.path.abspath(sys.argv[1])
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    work = tempfile.mkdtemp(prefix="revgit-bench-")
    repo = os.path.join(work, "repo")
    os.makedirs(repo)
    git(repo, "init", "-q")
    git(repo, "config", "user.name", "Bench")
    git(repo, "config", "user.email", "bench@example.org")
    names = []
    for i in range(files):
        folder = os.path.join(repo, "d%02d" % (i % 100))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "file %05d.txt" % i)
        with open(path, "w") as f:
            f.write("line %d\n" % i)
        names.append(path)
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "bench")
    for path in names[:: 100]:
        with open(path, "a") as f:
            f.write("changed\n")
    for i in range(20):
        with open(os.path.join(repo, "untracked %d.txt" % i), "w") as f:
            f.write("x\n")

    # git through a counting wrapper, named in the provider's registry key.
    count_file = os.path.join(work, "git-calls")
    wrapper = os.path.join(work, "git")
    real_git = subprocess.run(["sh", "-c", "command -v git"], capture_output=True, text=True).stdout.strip()
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\necho >>"%s"\nexec "%s" "$@"\n' % (count_file, real_git))
    os.chmod(wrapper, 0o755)
    registry = os.path.join(work, "registry")
    os.makedirs(registry)
    with open(os.path.join(registry, "revgit.reg"), "w") as f:
        f.write('Windows Registry Editor Version 5.00\r\n\r\n'
                '[HKEY_LOCAL_MACHINE\\Software\\revbridge\\revgit]\r\n'
                '"GitPath"="%s"\r\n' % wrapper)
    os.environ["REVBRIDGE_REGISTRY"] = registry
    os.environ.setdefault("LC_ALL", "C.UTF-8")

    lib = ctypes.CDLL(library)
    ctx = ctypes.c_void_p()
    buffers = [ctypes.create_string_buffer(261) for _ in range(2)]
    caps, a, b = L(), L(), L()
    assert lib.SccInitialize(ctypes.byref(ctx), None, b"bench", buffers[0], ctypes.byref(caps),
                             buffers[1], ctypes.byref(a), ctypes.byref(b)) == 0
    user = ctypes.create_string_buffer(261)
    project = ctypes.create_string_buffer(261)
    local = ctypes.create_string_buffer(repo.encode(), 261)
    aux = ctypes.create_string_buffer(261)
    assert lib.SccOpenProject(ctx, None, user, project, local, aux, b"", None, 0) == 0
    array = (ctypes.c_char_p * files)(*[n.encode() for n in names])
    assert lib.SccCheckout(ctx, None, 10, array, None, 0, None) == 0
    statuses = (L * files)()

    times, calls = [], []
    for _ in range(runs):
        open(count_file, "w").close()
        start = time.perf_counter()
        rc = lib.SccQueryInfo(ctx, files, array, statuses)
        times.append(time.perf_counter() - start)
        assert rc == 0, rc
        with open(count_file) as f:
            calls.append(len(f.read().splitlines()))
    modified = sum(1 for s in statuses if s & 0x0800)
    controlled = sum(1 for s in statuses if s & 0x0001)
    out = sum(1 for s in statuses if s & 0x1000)
    lib.SccCloseProject(ctx)
    lib.SccUninitialize(ctx)
    git_version = subprocess.run(["git", "--version"], capture_output=True, text=True).stdout.strip()
    print("SccQueryInfo on %d files (%s)" % (files, git_version))
    print("  runs (ms):  " + " ".join("%.1f" % (t * 1000) for t in times))
    print("  median:     %.1f ms (%.1f us per file)" % (statistics.median(times) * 1000,
                                                         statistics.median(times) * 1e6 / files))
    print("  git processes per call: %s" % sorted(set(calls)))
    print("  statuses: %d controlled, %d modified, %d checked out by the user" % (controlled, modified, out))
    sys.stdout.flush()
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
