#!/bin/sh
# Builds the Linux preset and walks through scc with revgit, the git
# provider, on a fresh repository in a temporary folder: providers, doctor,
# info, open, add, checkout, an edit, status, diff, checkin, history and
# populate, each command shown with what it printed.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages $LINUX_PACKAGES git

cmake --preset linux >/dev/null
cmake --build --preset linux >/dev/null
bin="$PWD/build/linux/bin"
exec sh scripts/walkthrough.sh "$bin" "$bin/librevgit.so" Git
