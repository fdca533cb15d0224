#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Prepares the Wine prefix that the Windows test programs run in: a prefix
# of this build tree's own, made once by wineboot and reused while it is
# complete.  Runs without a display and without asking anything: the Mono
# and Gecko installers are switched off, and Wine's complaints about the
# missing X server go to the log only.
# usage: setup-wine.sh PREFIX
set -u
prefix=$1
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

if [ -f "$prefix/.revbridge-ready" ] && [ -f "$prefix/system.reg" ]; then
  echo "Wine prefix $prefix ready"
  exit 0
fi
mkdir -p "$(dirname "$prefix")"
log="$prefix.boot.log"
# A wineboot that fails on a loaded machine (its services not up in time)
# is tried once more in a fresh prefix; a second failure is the answer.
booted=false
for attempt in 1 2; do
  rm -rf "$prefix"
  if wineboot -i >"$log" 2>&1; then
    booted=true
    break
  fi
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  echo "wineboot failed (attempt $attempt); its output:" >&2
  cat "$log" >&2
done
$booted || exit 1
# The registry reaches the disk when the server ends.
wineserver -w
if [ ! -f "$prefix/system.reg" ]; then
  echo "wineboot left no registry in $prefix" >&2
  cat "$log" >&2
  exit 1
fi
touch "$prefix/.revbridge-ready"
echo "Wine prefix $prefix made"
