#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs one Windows test program under Wine, in the prefix that WINEPREFIX
# names, optionally with a registry fixture imported for the run and removed
# again afterwards.
# usage: run-wine.sh [--registry FIXTURE.reg] [--import-view 32|64]
#                    [--other-registry FIXTURE.reg --other-providers DIR]
#                    --view 32|64 --work DIR --providers DIR [--bin DIR]
#                    -- PROGRAM [ARGS...]
#   FIXTURE.reg  a .reg template; @PROVIDERS@ becomes the Windows path of
#                the test providers' folder (backslashes doubled, as .reg
#                text wants them), @N259@ and @N260@ runs of 259 and 260 'N',
#                @PATH259@ and @PATH260@ the path of recording_provider.dll
#                padded with "\." steps to 259 and 260 characters
#   --view       the registry view of the program: a 32-bit program reads
#                the 32-bit view (Wow6432Node) of a 64-bit prefix
#   --import-view  the view FIXTURE.reg is imported into (the program's by
#                default)
#   --other-registry  a second fixture, imported into the view that is not
#                the program's, where @PROVIDERS@ is the --other-providers
#                folder (the test providers of the other bitness)
#   DIR          the work folder (made afresh), the test providers' folder
#                and the folder of the built DLLs (bin/ of the build); the
#                program finds them as REVTEST_WORK, REVTEST_PROVIDERS and
#                REVTEST_BIN, as Windows paths; REVTEST_UNIX_ROOT is 1 when
#                Wine runs as root
set -u
fixture= view= work= providers= bin= import_view= other_fixture= other_providers=
while [ $# -gt 0 ]; do
  case $1 in
    --registry) fixture=$2; shift 2 ;;
    --import-view) import_view=$2; shift 2 ;;
    --other-registry) other_fixture=$2; shift 2 ;;
    --other-providers) other_providers=$2; shift 2 ;;
    --view) view=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --providers) providers=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "run-wine.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ $# -ge 1 ] && [ -n "$view" ] && [ -n "$work" ] && [ -n "$providers" ] || {
  echo "usage: run-wine.sh [--registry FIXTURE] --view 32|64 --work DIR --providers DIR -- PROGRAM [ARGS]" >&2
  exit 2
}
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Wine maps drive Z: to the root of the Unix file system.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
# Every Wine program of the run: one that Wine could not start is started
# once more (wine-start.sh).
here=$(cd "$(dirname "$0")" && pwd)
wine() { sh "$here/wine-start.sh" "$@"; }

rm -rf "$work"
mkdir -p "$work"
REVTEST_WORK=$(windows_path "$work")
REVTEST_PROVIDERS=$(windows_path "$providers")
REVTEST_BIN=$(windows_path "${bin:-$work}")
REVTEST_UNIX_ROOT=0
[ "$(id -u)" -ne 0 ] || REVTEST_UNIX_ROOT=1
export REVTEST_WORK REVTEST_PROVIDERS REVTEST_BIN REVTEST_UNIX_ROOT

# Every fixture keeps to these two trees, so deleting them from both views
# removes it all.
remove_fixture() {
  for key in 'HKLM\Software\SourceCodeControlProvider' 'HKLM\Software\RevbridgeTests'; do
    for each_view in 32 64; do
      wine reg delete "$key" /f "/reg:$each_view" >/dev/null 2>&1
    done
  done
}
[ "$view" = 32 ] && other_view=64 || other_view=32

# import FIXTURE PROVIDERS-WINDOWS-PATH VIEW NAME
import_fixture() {
  REVTEST_PROVIDERS=$2
  n259=$(printf '%0259d' 0 | tr 0 N)
  n260=$(printf '%0260d' 0 | tr 0 N)
  reg_text() { printf '%s' "$1" | sed 's/\\/\\\\\\\\/g'; }
  padded_path() {
    tail='\recording_provider.dll'
    fill=$(( $1 - ${#REVTEST_PROVIDERS} - ${#tail} ))
    path=$REVTEST_PROVIDERS
    if [ $((fill % 2)) -eq 1 ]; then path="$path\\"; fill=$((fill - 1)); fi
    while [ "$fill" -gt 0 ]; do path="$path\\."; fill=$((fill - 2)); done
    printf '%s%s' "$path" "$tail"
  }
  sed -e "s|@PROVIDERS@|$(reg_text "$REVTEST_PROVIDERS")|g" \
      -e "s|@PATH259@|$(reg_text "$(padded_path 259)")|g" \
      -e "s|@PATH260@|$(reg_text "$(padded_path 260)")|g" \
      -e "s|@N259@|$n259|g" -e "s|@N260@|$n260|g" \
    "$1" >"$work/$4.reg"
  if ! wine reg import "$(windows_path "$work/$4.reg")" "/reg:$3" >"$work/$4.log" 2>&1; then
    echo "run-wine.sh: importing $1 failed:" >&2
    cat "$work/$4.log" >&2
    remove_fixture
    exit 1
  fi
}

if [ -n "$fixture" ] || [ -n "$other_fixture" ]; then
  remove_fixture
  trap remove_fixture EXIT
  own_providers=$REVTEST_PROVIDERS
  if [ -n "$other_fixture" ]; then
    import_fixture "$other_fixture" "$(windows_path "$other_providers")" "$other_view" other-fixture
  fi
  if [ -n "$fixture" ]; then
    import_fixture "$fixture" "$own_providers" "${import_view:-$view}" fixture
  fi
  REVTEST_PROVIDERS=$own_providers
fi

wine "$@"
status=$?
exit $status
