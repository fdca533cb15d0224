#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The command-line client of a revbridge tree (unpacked or installed), run
# as a person runs it: the scc command of its bin/ folder, with a registry
# of one provider (PROVIDER, display name "Packaged"); --system puts
# /etc/revbridge/registry.d before it.
# usage: run-scc.sh [--system] BIN_DIR WORK PROVIDER
set -u
system=
if [ "$1" = "--system" ]; then system=/etc/revbridge/registry.d:; shift; fi
bin=$1 work=$2 provider=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/registry.sh"
rm -rf "$work"
write_registry "$work/registry" "$provider"
export REVBRIDGE_REGISTRY="$system$work/registry" LC_ALL=C.UTF-8
failures=0
# expect STATUS TEXT COMMAND...: the command exits with STATUS and prints a
# line with TEXT.
expect() {
  want=$1 text=$2
  shift 2
  "$@" >"$work/out.txt" 2>&1
  status=$?
  if [ $status -eq "$want" ] && grep -qF -- "$text" "$work/out.txt"; then
    echo "ok   $* prints $text (exit status $status)"
  else
    echo "FAIL $* (expected exit status $want and a line with $text), exit status $status:"
    sed 's/^/     /' "$work/out.txt"
    failures=$((failures + 1))
  fi
}
expect 0 "library: $provider" "$bin/scc" providers
# scc's classes come from the class-data archive the package ships, and the
# JVM says nothing of the archive.
expect 0 "revbridge.scc.Main source: shared objects file" env SCC_JAVA_OPTIONS=-Xlog:class+load \
  "$bin/scc" --version
"$bin/scc" --version >"$work/out.txt" 2>"$work/err.txt"
if [ -s "$work/err.txt" ]; then
  echo "FAIL $bin/scc --version wrote to its standard error:"
  sed 's/^/     /' "$work/err.txt"
  failures=$((failures + 1))
fi
expect 0 "name:         Packaged Provider" "$bin/scc" info --provider Packaged
# revdoctor, run by scc from the same folder, finds the provider and the
# entry points that this small provider lacks.
expect 1 "lacks entry points every provider needs: SccOpenProject" "$bin/scc" doctor
# revdoctor run by its command in bin/ (a symbolic link) and from the PATH
# finds the provider host beside its own file.
for doctor in "$bin/revdoctor" revdoctor; do
  expect 1 "lacks entry points every provider needs: SccOpenProject" env PATH="$bin:$PATH" "$doctor"
  if grep -qF "examined in revdoctor's own process" "$work/out.txt"; then
    echo "FAIL $doctor found no provider host:"
    sed 's/^/     /' "$work/out.txt"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "run-scc.sh: every check passed"
[ $failures -eq 0 ]
