#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs the walk-through and checks that it succeeded and printed each
# expected text.
# usage: check-walkthrough.sh BIN_DIR LIBRARY NAME [EXPECTED_TEXT...]
here=$(dirname "$0")
# The recording provider (SCCTEST_DIR set) gives the statuses it is told:
# a controlled file each, as a status it could not give fails scc status.
if [ -n "${SCCTEST_DIR:-}" ]; then
  mkdir -p "$SCCTEST_DIR" && printf 'queryinfo.status=1,1,1,1,1,1,1,1\n' >"$SCCTEST_DIR/config"
fi
output=$(sh "$here/../../scripts/walkthrough.sh" "$1" "$2" "$3" 2>&1)
status=$?
printf '%s\n' "$output"
if [ $status -ne 0 ]; then
  echo "check-walkthrough.sh: the walk-through failed (exit status $status)" >&2
  exit 1
fi
shift 3
for expected in "Every step succeeded." "$@"; do
  if ! printf '%s\n' "$output" | grep -qF -- "$expected"; then
    echo "check-walkthrough.sh: the walk-through did not print: $expected" >&2
    exit 1
  fi
done
