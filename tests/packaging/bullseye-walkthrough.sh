#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The release archive on Debian 11: unpacked into the bullseye root of
# scripts/bullseye-root.sh (glibc 2.31, its own OpenJDK 17 and git), where
# scripts/walkthrough.sh runs scc and the git provider from the archive's
# bin/, with nothing of this machine but the root (a fresh environment).
#   bullseye-walkthrough.sh ROOT ARCHIVE WALKTHROUGH
# Skipped (77) without the root, or when not run as root (chroot).
set -u
root=$1 archive=$2 walkthrough=$3
[ ! -d "$root" ] || root=$(CDPATH= cd -- "$root" && pwd)
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
in_root=$here/../../scripts/in-root.sh
if [ ! -x "$root/usr/lib/jvm/java-17-openjdk-amd64/bin/java" ] || [ "$(id -u)" -ne 0 ]; then
  echo "bullseye-walkthrough.sh: skipped: no bullseye root in $root (scripts/bullseye-root.sh), or not root"
  exit 77
fi
[ -f "$archive" ] || { echo "bullseye-walkthrough.sh: no archive $archive" >&2; exit 1; }
work=$(mktemp -d "$root/tmp/release.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM
inside=${work#"$root"}
tar -x -z -f "$archive" -C "$work" || exit 1
cp "$walkthrough" "$work/walkthrough.sh"
top=$(ls "$work" | grep '^revbridge-' | head -n 1)
[ -n "$top" ] || { echo "bullseye-walkthrough.sh: the archive has no revbridge-* folder" >&2; exit 1; }
echo "glibc in the root: $(chroot "$root" ldd --version | head -n 1)"
(cd / && "$in_root" "$root" -- /usr/bin/env -i HOME=/root LC_ALL=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TMPDIR="$inside" \
  /bin/sh "$inside/walkthrough.sh" "$inside/$top/bin" "$inside/$top/lib/revbridge/librevgit.so" Git \
  ) >"$work/output.txt" 2>&1
status=$?
cat "$work/output.txt"
[ $status -eq 0 ] || { echo "bullseye-walkthrough.sh: the walk-through failed ($status)" >&2; exit 1; }
last=$(tail -n 1 "$work/output.txt")
[ "$last" = "Every step succeeded." ] || { echo "bullseye-walkthrough.sh: last line \"$last\"" >&2; exit 1; }
