#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# revdoctor.exe of an unpacked Windows archive, run under Wine from the
# archive's bin folder with a registry fixture imported: it must find the
# recording provider, start it, and find nothing wrong.
# usage: wine-revdoctor.sh RUN_WINE_ARGUMENTS... -- REVDOCTOR_EXE
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
sh "$here/../windows/run-wine.sh" "$@" --provider "Recording Provider" >"$out" 2>&1
status=$?
tr -d '\r' <"$out" >"$out.text" && mv "$out.text" "$out"
cat "$out"
if ! grep -q '^  ok  *Starts as "Recording Provider"' "$out"; then
  echo "wine-revdoctor.sh: revdoctor did not start the recording provider" >&2
  exit 1
fi
exit $status
