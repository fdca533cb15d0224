#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Writes the project's source as a tar file, as scripts/fresh-machine.sh
# copies it into a fresh root:
#   scripts/source-tar.sh OUTPUT
# In a git work tree it is `git archive HEAD` (tar.umask 002: files 0664,
# folders 0775).  Without git metadata (a source archive unpacked, as
# distributors build) it is the tree as it is, less the build folders
# (build/) and dist/.
set -eu
[ $# -eq 1 ] || { echo "usage: scripts/source-tar.sh OUTPUT" >&2; exit 2; }
output=$1
cd "$(dirname "$0")/.."
if command -v git >/dev/null 2>&1 && [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
  exec git -c tar.umask=0002 archive --format=tar HEAD >"$output"
fi
# What a source archive of this project has: nothing that a build makes.
tar -c -f "$output" --owner=0 --group=0 --numeric-owner --sort=name \
  --exclude=./build --exclude=./dist --exclude=./.git .
