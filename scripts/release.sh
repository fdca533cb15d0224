#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs both README commands on a fresh Debian 12 (scripts/fresh-machine.sh
# --all, as root), then builds Linux, windows-x86 and windows-x64 in Release
# (build/release-<preset>; -O2, as the tested builds and Debian's own
# packages are optimised),
# runs every test of each, and puts the archives that the packaging tests
# made and checked into dist/:
#   revbridge-<version>-linux-x86_64.tar.gz, revbridge-<version>-windows-x86.zip,
#   revbridge-<version>-windows-x64.zip, the Windows installers
#   revbridge-<version>-windows-x86.msi and revbridge-<version>-windows-x64.msi,
#   and the Debian packages (.deb).
# The version is the project version of CMakeLists.txt.  Nothing reaches
# dist/ unless every test passed.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages $LINUX_PACKAGES $WINDOWS_PACKAGES $PACKAGING_PACKAGES

# Both README commands on a fresh Debian 12, as root and as a normal user.
scripts/fresh-machine.sh --all

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
presets="linux windows-x86 windows-x64"
# Everything is built before anything is tested: some Linux tests compare
# the Linux libraries with the Windows DLLs.
for preset in $presets; do
  echo "== building release-$preset"
  cmake --preset "release-$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build --preset "release-$preset" -j "$jobs"
done
status=0
for preset in $presets; do
  echo "== testing release-$preset"
  ctest --preset "release-$preset" -j "$jobs" || status=1
done
if [ $status -ne 0 ]; then
  echo "release.sh: tests failed; dist/ left as it was" >&2
  exit 1
fi

rm -rf dist
mkdir dist
for preset in $presets; do
  made=build/release-$preset/tests/packaging/dist
  found=0
  for archive in "$made"/*.tar.gz "$made"/*.zip "$made"/*.msi "$made"/*.deb; do
    [ -f "$archive" ] || continue
    cp "$archive" dist/
    found=$((found + 1))
  done
  [ $found -gt 0 ] || { echo "release.sh: no archive in $made" >&2; exit 1; }
done
for arch in x86 x64; do
  [ -f dist/revbridge-*-windows-$arch.msi ] || { echo "release.sh: no windows-$arch installer" >&2; exit 1; }
done
echo "== dist/"
ls -l dist
