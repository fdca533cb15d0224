#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages of this build with dpkg, builds a provider
# against the installed CMake package, runs the natives from the installed
# tree with the registry of /etc/revbridge/registry.d, checks that the
# git provider's registration is a conffile that keeps a user's edits, and
# purges the packages again.  Needs root: skipped otherwise (exit 77).
# usage: deb-install.sh DIST WORK JAVA VERSION CMAKE GENERATOR RECORDING_PROVIDER
set -u
dist=$1 work=$2 java=$3 version=$4 cmake=$5 generator=$6 recording=$7
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "deb-install.sh: SKIPPED: installing the .deb needs root (dpkg -i); run the tests as root to include it"
  exit 77
fi
marker=/var/lib/revbridge-deb-test.installed
# One run at a time on this machine; wait for another one to finish.
exec 9>/var/lock/revbridge-deb-test.lock
flock -w 600 9 || { echo "deb-install.sh: another run holds the lock" >&2; exit 1; }
packages="revbridge revbridge-svn revbridge-dev revbridge-cli"

dpkg_retry() {
  tries=0
  while :; do
    if out=$(dpkg "$@" 2>&1); then return 0; fi
    case $out in
      *lock*) tries=$((tries + 1)); [ $tries -lt 60 ] && { sleep 2; continue; } ;;
    esac
    echo "$out" >&2
    return 1
  done
}
purge() {
  installed=""
  for p in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null) || continue
    case $status in un* | "") ;; *) installed="$installed $p" ;; esac
  done
  [ -z "$installed" ] || dpkg_retry --purge $installed
  rm -f "$marker"
}

if [ -f "$marker" ]; then
  echo "deb-install.sh: removing what an earlier, interrupted run installed"
  purge
elif dpkg-query -W -f='${Status}' revbridge 2>/dev/null | grep -q "ok installed"; then
  echo "deb-install.sh: SKIPPED: a revbridge package is installed already; this test installs and purges its own"
  exit 77
fi

failures=0
check() { # check DESCRIPTION COMMAND...
  what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

rm -rf "$work"
mkdir -p "$work"
touch "$marker"
trap purge EXIT
debs=$(ls "$dist"/*.deb)
echo "dpkg -i" $debs
dpkg_retry -i $debs || exit 1

conffile=/etc/revbridge/registry.d/revgit.reg
check "revgit.reg is a conffile of revbridge" \
  sh -c "dpkg-query -W -f='\${Conffiles}' revbridge | grep -q ' $conffile '"
check "revgit.reg names /usr/lib/revbridge/librevgit.so" \
  grep -q '^"SCCServerPath"="/usr/lib/revbridge/librevgit.so"' "$conffile"
for page in scc revdoctor; do
  check "man $page shows its options" sh -c "man $page 2>&1 | grep -q -- --provider"
done
check "the libraries are in /usr/lib/revbridge" \
  test -f /usr/lib/revbridge/librevbridge.so -a -f /usr/lib/revbridge/librevutil.so -a -f /usr/lib/revbridge/librevicons.so

# A provider built against the installed package, then the natives from
# the installed tree: the system registry lists the git provider first, then
# the Subversion provider of revbridge-svn.
if sh "$here/build-consumer.sh" "$cmake" "$generator" "$work/consumer" /usr "$version"; then
  sh "$here/run-packaged.sh" --system "$java" /usr/lib/revbridge /usr/share/java/revbridge.jar \
    "$work/run" "$work/consumer/packaged_provider.so" -- "$version" "Git,Subversion,Packaged" Packaged "Packaged Provider" \
    || failures=$((failures + 1))
  sh "$here/run-scc.sh" --system /usr/bin "$work/scc" "$work/consumer/packaged_provider.so" \
    || failures=$((failures + 1))
else
  failures=$((failures + 1))
fi

# The walk-through of scc from /usr/bin, with the recording provider.
mkdir -p "$SCCTEST_DIR"
if sh "$here/../walkthrough/check-walkthrough.sh" /usr/bin "$recording" Recording \
     "checkin: SCC_OK" >"$work/walkthrough.log" 2>&1; then
  echo "ok   the walk-through from /usr/bin"
else
  cat "$work/walkthrough.log"
  echo "FAIL the walk-through from /usr/bin"
  failures=$((failures + 1))
fi

# The git provider as the package registers it: the default provider of
# /etc/revbridge/registry.d, its library where revgit.reg says.
if scc_out=$(env -u REVBRIDGE_REGISTRY /usr/bin/scc info 2>&1) &&
   printf '%s\n' "$scc_out" | grep -q '^name:'; then
  echo "ok   scc info starts the git provider that revgit.reg registers"
else
  printf '%s\n' "$scc_out"
  echo "FAIL scc info starts the git provider that revgit.reg registers"
  failures=$((failures + 1))
fi
if sh "$here/../walkthrough/check-walkthrough.sh" /usr/bin /usr/lib/revbridge/librevgit.so Git \
     "Sound: no problem found." "checkin: SCC_OK" >"$work/walkthrough-git.log" 2>&1; then
  echo "ok   the walk-through from /usr/bin with /usr/lib/revbridge/librevgit.so"
else
  cat "$work/walkthrough-git.log"
  echo "FAIL the walk-through from /usr/bin with /usr/lib/revbridge/librevgit.so"
  failures=$((failures + 1))
fi

# The Subversion provider, a package of its own with its own conffile; the
# git provider stays the default.
svn_conffile=/etc/revbridge/registry.d/revsvn.reg
check "revsvn.reg is a conffile of revbridge-svn" \
  sh -c "dpkg-query -W -f='\${Conffiles}' revbridge-svn | grep -q ' $svn_conffile '"
check "revsvn.reg names /usr/lib/revbridge/librevsvn.so" \
  grep -q '^"SCCServerPath"="/usr/lib/revbridge/librevsvn.so"' "$svn_conffile"
check "revbridge-svn recommends subversion" \
  sh -c "dpkg-query -W -f='\${Recommends}' revbridge-svn | grep -qx subversion"
check "scc lists the Subversion provider, git the default" \
  sh -c "env -u REVBRIDGE_REGISTRY /usr/bin/scc providers | grep -q '^Subversion' &&
         env -u REVBRIDGE_REGISTRY /usr/bin/scc providers | grep -q '^Git  (default)'"
if command -v svnadmin >/dev/null 2>&1; then
  if sh "$here/../walkthrough/check-walkthrough.sh" /usr/bin /usr/lib/revbridge/librevsvn.so Subversion \
       "Sound: no problem found." "checkin: SCC_OK" >"$work/walkthrough-svn.log" 2>&1; then
    echo "ok   the walk-through from /usr/bin with /usr/lib/revbridge/librevsvn.so"
  else
    cat "$work/walkthrough-svn.log"
    echo "FAIL the walk-through from /usr/bin with /usr/lib/revbridge/librevsvn.so"
    failures=$((failures + 1))
  fi
fi

# A user's edit of the conffile survives installing the package again.
echo '; edited by deb-install.sh' >>"$conffile"
dpkg_retry -i "$dist"/revbridge_*.deb || failures=$((failures + 1))
check "an edited revgit.reg is kept" grep -q '^; edited by deb-install.sh$' "$conffile"

purge
trap - EXIT
check "purging removes revgit.reg and the libraries" \
  test ! -e "$conffile" -a ! -e /usr/lib/revbridge/librevbridge.so
[ $failures -eq 0 ] && echo "deb-install.sh: every check passed"
[ $failures -eq 0 ]
