#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs a program of another root in this folder, with folders of this
# machine at the same paths there:
#   scripts/in-root.sh ROOT SHARED... -- PROGRAM [ARGUMENT...]
# Each SHARED folder (the source tree, which holds the build folders; CMake's
# modules, whose files CMake compiles) is bound into ROOT, and a /proc is
# mounted there, in a mount namespace of the program's own, so nothing stays
# mounted when it ends, whatever happens.  As root only (unshare, chroot).
set -eu
root=$(CDPATH= cd -- "$1" && pwd)
shift
shared=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  mkdir -p "$root$1"
  shared="$shared $1"
  shift
done
[ $# -gt 1 ] || { echo "usage: scripts/in-root.sh ROOT SHARED... -- PROGRAM [ARGUMENT...]" >&2; exit 2; }
shift
# shellcheck disable=SC2016
exec unshare --mount --propagation private /bin/sh -c '
  root=$1 shared=$2 here=$3
  shift 3
  for folder in $shared; do
    mount --bind "$folder" "$root$folder"
  done
  mount -t proc proc "$root/proc"
  exec chroot "$root" /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "$here" "$@"
' in-root "$root" "$shared" "$PWD" "$@"
