#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs one JUnit 5 test class with -Xcheck:jni and fails on any JNI warning.
# usage: run-junit.sh JAVA CONSOLE_JAR CLASSES CLASS WORK [JVM OPTION...]
# A sanitizer report ends the JVM, and so fails the test.
set -u
java=$1 jar=$2 classes=$3 class=$4 work=$5
shift 5
rm -rf "$work"
mkdir -p "$work/registry" "$work/provider" "$work/scratch"
log="$work/output.txt"
# JVM_LD_PRELOAD: a sanitizer runtime that the JVM alone must load first.
LD_PRELOAD=${JVM_LD_PRELOAD:-${LD_PRELOAD:-}} "$java" -Xcheck:jni "$@" -jar "$jar" --class-path "$classes" --select-class "$class" \
  --disable-banner --disable-ansi-colors --details=tree --fail-if-no-tests >"$log" 2>&1
status=$?
cat "$log"
if grep -E "WARNING in native method|FATAL ERROR in native method|JNI call made with exception pending|WARNING: JNI local refs" "$log" >/dev/null; then
  echo "run-junit.sh: the JVM reported a JNI problem" >&2
  exit 1
fi
exit $status
