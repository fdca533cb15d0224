#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# tests/windows/wine-start.sh with a double of wine on the PATH: a program
# that Wine could not start is started once more, and a program that ran
# and failed is not.
# usage: wine-start.sh SOURCE_DIR WORK
set -u
source_dir=$1 work=$2
rm -rf "$work"
mkdir -p "$work/bin"
. "$(dirname "$0")/report.sh"

# The double: each call appends a line to $CALLS; DOUBLE says what the
# calls do, one word per call (the last one for every further call):
# start-failure (Wine's message, exit 1), ok (the arguments, exit 0),
# assertion (a test's failure on stdout, exit 1), silent (exit 3).
cat >"$work/bin/wine" <<'DOUBLE'
#!/bin/sh
echo call >>"$CALLS"
n=$(wc -l <"$CALLS")
set -f
what=$(echo $DOUBLE | awk -v n="$n" '{ print (n <= NF) ? $n : $NF }')
case $what in
  start-failure) echo "ShellExecuteEx failed: Internal error." >&2; exit 1 ;;
  ok) for argument in "$@"; do printf '[%s]\n' "$argument"; done; exit 0 ;;
  assertion) echo "FAIL registry_absent: 2 != 0"; echo "a warning" >&2; exit 1 ;;
  silent) exit 3 ;;
esac
DOUBLE
chmod +x "$work/bin/wine"

# case NAME DOUBLE CALLS STATUS STDOUT
case_of() {
  : >"$work/calls"
  CALLS="$work/calls" DOUBLE=$2 PATH="$work/bin:$PATH" \
    sh "$source_dir/tests/windows/wine-start.sh" program.exe "two words" >"$work/out" 2>"$work/err"
  status=$?
  calls=$(wc -l <"$work/calls" | tr -d ' ')
  out=$(tr '\n' ' ' <"$work/out")
  if [ "$calls" = "$3" ] && [ "$status" = "$4" ] && [ "$out" = "$5" ]; then
    pass "$1"
  else
    fail "$1: $calls calls, exit $status, stdout \"$out\", stderr: $(cat "$work/err")"
  fi
}
case_of "a program that started runs once" "ok" 1 0 "[program.exe] [two words] "
case_of "a failed start is started once more" "start-failure ok" 2 0 "[program.exe] [two words] "
case_of "a test's failure is not run again" "assertion ok" 1 1 "FAIL registry_absent: 2 != 0 "
case_of "a silent failure is not run again" "silent ok" 1 3 ""
case_of "two failed starts: no third" "start-failure start-failure ok" 2 1 ""
: >"$work/calls"
CALLS="$work/calls" DOUBLE="start-failure ok" PATH="$work/bin:$PATH" \
  sh "$source_dir/tests/windows/wine-start.sh" program.exe >/dev/null 2>"$work/err"
grep -q "could not start program.exe" "$work/err" && pass "the second start is announced" ||
  fail "the second start is not announced: $(cat "$work/err")"

# The harness's own runner, run-wine.sh, starts its program through it.
: >"$work/calls"
CALLS="$work/calls" DOUBLE="start-failure ok" PATH="$work/bin:$PATH" WINEPREFIX="$work/prefix" \
  sh "$source_dir/tests/windows/run-wine.sh" --view 64 --work "$work/run" --providers "$work" \
  -- program.exe >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 0 ] && [ "$(wc -l <"$work/calls" | tr -d ' ')" = 2 ] && grep -qx '\[program.exe\]' "$work/out" &&
  pass "run-wine.sh starts a program once more after a failed start" ||
  fail "run-wine.sh: exit $status, $(wc -l <"$work/calls") calls: $(cat "$work/out" "$work/err")"

finish || exit 1
rm -rf "$work"
