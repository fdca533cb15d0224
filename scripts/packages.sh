# SPDX-License-Identifier: Apache-2.0
# Sourced by the scripts in this folder: makes sure Debian packages are
# installed.  As root the missing ones are installed with apt-get; otherwise
# the script names them and stops.

# need_packages PACKAGE...   (a name may carry an architecture, e.g. wine32:i386)
need_packages() {
  missing=""
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing="$missing $package"
    fi
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Please install these Debian packages first (as root):" >&2
    echo "  apt-get install$missing" >&2
    exit 1
  fi
  case "$missing" in
    *:i386*)
      if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
      fi
      ;;
  esac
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

# The Linux build compiles the icon resources with mingw-w64's windres too,
# which preprocesses with mingw-w64's gcc and its headers (winresrc.h);
# help2man makes the manual pages from the programs' --help; the revgit tests
# run the real git; the JNI host tests and one revgit test
# use a legacy locale that localedef makes from the locales package's sources.
LINUX_PACKAGES="cmake ninja-build g++ openjdk-17-jdk-headless junit5 libgtest-dev binutils binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64 python3 clang-format help2man nlohmann-json3-dev libgoogle-gson-java git locales"
# The real servers of the remote tests (tests/servers): lighttpd in front of
# git http-backend (and of the lock server the exclusive checkouts use, with
# git-lfs as its client), and sshd; installed by the test command, not the demo.
SERVER_PACKAGES="lighttpd openssh-server openssh-client git-lfs"
# The Windows installers: wixl builds them, msibuild (msitools) adds what
# wixl cannot express; the tests install them with Wine's msiexec.
WINDOWS_PACKAGES="g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 wine wine64 wine32:i386 wixl msitools"
# The fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizer
# runtimes, llvm-symbolizer (the leak suppressions name functions, which
# only a symbolized report has), and the locale sources that localedef makes
# a legacy locale of.
FUZZ_PACKAGES="clang libclang-rt-14-dev llvm locales"
# The packaging tests: lintian on the .deb files; CPack runs dpkg-shlibdeps;
# man shows the installed manual pages.
PACKAGING_PACKAGES="lintian dpkg-dev man-db"
