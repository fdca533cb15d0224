#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# revdoctor on revgit: which git it runs and where it looked, for git named
# by GitPath, found on PATH, and found nowhere (a problem).
# usage: revgit-git.sh REVDOCTOR LIBREVGIT WORK
set -u
doctor=$1 library=$2 work=$3
rm -rf "$work"
mkdir -p "$work/registry" "$work/path" "$work/empty" "$work/chosen"
for folder in path chosen; do
  # A git that says its version, as revdoctor's try at a project asks it.
  printf '#!/bin/sh\ncase " $* " in *" --version "*) echo "git version 2.39.2" ;; esac\nexit 0\n' \
    >"$work/$folder/git"
  chmod +x "$work/$folder/git"
done
registry() {
  {
    printf 'Windows Registry Editor Version 5.00\n\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\SourceCodeControlProvider\\InstalledSCCProviders]\n'
    printf '"Git"="Software\\\\revbridge\\\\revgit"\n\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\revbridge\\revgit]\n'
    printf '"SCCServerPath"="%s"\n' "$library"
    [ -z "$1" ] || printf '"GitPath"="%s"\n' "$1"
  } >"$work/registry/revgit.reg"
}
failures=0
# run PATH EXPECTED_STATUS EXPECTED_LINE
run() {
  REVBRIDGE_REGISTRY="$work/registry" PATH=$1 "$doctor" --provider Git >"$work/out.txt" 2>&1
  status=$?
  if [ $status -eq "$2" ] && grep -qF -- "$3" "$work/out.txt"; then
    printf 'ok   %s\n' "$3"
  else
    printf 'FAIL (exit %s) wanted: %s\n' "$status" "$3"
    cat "$work/out.txt"
    failures=$((failures + 1))
  fi
}
key='GitPath under HKLM\Software\revbridge\revgit'
registry ""
run "$work/empty:$work/path" 0 "revgit runs $work/path/git, named by PATH; it looked first at $key."
registry "$work/chosen/git"
run "$work/path" 0 "revgit runs $work/chosen/git, named by $key."
registry ""
run "$work/empty" 1 "revgit finds no git program (it looked at $key, then PATH, then InstallPath under HKLM\\SOFTWARE\\GitForWindows (both registry views))."
# The advice for the system revdoctor runs on: no Windows program named here.
run "$work/empty" 1 "Install git (Debian: apt-get install git), put git on the PATH, or set the value GitPath under HKEY_LOCAL_MACHINE\\Software\\revbridge\\revgit to the full path of git."
if grep -qF -e "Git for Windows" -e "git.exe" "$work/out.txt"; then
  printf 'FAIL: advice for Windows on Linux\n'
  cat "$work/out.txt"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ]
