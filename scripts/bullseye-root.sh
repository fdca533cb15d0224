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
want="$suite $packages"
. scripts/debian-root.sh
keep_made_root bullseye-root.sh bullseye "$root" "$want"
. scripts/packages.sh
need_packages debootstrap
bookworm_mirror bullseye-root.sh
rm -rf --one-file-system "$root"
mkdir -p "$(dirname "$root")"
log="$root.log"
echo "== bullseye-root: debootstrap --variant=minbase $suite $root $mirror"
bootstrap "$log" --variant=minbase --include="$packages" "$suite" "$root" "$mirror"
rm -f "$root"/var/cache/apt/archives/*.deb
echo "$want" >"$stamp"
