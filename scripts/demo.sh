#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the Linux preset and walks through scc with revgit, the git
# provider, on a fresh repository in a temporary folder: providers, doctor,
# info, open, add, checkout, an edit, status, diff, checkin, history and
# populate, each command shown with what it printed.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages $LINUX_PACKAGES

# The build's output is shown only when it fails.
log=$(mktemp)
if ! { cmake --preset linux && cmake --build --preset linux; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "demo.sh: the build failed" >&2
  exit 1
fi
rm -f "$log"
bin="$PWD/build/linux/bin"
exec sh scripts/walkthrough.sh "$bin" "$bin/librevgit.so" Git
