#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Makes the Debian 11 (bullseye) root that the Linux release is built in and
# proven in: its g++ 10 and aarch64 cross g++ 10 build the release presets
# against glibc 2.31 (cmake/bullseye/, driven by this machine's CMake), and
# its own OpenJDK 17 and git run the walk-through from the release archive
# (tests/release).
#   scripts/bullseye-root.sh [DIR]    (default build/bullseye-root)
# A root made before with the same packages is kept.  Making one needs root
# (debootstrap): for a normal user without one the script says so and exits
# with status 3.
set -eu
cd "$(dirname "$0")/.."
root=${1:-build/bullseye-root}
suite=bullseye
packages="g++,g++-aarch64-linux-gnu,libgtest-dev,nlohmann-json3-dev,openjdk-17-jdk-headless,git"
stamp="$root/.made-by-bullseye-root"
want="$suite $packages"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "bullseye-root.sh: no bullseye root in $root; make it as root (debootstrap): scripts/bullseye-root.sh $root" >&2
  exit 3
fi
. scripts/packages.sh
need_packages debootstrap
# bullseye is served by the mirror of bookworm.
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Codename: bookworm' 'Identifier: Packages' \
  'Component: main' | head -n 1)
if [ -z "$mirror" ]; then
  echo "bullseye-root.sh: apt has no source for bookworm main (run apt-get update?)" >&2
  exit 2
fi
rm -rf --one-file-system "$root"
mkdir -p "$(dirname "$root")"
log="$root.log"
echo "== bullseye-root: debootstrap --variant=minbase $suite $root $mirror"
debootstrap --variant=minbase --include="$packages" "$suite" "$root" "$mirror" >"$log" 2>&1 || {
  tail -n 30 "$log" >&2
  exit 1
}
rm -f "$root"/var/cache/apt/archives/*.deb
echo "$want" >"$stamp"
