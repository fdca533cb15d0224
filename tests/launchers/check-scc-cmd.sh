#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# scc.cmd under Wine's cmd, with fake_java.exe as the Java runtime: the
# arguments the launcher builds, the folder it finds the libraries in (its
# own, or REVBRIDGE_LIB), and the exit status it hands on.
# usage: check-scc-cmd.sh BIN_DIR FAKE_JAVA_EXE WORK_DIR
set -u
bin=$1 fake=$2 work=$3
# A program that Wine could not start is started once more.
wine_start="$(cd "$(dirname "$0")" && pwd)/../windows/wine-start.sh"
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() { printf 'check-scc-cmd.sh: %s\n' "$*" >&2; failed=1; }

# run NAME [VAR=VALUE...]: scc.cmd providers "two words" --json, with
# fake_java.exe as JAVA
run() {
  name=$1
  shift
  run_with "$name" JAVA="$(windows_path "$fake")" "$@"
}
# run_with NAME [VAR=VALUE...]: the same with no Java runtime named but by
# the variables given
run_with() {
  name=$1
  shift
  env -u JAVA -u JAVA_HOME "$@" sh "$wine_start" cmd /c "$(windows_path "$bin/scc.cmd")" providers "two words" --json \
    >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
  tr -d '\r' <"$work/$name.out" >"$work/$name.txt"
  cat "$work/$name.txt"
}
expect_line() {
  grep -qxF -- "$2" "$work/$1.txt" || fail "$1: no line $2"
}

winbin=$(windows_path "$bin")
run beside
expect_line beside "[-Djava.library.path=$winbin]"
expect_line beside "[-Drevbridge.home=$winbin]"
expect_line beside "[-jar]"
expect_line beside "[$winbin\\scc.jar]"
expect_line beside "[providers]"
expect_line beside "[two words]"
expect_line beside "[--json]"
[ "$(cat "$work/beside.status")" = 3 ] || fail "beside: exit status $(cat "$work/beside.status"), not 3"

run elsewhere "REVBRIDGE_LIB=C:\\revbridge libs"
expect_line elsewhere "[-Djava.library.path=C:\\revbridge libs]"
expect_line elsewhere "[-Drevbridge.home=$winbin]"

# Finding Java as Windows users have it: JAVA_HOME, then the PATH.
mkdir -p "$work/jdk/bin" "$work/on-path"
cp "$fake" "$work/jdk/bin/java.exe"
cp "$fake" "$work/on-path/java.exe"
expect_status() {
  [ "$(cat "$work/$1.status")" = "$2" ] || fail "$1: exit status $(cat "$work/$1.status"), not $2"
}
expect_error() {
  tr -d '\r' <"$work/$1.err" >"$work/$1.errtxt"
  [ "$(cat "$work/$1.errtxt")" = "$2" ] || fail "$1: stderr $(cat "$work/$1.errtxt"), not $2"
}
run_with home JAVA_HOME="$(windows_path "$work/jdk")"
expect_line home "[providers]"
expect_status home 3
run_with path WINEPATH="$(windows_path "$work/on-path")"
expect_line path "[providers]"
expect_status path 3
run_with stale-home JAVA_HOME='C:\no\jdk' WINEPATH="$(windows_path "$work/on-path")"
expect_status stale-home 3
run_with none
expect_status none 2
expect_error none "scc: no Java runtime was found (not as java.exe on the PATH); install one (17 or later), or name it with JAVA_HOME or JAVA."
run_with none-home JAVA_HOME='C:\no\jdk'
expect_status none-home 2
expect_error none-home "scc: no Java runtime was found (not in JAVA_HOME=C:\no\jdk, not as java.exe on the PATH); install one (17 or later), or name it with JAVA_HOME or JAVA."
run_with wrong JAVA='C:\no\java.exe'
expect_status wrong 2
expect_error wrong "scc: JAVA names C:\no\java.exe, which is not a program that can be run; set JAVA to the java program of a Java runtime (17 or later), or unset it."
[ -s "$work/none.txt" ] && fail "none: printed on stdout: $(cat "$work/none.txt")"

[ $failed -eq 0 ] && echo "scc.cmd: every check passed"
exit $failed
