#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""One server of servers.py for a test in another language.

usage: serve.py KIND --work DIR [--repository NAME] [--deadline SECONDS]
  KIND: path, daemon, http, ssh, silent, lfs

lfs is http with two users, alice and bob, and git-lfs's locking API beside
the repository (lock_server.py): url_USER, credentials_USER for each, and
wrong_credentials_bob.

Makes a bare repository DIR/root/NAME (empty, HEAD naming main) for every
kind but silent, starts the server, prints what reaches it as key=value
lines, then "ready", and runs until it gets SIGTERM or SIGINT, its parent
process ends, or the deadline passes; then it stops the server and exits.
A server that cannot run here prints "unavailable=<why>" and exits 3.
"""
import argparse
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import servers  # noqa: E402


def describe(kind, server, args, bare):
    lines = {}
    if bare is not None:
        lines["bare"] = bare
    if kind == "path":
        lines["url"] = bare
        lines["file_url"] = "file://" + bare
    elif kind == "daemon":
        lines["url"] = server.url(args.repository)
    elif kind == "http":
        lines["url"] = server.url(args.repository)
        lines["user"] = server.user
        lines["password"] = server.password
        lines["credentials"] = server.store_credentials(os.path.join(args.work, "credentials"))
        lines["wrong_credentials"] = server.store_credentials(
            os.path.join(args.work, "wrong-credentials"), password="wrong")
    elif kind == "lfs":
        lines["url"] = server.url(args.repository)
        lines["locks"] = server.lock_store
        for user in ("alice", "bob"):
            lines["url_" + user] = server.url(args.repository, user=user)
            lines["credentials_" + user] = server.store_credentials(
                os.path.join(args.work, "credentials-" + user), user=user)
        lines["wrong_credentials_bob"] = server.store_credentials(
            os.path.join(args.work, "wrong-credentials-bob"), password="wrong", user="bob")
    elif kind == "ssh":
        lines["url"] = server.url(bare)
        lines["ssh_command"] = server.client_command()
        lines["ssh_command_no_key"] = server.client_command(key=False)
        lines["ssh_command_unknown_host"] = server.client_command(known=False)
    elif kind == "silent":
        lines["url"] = server.url("git", args.repository)
        lines["http_url"] = server.url("http", args.repository)
        lines["ssh_url"] = server.url("ssh", args.repository)
    if server is not None:
        lines["port"] = str(server.port)
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["path", "daemon", "http", "ssh", "silent", "lfs"])
    parser.add_argument("--work", required=True)
    parser.add_argument("--repository", default="team.git")
    parser.add_argument("--deadline", type=float, default=servers.DEFAULT_DEADLINE)
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    os.makedirs(args.work, exist_ok=True)
    parent = os.getppid()

    bare = None
    root = os.path.join(args.work, "root")
    if args.kind != "silent":
        os.makedirs(root, exist_ok=True)
        bare = servers.bare_repository(os.path.join(root, args.repository))
    try:
        if args.kind == "path":
            server = None
        elif args.kind == "daemon":
            server = servers.GitDaemon(os.path.join(args.work, "daemon"), root, args.deadline)
        elif args.kind == "http":
            server = servers.SmartHttp(os.path.join(args.work, "http"), root,
                                       deadline=args.deadline)
        elif args.kind == "lfs":
            server = servers.SmartHttp(os.path.join(args.work, "http"), root, user="alice",
                                       password="alice-s3cret", deadline=args.deadline)
            server.add_user("bob", "bob-s3cret")
            server.lock_store = server.add_lock_server()
        elif args.kind == "ssh":
            server = servers.Sshd(os.path.join(args.work, "ssh"), args.deadline)
        else:
            server = servers.Silent(deadline=args.deadline)
        if server is not None:
            server.start()
    except servers.Unavailable as why:
        print("unavailable=" + str(why).replace("\n", " "), flush=True)
        return 3

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    try:
        for key, value in describe(args.kind, server, args, bare).items():
            print("%s=%s" % (key, value))
        print("pid=%d" % os.getpid())
        print("ready", flush=True)
        # Bounded: the deadline, checked with the parent every 0.2 s.
        waited = 0.0
        while not done.is_set() and waited < args.deadline and os.getppid() == parent:
            done.wait(0.2)
            waited += 0.2
    except BrokenPipeError:
        pass
    finally:
        if server is not None:
            server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
