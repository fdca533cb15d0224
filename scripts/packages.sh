# SPDX-License-Identifier: Apache-2.0
# Sourced by the scripts in this folder: makes sure Debian packages are
# installed.  As root the missing ones are installed with apt-get; otherwise
# the script names them, with every command that installs them, and stops.
# A script calls need_packages once, at its start, with all it will need.

# How many jobs a build or a test run takes at once: JOBS when it is set (a
# shared machine), otherwise one for each processor.
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# need_packages PACKAGE...   (a name may carry an architecture, e.g. wine32:i386)
need_packages() {
  missing=""
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      case " $missing " in *" $package "*) ;; *) missing="$missing $package" ;; esac
    fi
  done
  [ -z "$missing" ] && return 0
  # A package of another architecture needs that architecture added first.
  add_arches=""
  for arch in i386 arm64; do
    case "$missing" in
      *:$arch*)
        dpkg --print-foreign-architectures 2>/dev/null | grep -qx "$arch" ||
          add_arches="$add_arches $arch"
        ;;
    esac
  done
  if [ "$(id -u)" -ne 0 ]; then
    echo "Please install these Debian packages first (as root):" >&2
    for arch in $add_arches; do
      echo "  dpkg --add-architecture $arch" >&2
    done
    echo "  apt-get update" >&2
    echo "  apt-get install --no-install-recommends$missing" >&2
    exit 1
  fi
  for arch in $add_arches; do
    dpkg --add-architecture "$arch"
  done
  echo "Installing:$missing"
  apt-get update -q >/dev/null
  # No package starts a service while it is installed (lighttpd and sshd
  # would listen on every address): the tests start the servers they need,
  # on 127.0.0.1.  A policy-rc.d of the system's own is left as it is.
  policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\nexit 101\n' >"$policy"
    chmod 755 "$policy"
  fi
  status=0
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >/dev/null ||
    status=$?
  [ -z "$policy" ] || rm -f "$policy"
  [ "$status" -eq 0 ] || exit "$status"
}

# help2man makes the manual pages from the programs' --help; the revgit tests
# run the real git, the revsvn tests the real svn, svnadmin and svnserve
# (subversion); the JNI host tests and one revgit test
# use a legacy locale that localedef makes from the locales package's sources.
LINUX_PACKAGES="cmake ninja-build g++ openjdk-17-jdk-headless junit5 libgtest-dev binutils python3 clang-format help2man nlohmann-json3-dev libgoogle-gson-java git subversion locales"
# The real servers of the remote tests (tests/servers): lighttpd in front of
# git http-backend (and of the lock server the exclusive checkouts use, with
# git-lfs as its client), and sshd; installed by the test command, not the demo.
SERVER_PACKAGES="lighttpd openssh-server openssh-client git-lfs"
# The Windows builds; where they are installed a Linux test compares the
# icon resources the Linux build compiles with what mingw-w64's windres
# writes.  The Windows installers: wixl builds them, msibuild (msitools) adds what
# wixl cannot express; the tests install them with Wine's msiexec.
WINDOWS_PACKAGES="g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine64 wine32:i386 wixl msitools"
# The fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizer
# runtimes, llvm-symbolizer (the leak suppressions name functions, which
# only a symbolized report has), and the locale sources that localedef makes
# a legacy locale of.
FUZZ_PACKAGES="clang libclang-rt-14-dev llvm locales"
# The packaging tests: lintian on the .deb files; CPack runs dpkg-shlibdeps;
# man shows the installed manual pages; hardening-check (devscripts) reads
# the hardening of the ELF files.
PACKAGING_PACKAGES="lintian dpkg-dev man-db devscripts"
# Linux aarch64 (presets linux-aarch64, release-linux-aarch64): Debian's
# cross compiler; the tests run under qemu-user in an arm64 root that
# scripts/arm64-root.sh unpacks from Debian's packages with debootstrap;
# dpkg-shlibdeps finds the C library of the arm64 .deb files in libc6:arm64.
AARCH64_PACKAGES="g++-aarch64-linux-gnu qemu-user-static debootstrap libc6:arm64"
# Everything scripts/test.sh needs, named at its start: the builds and tests
# of every preset, the packaging tests and the fuzz step.
TEST_PACKAGES="$LINUX_PACKAGES $SERVER_PACKAGES $WINDOWS_PACKAGES $PACKAGING_PACKAGES $FUZZ_PACKAGES $AARCH64_PACKAGES"
