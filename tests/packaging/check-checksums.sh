#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The SHA256SUMS of a dist folder, as scripts/checksums.sh writes it for a
# release: `sha256sum -c --strict` passes, every artefact is listed once,
# and a copy with one byte of an artefact changed fails the check.
#   check-checksums.sh CHECKSUMS_SCRIPT DIST WORK
set -u
script=$1 dist=$2 work=$3
fail() { echo "check-checksums.sh: $*" >&2; exit 1; }
sh "$script" "$dist" || fail "checksums.sh failed"
(cd "$dist" && sha256sum -c --strict SHA256SUMS) || fail "sha256sum -c failed on $dist"
count=0
for file in "$dist"/*; do
  name=${file##*/}
  [ "$name" = SHA256SUMS ] && continue
  count=$((count + 1))
  [ "$(grep -c "  $name\$" "$dist/SHA256SUMS")" = 1 ] || fail "$name is not listed once"
done
[ "$count" -gt 0 ] || fail "no artefact in $dist"
[ "$(wc -l <"$dist/SHA256SUMS")" = "$count" ] || fail "SHA256SUMS lists $(wc -l <"$dist/SHA256SUMS") files, dist has $count"
rm -rf "$work"
mkdir -p "$work"
cp "$dist"/* "$work/"
victim=$(ls "$work"/*.tar.gz | head -n 1)
printf 'X' | dd of="$victim" bs=1 seek=100 conv=notrunc 2>/dev/null
if (cd "$work" && sha256sum -c --strict --quiet SHA256SUMS) >/dev/null 2>&1; then
  fail "a changed artefact passed the check"
fi
rm -rf "$work"
echo "SHA256SUMS checks $count artefacts"
