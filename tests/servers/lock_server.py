#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A test server of git-lfs's file locking API, for tests only: never serve
real work with it (it keeps its locks in one JSON file, and trusts the web
server in front of it for who the user is).

It runs as a CGI program behind lighttpd (servers.SmartHttp.add_lock_server),
beside the smart-HTTP repositories, at <repository>/info/lfs/locks, where
git-lfs looks for it.  lighttpd checks the Basic authentication; the user it
names (REMOTE_USER) owns the locks taken.

    POST /locks                 {"path", "ref"}  201 the lock; 409 held
    GET  /locks?path=&id=&cursor=&limit=         the locks
    POST /locks/verify          {"cursor", "limit", "ref"}  ours and theirs
    POST /locks/<id>/unlock     {"force"}        200 the lock; 403 another's; 404

LOCK_STORE names the file of locks; every request is written to
requests.log beside it (method, route, user), and a file `refuse` there makes
every request answer 403 (a user without write access), or only the requests
whose route holds the word the file holds ("unlock").
"""
import fcntl
import json
import os
import sys
import time
import urllib.parse

MEDIA = "application/vnd.git-lfs+json"


def answer(status, body):
    text = json.dumps(body)
    sys.stdout.write("Status: %d\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n%s" %
                     (status, MEDIA, len(text.encode("utf-8")), text))
    sys.stdout.flush()


class Store:
    """The locks, read and written under an exclusive lock of the file."""

    def __init__(self, path):
        self.path = path
        self.file = open(path, "a+")
        fcntl.flock(self.file, fcntl.LOCK_EX)
        self.file.seek(0)
        text = self.file.read()
        self.data = json.loads(text) if text.strip() else {"next": 1, "locks": []}

    def save(self):
        self.file.seek(0)
        self.file.truncate()
        json.dump(self.data, self.file)
        self.file.flush()

    def close(self):
        fcntl.flock(self.file, fcntl.LOCK_UN)
        self.file.close()


def page(locks, cursor, limit):
    start = int(cursor) if cursor and cursor.isdigit() else 0
    size = int(limit) if limit and str(limit).isdigit() and int(limit) > 0 else 100
    chosen = locks[start:start + size]
    following = str(start + size) if start + size < len(locks) else ""
    return chosen, following


def handle(store, user, method, route, query, body):
    locks = store.data["locks"]
    if route == "/locks" and method == "GET":
        chosen = [lock for lock in locks
                  if ("path" not in query or lock["path"] == query["path"]) and
                  ("id" not in query or lock["id"] == query["id"])]
        chosen, following = page(chosen, query.get("cursor"), query.get("limit"))
        result = {"locks": chosen}
        if following:
            result["next_cursor"] = following
        return 200, result
    if route == "/locks" and method == "POST":
        path = body.get("path", "")
        if not path:
            return 422, {"message": "a path is required"}
        for lock in locks:
            if lock["path"] == path:
                return 409, {"lock": lock, "message": "already created lock"}
        lock = {"id": str(store.data["next"]), "path": path,
                "locked_at": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
                "owner": {"name": user}}
        store.data["next"] += 1
        locks.append(lock)
        store.save()
        return 201, {"lock": lock}
    if route == "/locks/verify" and method == "POST":
        chosen, following = page(locks, body.get("cursor"), body.get("limit"))
        result = {"ours": [lock for lock in chosen if lock["owner"]["name"] == user],
                  "theirs": [lock for lock in chosen if lock["owner"]["name"] != user]}
        if following:
            result["next_cursor"] = following
        return 200, result
    parts = route.split("/")
    if len(parts) == 4 and parts[1] == "locks" and parts[3] == "unlock" and method == "POST":
        for lock in locks:
            if lock["id"] == parts[2]:
                if lock["owner"]["name"] != user and not body.get("force"):
                    return 403, {"message": "lock is owned by %s" % lock["owner"]["name"]}
                locks.remove(lock)
                store.save()
                return 200, {"lock": lock}
        return 404, {"message": "no such lock"}
    return 404, {"message": "not found"}


def main():
    user = os.environ.get("REMOTE_USER", "")
    method = os.environ.get("REQUEST_METHOD", "GET")
    path_info = os.environ.get("PATH_INFO", "")
    # PATH_INFO is /<repository>/info/lfs/locks...; the route starts at /locks.
    at = path_info.find("/info/lfs/locks")
    route = path_info[at + len("/info/lfs"):] if at >= 0 else path_info
    query = dict(urllib.parse.parse_qsl(os.environ.get("QUERY_STRING", "")))
    length = int(os.environ.get("CONTENT_LENGTH") or 0)
    raw = sys.stdin.buffer.read(length) if length > 0 else b""
    try:
        body = json.loads(raw.decode("utf-8")) if raw.strip() else {}
    except ValueError:
        return answer(400, {"message": "the body is not JSON"})
    store_path = os.environ["LOCK_STORE"]
    with open(os.path.join(os.path.dirname(store_path), "requests.log"), "a") as log:
        log.write("%s %s %s\n" % (method, route, user))
    if not user:
        return answer(401, {"message": "credentials needed"})
    refuse = os.path.join(os.path.dirname(store_path), "refuse")
    if os.path.exists(refuse):
        with open(refuse) as words:
            word = words.read().strip()
        if not word or word in route:
            return answer(403, {"message": "%s may not lock files here" % user})
    store = Store(store_path)
    try:
        status, result = handle(store, user, method, route, query, body)
    finally:
        store.close()
    answer(status, result)


if __name__ == "__main__":
    main()
