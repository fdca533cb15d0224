# SPDX-License-Identifier: Apache-2.0
# Sourced by the scripts in this folder: makes sure Debian packages are
# installed.  As root the missing ones are installed with apt-get; otherwise
# the script names them, with every command that installs them, and stops.
# A script calls need_packages once, at its start, with all it will need.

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
  add_i386=false
  case "$missing" in
    *:i386*) dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386 || add_i386=true ;;
  esac
  if [ "$(id -u)" -ne 0 ]; then
    echo "Please install these Debian packages first (as root):" >&2
    if $add_i386; then
      echo "  dpkg --add-architecture i386" >&2
    fi
    echo "  apt-get update" >&2
    echo "  apt-get install --no-install-recommends$missing" >&2
    exit 1
  fi
  if $add_i386; then
    dpkg --add-architecture i386
  fi
  echo "Installing:$missing"
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing >/dev/null
}

# The Linux build compiles the icon resources with mingw-w64's windres too,
# which preprocesses with mingw-w64's gcc and its headers (winresrc.h);
# help2man makes the manual pages from the programs' --help; the revgit tests
# run the real git; the JNI host tests and one revgit test
# use a legacy locale that localedef makes from the locales package's sources.
LINUX_PACKAGES="cmake ninja-build g++ openjdk-17-jdk-headless junit5 libgtest-dev binutils binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64 python3 clang-format help2man nlohmann-json3-dev libgoogle-gson-java git locales"
# The Windows installers: wixl builds them, msibuild (msitools) adds what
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
# Everything scripts/test.sh needs, named at its start: the builds and tests
# of every preset, the packaging tests and the fuzz step.
TEST_PACKAGES="$LINUX_PACKAGES $WINDOWS_PACKAGES $PACKAGING_PACKAGES $FUZZ_PACKAGES"
