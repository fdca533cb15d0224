#!/bin/sh
# Builds everything for Linux and for both Windows targets and runs every
# test: the JVM and C++ tests on Linux, the Windows DLLs under Wine.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages $LINUX_PACKAGES $WINDOWS_PACKAGES

jobs=$(nproc 2>/dev/null || echo 2)
status=0
for preset in linux windows-x86 windows-x64; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
