#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Compares the export table of a built library with the names it must
# export, and fails on any name missing or extra.
# usage: check-exports.sh linux|win32|win64 TOOL LIBRARY NAMES
#   linux: TOOL is nm; the dynamic symbols defined by the library
#   win32, win64: TOOL is objdump; the export names of the DLL
#   NAMES: the expected names, one a line, as the build made them from the
#          library's natives.list (<target>.exports)
set -u
mode=$1 tool=$2 library=$3 names=$4

if [ ! -f "$library" ]; then
  echo "check-exports.sh: no library at $library" >&2
  exit 1
fi
if [ ! -s "$names" ]; then
  echo "check-exports.sh: no expected names in $names" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

LC_ALL=C sort "$names" >"$work/expected"

case $mode in
  linux)
    "$tool" -D --defined-only "$library" >"$work/table" || exit 1
    # Undefined symbols are left out by --defined-only; what remains is
    # every symbol the library offers to others.
    awk 'NF >= 3 { print $3 } NF == 2 { print $2 }' "$work/table" ;;
  win32|win64)
    "$tool" -p "$library" >"$work/table" || exit 1
    # The names follow the "[Ordinal/Name Pointer] Table" heading, one
    # "[  n] name" line each, up to the next blank line.
    awk '/^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
         names && /^[ \t]*$/ { names = 0 }
         names && /^[ \t]*\[ *[0-9]+\]/ { sub(/^[ \t]*\[ *[0-9]+\] */, ""); print }' "$work/table"
    # Exports without a name would not show among the names; the address
    # table counts every export.
    count=$(awk '/^Export Address Table -- Ordinal Base/ { on = 1; next }
                 on && /^[ \t]*$/ { on = 0 }
                 on && /^[ \t]*\[ *[0-9]+\]/ { n++ }
                 END { print n + 0 }' "$work/table")
    echo "$count" >"$work/count" ;;
  *)
    echo "check-exports.sh: unknown mode $mode" >&2
    exit 2 ;;
esac | LC_ALL=C sort >"$work/actual"

status=0
if ! diff -u "$work/expected" "$work/actual" >"$work/diff"; then
  echo "export table of $library differs (- expected, + found):"
  sed -n '3,$p' "$work/diff" | grep '^[-+]'
  status=1
fi
expected=$(wc -l <"$work/expected")
if [ -f "$work/count" ] && [ "$(cat "$work/count")" -ne "$expected" ]; then
  echo "export address table of $library holds $(cat "$work/count") entries, not $expected"
  status=1
fi
[ $status -eq 0 ] && echo "$(wc -l <"$work/actual") exports of $library as expected"
exit $status
