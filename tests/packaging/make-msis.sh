#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Makes the installer of this build from its unpacked zip into DIST, and one
# of a lower version from the same files into WORK for the upgrade test.
# The 64-bit installer takes what a 32-bit IDE needs from the runtime
# component of the 32-bit build beside this one (OTHER_BUILD), installed
# stripped as a release installs it.
# usage: make-msis.sh PYTHON ARCH VERSION OLDER_VERSION ZIP_ROOT DIST WORK [CMAKE OTHER_BUILD]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
python=$1 arch=$2 version=$3 older=$4 root=$5 dist=$6 work=$7
cmake=${8:-} other=${9:-}
maker="$here/../../packaging/msi/make-msi.py"
rm -rf "$work"
mkdir -p "$work" "$dist"
set --
if [ "$arch" = x64 ]; then
  # The runtime and the Subversion provider, its own component.
  for component in runtime svn; do
    "$cmake" --install "$other" --prefix "$work/x86" --component $component --strip >"$work/x86.log" 2>&1 || {
      cat "$work/x86.log" >&2
      echo "make-msis.sh: installing the 32-bit $component of $other failed" >&2
      exit 1
    }
  done
  set -- --x86-bin "$work/x86/bin"
fi
rm -f "$dist"/*.msi
"$python" -B "$maker" --arch "$arch" --version "$version" --root "$root" "$@" \
  --wxs "$work/revbridge.wxs" --output "$dist/revbridge-$version-windows-$arch.msi"
"$python" -B "$maker" --arch "$arch" --version "$older" --root "$root" "$@" \
  --wxs "$work/older.wxs" --output "$work/revbridge-$older-windows-$arch.msi"
ls -l "$dist"/*.msi
