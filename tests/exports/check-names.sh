#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Compares the export table of a built library with a list of names, and
# fails on any name missing or extra.
# usage: check-names.sh linux|win32|win64 TOOL LIBRARY LIST
#   TOOL: nm on Linux, objdump for the DLLs
#   LIST: one name a line; '#' starts a comment
set -u
mode=$1 tool=$2 library=$3 list=$4

if [ ! -f "$library" ]; then
  echo "check-names.sh: no library at $library" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

grep -v '^#' "$list" | grep -v '^[[:space:]]*$' | LC_ALL=C sort >"$work/expected"
case $mode in
  linux)
    "$tool" -D --defined-only "$library" | awk 'NF >= 3 { print $3 } NF == 2 { print $2 }' ;;
  win32|win64)
    "$tool" -p "$library" | awk '/^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
         names && /^[ \t]*$/ { names = 0 }
         names && /^[ \t]*\[ *[0-9]+\]/ { sub(/^[ \t]*\[ *[0-9]+\] */, ""); print }' ;;
  *)
    echo "check-names.sh: unknown mode $mode" >&2
    exit 2 ;;
esac | LC_ALL=C sort >"$work/actual"

if ! diff -u "$work/expected" "$work/actual" >"$work/diff"; then
  echo "export table of $library differs (- expected, + found):"
  sed -n '3,$p' "$work/diff" | grep '^[-+]'
  exit 1
fi
echo "$(wc -l <"$work/actual") exports of $library as expected"
