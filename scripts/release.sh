#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs both README commands on a fresh Debian 12 (scripts/fresh-machine.sh
# --all, as root), then builds Linux (x86_64 and aarch64, with Debian 11's
# compilers: glibc 2.31), windows-x86 and windows-x64 in Release
# (build/release-<preset>; -O2, as the tested builds and Debian's own
# packages are optimised),
# runs every test of each, and puts the archives that the packaging tests
# made and checked into dist/:
#   revbridge-<version>-linux-x86_64.tar.gz, revbridge-<version>-linux-aarch64.tar.gz,
#   revbridge-<version>-windows-x86.zip,
#   revbridge-<version>-windows-x64.zip, the Windows installers
#   revbridge-<version>-windows-x86.msi and revbridge-<version>-windows-x64.msi,
#   and the Debian packages (.deb), with SHA256SUMS over them all.
# The version is the project version of CMakeLists.txt.  Nothing reaches
# dist/ unless every test passed.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages $LINUX_PACKAGES $WINDOWS_PACKAGES $PACKAGING_PACKAGES $AARCH64_PACKAGES

# Both README commands on a fresh Debian 12, as root and as a normal user.
scripts/fresh-machine.sh --all

presets="linux linux-aarch64 windows-x86 windows-x64"
# The Linux releases are compiled with Debian 11's compilers (glibc 2.31);
# the aarch64 tests run on Debian 11's arm64 libraries and JVM.
scripts/bullseye-root.sh build/bullseye-root
scripts/arm64-root.sh build/arm64-bullseye-root bullseye
# Everything is built before anything is tested: some Linux tests compare
# the Linux libraries with the Windows DLLs.
for preset in $presets; do
  echo "== building release-$preset"
  cmake --preset "release-$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build --preset "release-$preset" -j "$JOBS"
done
status=0
for preset in $presets; do
  echo "== testing release-$preset"
  ctest --preset "release-$preset" -j "$JOBS" || status=1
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
    # The architecture-independent packages come from the x86_64 build.
    case "$preset:$archive" in linux-aarch64:*_all.deb) continue ;; esac
    cp "$archive" dist/
    found=$((found + 1))
  done
  [ $found -gt 0 ] || { echo "release.sh: no archive in $made" >&2; exit 1; }
done
for arch in x86 x64; do
  [ -f dist/revbridge-*-windows-$arch.msi ] || { echo "release.sh: no windows-$arch installer" >&2; exit 1; }
done
for made in linux-x86_64.tar.gz linux-aarch64.tar.gz amd64.deb arm64.deb; do
  ls dist/revbridge*[-_]"$made" >/dev/null 2>&1 || { echo "release.sh: no *$made" >&2; exit 1; }
done
# What a packager checks the artefacts with: sha256sum -c SHA256SUMS.
scripts/checksums.sh dist
(cd dist && sha256sum -c --strict --quiet SHA256SUMS)
echo "== dist/"
ls -l dist
