#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs the README's commands on a freshly installed minimal Debian 12, as a
# new user would: makes a root with debootstrap --variant=minbase in a
# temporary folder (from the Debian mirror this machine's apt uses), copies
# the source into it (scripts/source-tar.sh: `git archive HEAD`, or without
# git metadata the tree as it is, less build/ and dist/; unpacked under umask
# 002), and runs the main command there as root, checking its last line.
#   scripts/fresh-machine.sh         the main command (scripts/demo.sh)
#   scripts/fresh-machine.sh --all   then the test command (scripts/test.sh)
#                                    as root, and both commands again as a
#                                    normal user made in the root
# As root only (debootstrap, chroot, mounts).  FRESH_MACHINE_DIR names the
# folder the temporary root is made in (default /var/tmp).  Whatever happens,
# the mounts are undone and the root is removed.
set -eu
cd "$(dirname "$0")/.."
source_tree=$PWD

all=0
case "${1:-}" in
  "") ;;
  --all) all=1 ;;
  *) echo "usage: scripts/fresh-machine.sh [--all]" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-machine.sh: run as root (it uses debootstrap, chroot and mounts)" >&2
  exit 2
fi
. scripts/packages.sh
. scripts/debian-root.sh
need_packages debootstrap

# What scripts/walkthrough.sh prints last when every step succeeded.
demo_last_line="Every step succeeded."
user=newcomer

bookworm_mirror fresh-machine.sh

work=$(mktemp -d "${FRESH_MACHINE_DIR:-/var/tmp}/fresh-machine.XXXXXX")
root="$work/root"

# Ends what still runs inside the root (a wineserver, a JVM), undoes every
# mount under the folder, deepest first, and removes the folder only when
# nothing is mounted there any more.
cleanup() {
  status=$?
  trap - EXIT INT TERM HUP
  set +e
  for link in /proc/[0-9]*/root; do
    target=$(readlink "$link" 2>/dev/null) || continue
    case "$target" in
      "$root" | "$root"/*)
        pid=${link#/proc/}
        kill -KILL "${pid%/root}" 2>/dev/null
        ;;
    esac
  done
  mounted() { awk -v w="$work" '$2 == w || index($2, w "/") == 1 { print $2 }' /proc/self/mounts | sort -r; }
  for mount in $(mounted); do
    umount "$mount" 2>/dev/null || umount -l "$mount"
  done
  if [ -n "$(mounted)" ]; then
    echo "fresh-machine.sh: still mounted, $work left in place:" >&2
    mounted >&2
    [ $status -ne 0 ] || status=1
  else
    rm -rf --one-file-system "$work"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The project as a source archive has it, made once, so that every run sees
# the same tree.
"$source_tree/scripts/source-tar.sh" "$work/source.tar"

started=$(date +%s)
phase_start=$started
phase() {
  now=$(date +%s)
  echo "== fresh-machine: $1 took $((now - phase_start)) s"
  phase_start=$now
}

echo "== fresh-machine: debootstrap --variant=minbase bookworm $root $mirror"
bootstrap "$work/debootstrap.log" --variant=minbase bookworm "$root" "$mirror"
# The root uses the same apt sources as this machine, and its name service.
rm -f "$root/etc/apt/sources.list"
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  cp "$file" "$root$file"
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The root is a mount point of its own, as a machine's / is: programs in it
# may then make mount namespaces of their own (unshare changes the
# propagation of /, which only a mount point has; scripts/in-root.sh does).
mount --bind "$root" "$root"
mount --make-private "$root"
mount -t proc proc "$root/proc"
mount --bind /dev/pts "$root/dev/pts"
phase "making the root"

# unpack_source DIR [USER]: that archive, unpacked under umask 002 by the
# user who works there.
unpack_source() {
  mkdir -p "$root$1"
  spec=""
  if [ $# -ge 2 ]; then
    chroot "$root" chown "$2:$2" "$1"
    spec="--userspec=$2:$2"
  fi
  chroot $spec "$root" /bin/sh -c "umask 002 && tar -x -C '$1'" <"$work/source.tar"
}

# in_root DIR COMMAND [USER]: runs COMMAND in DIR as a fresh login would,
# with nothing of this machine's environment; stdout and stderr are shown
# and kept in $work/last.log.
in_root() {
  spec=""
  home=/root
  if [ $# -ge 3 ]; then
    spec="--userspec=$3:$3"
    home=/home/$3
  fi
  chroot $spec "$root" /usr/bin/env -i HOME="$home" USER="${3:-root}" LOGNAME="${3:-root}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
    /bin/sh -c "umask 002 && cd '$1' && $2" 2>&1 | tee "$work/last.log"
}

# check_last_line: the command's output ended as the demo ends.
check_last_line() {
  last=$(tail -n 1 "$work/last.log")
  if [ "$last" != "$demo_last_line" ]; then
    echo "fresh-machine.sh: $1: the last line is \"$last\", not \"$demo_last_line\"" >&2
    return 1
  fi
}

# `| tee` hides the command's status: it is written to a file of its own.
run() {
  in_root "$1" "$2; echo \$? >'/tmp/status'" ${3:-}
  read -r code <"$root/tmp/status"
  rm -f "$root/tmp/status"
  return "$code"
}

unpack_source /root/revbridge
run /root/revbridge scripts/demo.sh || { echo "fresh-machine.sh: scripts/demo.sh failed as root" >&2; exit 1; }
check_last_line "scripts/demo.sh as root" || exit 1
phase "scripts/demo.sh as root"

failed=""
if [ $all -eq 1 ]; then
  # Every run goes on after a failure, so that one pass shows them all.
  run /root/revbridge scripts/test.sh || failed="$failed, scripts/test.sh as root"
  phase "scripts/test.sh as root"

  # A normal user, with the packages already installed.
  chroot "$root" useradd --create-home --user-group --shell /bin/sh "$user"
  unpack_source "/home/$user/revbridge" "$user"
  if run "/home/$user/revbridge" scripts/demo.sh "$user"; then
    check_last_line "scripts/demo.sh as $user" || failed="$failed, scripts/demo.sh as $user"
  else
    failed="$failed, scripts/demo.sh as $user"
  fi
  phase "scripts/demo.sh as $user"
  run "/home/$user/revbridge" scripts/test.sh "$user" || failed="$failed, scripts/test.sh as $user"
  phase "scripts/test.sh as $user"
fi
if [ -n "$failed" ]; then
  echo "fresh-machine.sh: failed: ${failed#, }" >&2
  exit 1
fi
echo "== fresh-machine: passed in $(($(date +%s) - started)) s"
