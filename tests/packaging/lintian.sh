#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# lintian on the .deb files of DIST: no error or warning, and none of its
# hardening tags, which it only reports as information.
# usage: lintian.sh LINTIAN DIST
set -u
lintian=$1 dist=$2
out=$("$lintian" --display-info --fail-on error,warning --tag-display-limit 0 "$dist"/*.deb 2>&1)
status=$?
printf '%s\n' "$out"
if printf '%s\n' "$out" | grep -q ' hardening-'; then
  echo "lintian.sh: lintian finds binaries built without hardening" >&2
  status=1
fi
exit $status
