#!/bin/sh
# scc.cmd under Wine's cmd, with fake_java.exe as the Java runtime: the
# arguments the launcher builds, the folder it finds the libraries in (its
# own, or REVBRIDGE_LIB), and the exit status it hands on.
# usage: check-scc-cmd.sh BIN_DIR FAKE_JAVA_EXE WORK_DIR
set -u
bin=$1 fake=$2 work=$3
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
rm -rf "$work"
mkdir -p "$work"
failed=0
fail() { printf 'check-scc-cmd.sh: %s\n' "$*" >&2; failed=1; }

# run NAME [VAR=VALUE...]: scc.cmd providers "two words" --json
run() {
  name=$1
  shift
  env "$@" JAVA="$(windows_path "$fake")" wine cmd /c "$(windows_path "$bin/scc.cmd")" providers "two words" --json \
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

[ $failed -eq 0 ] && echo "scc.cmd: every check passed"
exit $failed
