#!/bin/sh
# Compares the export table of the built revbridge library with the names
# the Java class binds, and fails on any name missing or extra.
# usage: check-exports.sh linux|win32|win64 TOOL LIBRARY
#   linux: TOOL is nm; the dynamic symbols defined by the library
#   win32, win64: TOOL is objdump; the export names of the DLL
set -u
mode=$1 tool=$2 library=$3

# Java method and the bytes of its arguments (JNI environment and receiver
# included), the number the stdcall decoration carries on 32-bit Windows.
natives='
_initialize 12
_uninitialize 16
_getVersion 16
_getSCCName 16
_getCapabilities 16
_getProviders 8
_getProviderKey 12
_openProject 20
_closeProject 16
_getProjPath 28
_reGetProjPath 36
_getFiles 28
_checkout 32
_checkin 32
_uncheckout 28
_add 32
_remove 32
_diff 20
_history 28
_properties 20
_queryInfo 28
_runScc 28
_getCommandOptions 24
_checkCommandOptions 24
_populateList 36
_getPopulateList 24
_getErrList 16
_setTracing 24
'
prefix=Java_com_obrek_vantae_managedprojects_scci_JavaSCCInterface_

if [ ! -f "$library" ]; then
  echo "check-exports.sh: no library at $library" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The expected names: the method's leading '_' is written "_1".
echo "$natives" | while read -r method bytes; do
  [ -n "$method" ] || continue
  name="${prefix}_1${method#_}"
  case $mode in
    win32) echo "_${name}@${bytes}" ;;
    *) echo "$name" ;;
  esac
done | LC_ALL=C sort >"$work/expected"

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
if [ -f "$work/count" ] && [ "$(cat "$work/count")" != 28 ]; then
  echo "export address table of $library holds $(cat "$work/count") entries, not 28"
  status=1
fi
[ $status -eq 0 ] && echo "$(wc -l <"$work/actual") exports of $library as expected"
exit $status
