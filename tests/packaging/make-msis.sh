#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Makes the installer of this build from its unpacked zip into DIST, and
# into WORK for the tests: one of a lower version from the same files (the
# upgrade), one of this version made again (a rebuilt package replacing
# the first), and with the 64-bit installer a 32-bit one (the two packages
# on one machine).
# The 64-bit installer takes what a 32-bit IDE needs from the runtime
# component of the 32-bit build beside this one (OTHER_BUILD), installed
# stripped as a release installs it; the 32-bit installer of WORK is that
# runtime in place of the zip's bin/ (with the launcher and jars of the zip,
# which are the same for both).
# usage: make-msis.sh PYTHON ARCH VERSION OLDER_VERSION ZIP_ROOT DIST WORK ICON URL [CMAKE OTHER_BUILD]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
python=$1 arch=$2 version=$3 older=$4 root=$5 dist=$6 work=$7 icon=$8 url=$9
shift 9
cmake=${1:-} other=${2:-}
maker="$here/../../packaging/msi/make-msi.py"
rm -rf "$work"
mkdir -p "$work" "$dist"
set --
if [ "$arch" = x64 ]; then
  "$cmake" --install "$other" --prefix "$work/x86" --component runtime --strip >"$work/x86.log" 2>&1 || {
    cat "$work/x86.log" >&2
    echo "make-msis.sh: installing the 32-bit runtime of $other failed" >&2
    exit 1
  }
  set -- --x86-bin "$work/x86/bin"
fi
# make_msi ARCH VERSION WXS OUTPUT [OPTIONS...]
make_msi() {
  m_arch=$1 m_version=$2 m_wxs=$3 m_output=$4
  shift 4
  "$python" -B "$maker" --arch "$m_arch" --version "$m_version" --icon "$icon" --url "$url" \
    --wxs "$m_wxs" --output "$m_output" "$@"
}
rm -f "$dist"/*.msi
make_msi "$arch" "$version" "$work/revbridge.wxs" "$dist/revbridge-$version-windows-$arch.msi" --root "$root" "$@"
make_msi "$arch" "$older" "$work/older.wxs" "$work/revbridge-$older-windows-$arch.msi" --root "$root" "$@"
mkdir -p "$work/rebuilt"
make_msi "$arch" "$version" "$work/rebuilt.wxs" "$work/rebuilt/revbridge-$version-windows-$arch.msi" --root "$root" "$@"
if [ "$arch" = x64 ]; then
  mkdir -p "$work/x86-root"
  cp -R "$root"/. "$work/x86-root"
  rm -rf "$work/x86-root/bin"
  cp -R "$work/x86/bin" "$work/x86-root/bin"
  cp "$root/bin/revhost64.exe" "$root/bin/scc.cmd" "$root/bin/scc.jar" "$root/bin/gson.jar" "$work/x86-root/bin/"
  make_msi x86 "$version" "$work/x86.wxs" "$work/revbridge-$version-windows-x86.msi" --root "$work/x86-root"
fi
# Every DLL and EXE with its version in the File table.
for made in "$dist/revbridge-$version-windows-$arch.msi" ${other:+"$work/revbridge-$version-windows-x86.msi"}; do
  msiinfo export "$made" File | tr -d '\r' | awk -F '\t' -v version="$version.0" -v msi="$made" '
    NR > 3 && $3 ~ /\.(dll|exe)$/ {
      binaries++
      if ($5 != version || $6 != "1033") { print msi ": " $3 " has version \"" $5 "\", language \"" $6 "\""; bad = 1 }
    }
    END { if (!binaries) { print msi ": no DLL or EXE in the File table"; bad = 1 } exit bad }' >&2 || {
    echo "make-msis.sh: the File table lacks versions" >&2
    exit 1
  }
done
ls -l "$dist"/*.msi
