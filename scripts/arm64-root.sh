#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Makes the arm64 root that the linux-aarch64 presets link their tests
# against and run them in under qemu-user: Debian's arm64 C library,
# GoogleTest, OpenJDK 17 and git, unpacked from Debian's packages (the
# first stage of debootstrap --foreign, then dpkg -x of every package it
# fetched; nothing in the root is ever run natively, so no package is
# configured and no binfmt is needed).
#   scripts/arm64-root.sh [DIR [SUITE]]  (default build/arm64-root bookworm)
# release-linux-aarch64, built with Debian 11's compilers, uses a bullseye
# one (build/arm64-bullseye-root bullseye): its tests run on glibc 2.31.
# A root made before with the same packages is kept.  Making one needs root
# (debootstrap): for a normal user without one the script says so and exits
# with status 3.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
. scripts/debian-root.sh
need_packages debootstrap qemu-user-static

root=${1:-build/arm64-root}
suite=${2:-bookworm}
packages="openjdk-17-jre-headless,git,libgtest-dev,libgmock-dev"
want="$suite $packages"
keep_made_root arm64-root.sh arm64 "$root" "$want"
bookworm_mirror arm64-root.sh

rm -rf --one-file-system "$root"
mkdir -p "$(dirname "$root")"
log="$root.log"
echo "== arm64-root: debootstrap --foreign --arch=arm64 $suite $root $mirror"
bootstrap "$log" --foreign --arch=arm64 --variant=minbase --include="$packages" \
  "$suite" "$root" "$mirror"
for package in "$root"/var/cache/apt/archives/*.deb; do
  dpkg -x "$package" "$root"
done
rm -f "$root"/var/cache/apt/archives/*.deb
java="$root/usr/lib/jvm/java-17-openjdk-arm64/bin/java"
qemu-aarch64-static -L "$root" "$java" -version >>"$log" 2>&1 || {
  echo "arm64-root.sh: the arm64 JVM does not start under qemu-aarch64-static" >&2
  tail -n 5 "$log" >&2
  exit 1
}
echo "$want" >"$stamp"
