# SPDX-License-Identifier: Apache-2.0
# Sourced by the scripts that make a Debian root with debootstrap
# (arm64-root.sh, bullseye-root.sh, fresh-machine.sh): the mirror they take
# it from and the run of debootstrap; for the roots made once and kept
# (build/...), the stamp that says what a root was made of and the exit of a
# normal user who has none.

# keep_made_root SCRIPT WHAT ROOT WANT
# Exits 0 when ROOT was made before by SCRIPT (e.g. arm64-root.sh) of WANT
# (its suite and packages, as the stamp in ROOT says); otherwise a normal
# user is told that ROOT is no WHAT root and how to make it, and the script
# exits with status 3.  Otherwise returns, with `stamp` the file to write
# WANT to once ROOT is made.
keep_made_root() {
  stamp="$3/.made-by-${1%.sh}"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$4" ]; then
    exit 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "$1: no $2 root in $3; make it as root (debootstrap): scripts/$1 $3" >&2
    exit 3
  fi
}

# bookworm_mirror SCRIPT
# Sets `mirror` to the mirror of bookworm's main component as apt is
# configured here (it serves every suite the roots use); without one says
# so and exits with status 2.
bookworm_mirror() {
  mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Codename: bookworm' 'Identifier: Packages' \
    'Component: main' | head -n 1)
  if [ -z "$mirror" ]; then
    echo "$1: apt has no source for bookworm main (run apt-get update?)" >&2
    exit 2
  fi
}

# bootstrap LOG ARGUMENT...
# Runs debootstrap with the arguments, its output in LOG; where it fails,
# the end of LOG is shown and the script exits with status 1.
bootstrap() {
  log=$1
  shift
  debootstrap "$@" >"$log" 2>&1 || {
    tail -n 30 "$log" >&2
    exit 1
  }
}
