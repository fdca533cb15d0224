#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The scripts' package checks as a normal user on a machine that lacks
# packages: each script names every package it needs in one list at its
# start, each once, with the commands that install them (the i386
# architecture added first where a package of it is missing), and stops
# before it builds anything.  Commands that would change the machine are
# doubles on the PATH; the double of cmake records that it was run.
# usage: need-packages.sh SOURCE_DIR WORK
set -u
source_dir=$1 work=$2
rm -rf "$work"
mkdir -p "$work/bin"
. "$(dirname "$0")/report.sh"

# The doubles: INSTALLED names the installed packages ("all": every one),
# FOREIGN the foreign architectures dpkg has.
cat >"$work/bin/dpkg-query" <<'DOUBLE'
#!/bin/sh
package=$3
case " $INSTALLED " in
  *" all "*|*" $package "*) printf 'install ok installed'; exit 0 ;;
esac
exit 1
DOUBLE
cat >"$work/bin/dpkg" <<'DOUBLE'
#!/bin/sh
[ "$1" = --print-foreign-architectures ] && [ -n "$FOREIGN" ] && printf '%s\n' "$FOREIGN"
exit 0
DOUBLE
cat >"$work/bin/id" <<'DOUBLE'
#!/bin/sh
echo 1000
DOUBLE
for program in cmake ctest apt-get; do
  printf '#!/bin/sh\necho "%s $*" >>"$RAN"\nexit 1\n' "$program" >"$work/bin/$program"
done
chmod +x "$work/bin"/*

. "$source_dir/scripts/packages.sh"

# run NAME SCRIPT INSTALLED FOREIGN: the script's exit status, what it
# printed and what it ran, in $work/NAME.*
run() {
  : >"$work/$1.ran"
  INSTALLED=$3 FOREIGN=$4 RAN="$work/$1.ran" PATH="$work/bin:$PATH" \
    sh "$source_dir/scripts/$2" >"$work/$1.out" 2>&1 </dev/null
  echo $? >"$work/$1.status"
}
# The packages of an install line of NAME's output, one a line.
named() { grep '^  apt-get install' "$work/$1.out" | sed 's/^  apt-get install --no-install-recommends//' | tr ' ' '\n' | grep .; }

# --- scripts/test.sh with nothing installed ----------------------------------
run test test.sh "" ""
expect_stopped() {
  [ "$(cat "$work/$1.status")" -ne 0 ] && [ ! -s "$work/$1.ran" ] && pass "$1: stops before it builds" ||
    fail "$1: exit $(cat "$work/$1.status"), ran: $(cat "$work/$1.ran")"
}
expect_stopped test
[ "$(grep -c 'Please install' "$work/test.out")" -eq 1 ] && [ "$(grep -c '^  apt-get install' "$work/test.out")" -eq 1 ] &&
  pass "test: one list" || fail "test: not one list: $(cat "$work/test.out")"
[ -n "${TEST_PACKAGES:-}" ] || fail "scripts/packages.sh declares no TEST_PACKAGES"
missing=""
for package in ${TEST_PACKAGES:-}; do
  named test | grep -qxF "$package" || missing="$missing $package"
done
[ -z "$missing" ] && pass "test: every package of the builds, tests and fuzz step named" || fail "test: not named:$missing"
for package in clang libclang-rt-14-dev wine32:i386 lintian devscripts; do
  named test | grep -qxF "$package" && pass "test: $package named" || fail "test: $package not named"
done
[ -z "$(named test | sort | uniq -d)" ] && pass "test: each package named once" ||
  fail "test: named twice: $(named test | sort | uniq -d | tr '\n' ' ')"
grep -qx '  dpkg --add-architecture i386' "$work/test.out" &&
  [ "$(grep -n 'dpkg --add-architecture' "$work/test.out" | cut -d: -f1)" -lt "$(grep -n 'apt-get install' "$work/test.out" | cut -d: -f1)" ] &&
  pass "test: the i386 architecture added before the install" || fail "test: no dpkg --add-architecture i386 before the install: $(cat "$work/test.out")"
grep -qx '  apt-get update' "$work/test.out" && pass "test: apt-get update named" || fail "test: no apt-get update"

# --- i386 already there, only wine32:i386 missing ---------------------------
all_but_wine32=$(printf '%s\n' ${TEST_PACKAGES:-} | grep -vx 'wine32:i386' | tr '\n' ' ')
run i386 test.sh "$all_but_wine32" i386
expect_stopped i386
[ "$(named i386 | tr '\n' ' ')" = "wine32:i386 " ] && pass "i386: only wine32:i386 named" ||
  fail "i386: named $(named i386 | tr '\n' ' ')"
grep -q 'add-architecture' "$work/i386.out" && fail "i386: adds the architecture dpkg has" ||
  pass "i386: the architecture not added again"

# --- everything installed: test.sh goes on to build -------------------------
run installed test.sh all ""
grep -q '^cmake --preset linux' "$work/installed.ran" && ! grep -q 'Please install' "$work/installed.out" &&
  pass "installed: test.sh builds" || fail "installed: $(cat "$work/installed.out")"

# --- the demo ---------------------------------------------------------------
run demo demo.sh "" ""
expect_stopped demo
[ -z "$(named demo | sort | uniq -d)" ] && named demo | grep -qx git && pass "demo: git named once" ||
  fail "demo: $(named demo | tr '\n' ' ')"

finish || exit 1
rm -rf "$work"
