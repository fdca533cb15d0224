#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs PackagedRun.java with the jar and the libraries of a revbridge tree
# (unpacked or installed) under -Xcheck:jni; any JNI warning fails it.  The
# registry is a folder of its own with one provider, PROVIDER (a .so built
# against the tree's CMake package), under the display name "Packaged";
# --system puts /etc/revbridge/registry.d before it.  Sets nothing else: the
# caller's environment (REVBRIDGE_OUT_OF_PROCESS, say) reaches the JVM.
# usage: run-packaged.sh [--system] JAVA LIBRARY_DIR JAR WORK PROVIDER -- PACKAGEDRUN_ARGS...
set -u
system=
if [ "$1" = "--system" ]; then system=/etc/revbridge/registry.d:; shift; fi
java=$1 libraries=$2 jar=$3 work=$4 provider=$5
shift 5
[ "$1" = "--" ] && shift
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
. "$here/registry.sh"
write_registry "$work/registry" "$provider"
log="$work/output.txt"
REVBRIDGE_REGISTRY="$system$work/registry" REVBRIDGE_PACKAGED_PROBE="probe $$" LC_ALL=C.UTF-8 \
  "$java" -Xcheck:jni -Djava.library.path="$libraries" -cp "$jar" "$here/PackagedRun.java" \
  "$libraries" "$@" >"$log" 2>&1
status=$?
cat "$log"
if grep -E "WARNING in native method|FATAL ERROR in native method|JNI call made with exception pending" "$log" >/dev/null; then
  echo "run-packaged.sh: the JVM reported a JNI problem" >&2
  exit 1
fi
exit $status
