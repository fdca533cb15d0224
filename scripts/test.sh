#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds everything for Linux and for both Windows targets and runs every
# test: the JVM and C++ tests on Linux, the Windows DLLs under Wine.  Two
# sanitizer builds of Linux follow: linux-asan (AddressSanitizer and
# UndefinedBehaviorSanitizer) runs the unit and JVM tests, linux-tsan
# (ThreadSanitizer) the tests of threads on different handles.  linux-aarch64
# is cross-built and tested under qemu-user in build/arm64-root, and the
# Linux release's packaging tests run on its Debian 11 build.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages $TEST_PACKAGES
# A whole run's build trees and roots take about 7 GB; a disk that fills
# midway fails in whatever step it reaches, so say it first.
free_kb=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [ "${free_kb:-0}" -lt 7000000 ]; then
  echo "test.sh: only $((free_kb / 1000000)) GB free under $(pwd); a whole run needs about 7 GB" >&2
fi

status=0
presets="linux windows-x86 windows-x64 linux-asan linux-tsan"
# The arm64 root is made once, as root; a normal user without one skips
# linux-aarch64 (arm64-root.sh says so).
arm64_status=0
scripts/arm64-root.sh build/arm64-root || arm64_status=$?
case $arm64_status in
  0) presets="$presets linux-aarch64" ;;
  3) echo "== linux-aarch64 skipped: no arm64 root" ;;
  *) status=1 ;;
esac
# Everything is built before anything is tested: some Linux tests compare
# the Linux libraries with the Windows DLLs.  Here a compiler warning is an
# error (a build by hand only reports it).
for preset in $presets; do
  echo "== building $preset"
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
done
for preset in $presets; do
  echo "== testing $preset"
  ctest --preset "$preset" -j "$JOBS" || status=1
done
# The Linux release on glibc 2.31: release-linux, compiled with Debian 11's
# g++ in build/bullseye-root, and its packaging tests (each shipped file's
# glibc versions, the walk-through from the tar.gz in that root).  A normal
# user without the root skips it (bullseye-root.sh says so).
bullseye_status=0
scripts/bullseye-root.sh build/bullseye-root || bullseye_status=$?
case $bullseye_status in
  0)
    echo "== building release-linux (Debian 11's g++)"
    cmake --preset release-linux -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
    cmake --build --preset release-linux -j "$JOBS" || status=1
    echo "== testing release-linux: packaging"
    ctest --preset release-linux -L packaging -j "$JOBS" || status=1
    ;;
  3) echo "== release-linux skipped: no bullseye root" ;;
  *) status=1 ;;
esac
# The fuzz targets, each for about a minute (clang, ASan + UBSan).
echo "== fuzzing"
scripts/fuzz.sh 60 || status=1
exit $status
