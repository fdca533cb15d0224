#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# `wine ARGS...` for the test harness: when Wine could not start the program
# at all (on a loaded machine it may say "ShellExecuteEx failed: Internal
# error", or that it could not load a DLL of its own, before the program
# runs), the program is started once more.  A program that ran is never
# run again, whatever it printed or returned: only a start that printed
# nothing on standard output and left Wine's own message counts as a
# failed start.  The output and the exit status are those of the last run.
# usage: wine-start.sh ARGS...   (as `wine ARGS...`)
set -u
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
attempt=1
while :; do
  wine "$@" >"$out" 2>"$err"
  status=$?
  if [ $status -ne 0 ] && [ $attempt -eq 1 ] && [ ! -s "$out" ] &&
     grep -q -e 'ShellExecuteEx failed' -e '^wine: could not load' -e '^wine: failed to' \
       -e '^wine client error' "$err"; then
    echo "wine-start.sh: Wine could not start $1 ($(head -n 1 "$err" | tr -d '\r')): starting it once more" >&2
    attempt=2
    continue
  fi
  break
done
cat "$out"
cat "$err" >&2
exit $status
