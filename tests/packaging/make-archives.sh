#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Makes the release archives of this build once with cpack and unpacks each
# .tar.gz or .zip into an empty folder, for the packaging tests to check.
# usage: make-archives.sh CPACK CPACK_CONFIG DIST UNPACKED
set -eu
cpack=$1 config=$2 dist=$3 unpacked=$4
rm -rf "$dist" "$unpacked"
mkdir -p "$dist" "$unpacked"
if ! "$cpack" --config "$config" -B "$dist" >"$dist/cpack.log" 2>&1; then
  cat "$dist/cpack.log" >&2
  echo "make-archives.sh: cpack failed" >&2
  exit 1
fi
rm -rf "$dist/_CPack_Packages"
found=0
for archive in "$dist"/*.tar.gz "$dist"/*.zip; do
  [ -f "$archive" ] || continue
  (cd "$unpacked" && cmake -E tar xf "$archive")
  found=$((found + 1))
done
[ "$found" -gt 0 ] || { echo "make-archives.sh: cpack made no archive" >&2; exit 1; }
ls -l "$dist"
