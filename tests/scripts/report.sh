# SPDX-License-Identifier: Apache-2.0
# Sourced by the shell tests of this folder: one line per check, "ok" or
# "FAIL", and a closing count (finish fails when a check failed).
failures=0
pass() { printf 'ok   %s\n' "$1"; }
fail() { printf 'FAIL %s\n' "$1"; failures=$((failures + 1)); }
finish() {
  printf '%d failed\n' "$failures"
  [ "$failures" -eq 0 ]
}
