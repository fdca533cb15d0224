#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds everything for Linux and for both Windows targets and runs every
# test: the JVM and C++ tests on Linux, the Windows DLLs under Wine.  Two
# sanitizer builds of Linux follow: linux-asan (AddressSanitizer and
# UndefinedBehaviorSanitizer) runs the unit and JVM tests, linux-tsan
# (ThreadSanitizer) the tests of threads on different handles.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages $TEST_PACKAGES

jobs=$(nproc 2>/dev/null || echo 2)
status=0
presets="linux windows-x86 windows-x64 linux-asan linux-tsan"
# Everything is built before anything is tested: some Linux tests compare
# the Linux libraries with the Windows DLLs.  Here a compiler warning is an
# error (a build by hand only reports it).
for preset in $presets; do
  echo "== building $preset"
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
for preset in $presets; do
  echo "== testing $preset"
  ctest --preset "$preset" -j "$jobs" || status=1
done
# The fuzz targets, each for about a minute (clang, ASan + UBSan).
echo "== fuzzing"
scripts/fuzz.sh 60 || status=1
exit $status
