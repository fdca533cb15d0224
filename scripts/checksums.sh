#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Writes DIR/SHA256SUMS, the SHA-256 of every other file in DIR, in the
# format `sha256sum -c` checks (names relative to DIR, sorted):
#   scripts/checksums.sh DIR
set -eu
[ $# -eq 1 ] || { echo "usage: scripts/checksums.sh DIR" >&2; exit 2; }
cd "$1"
rm -f SHA256SUMS
files=$(find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name SHA256SUMS.tmp -printf '%f\n' | LC_ALL=C sort)
[ -n "$files" ] || { echo "checksums.sh: no file in $1" >&2; exit 1; }
# shellcheck disable=SC2086
printf '%s\n' $files | xargs -d '\n' sha256sum -- >SHA256SUMS.tmp
mv SHA256SUMS.tmp SHA256SUMS
