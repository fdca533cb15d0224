#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# revdoctor on one of our providers that runs a program (revgit: git, revsvn:
# svn): which program it runs and where it looked, for the program named by
# the provider's registry value, found on PATH, and found nowhere (a problem).
# usage: provider-program.sh REVDOCTOR LIBRARY WORK PROVIDER NAME KEY VALUE PROGRAM VERSION INSTALLERS DEBIAN
#   DEBIAN the Debian package that has the program,
#   PROVIDER the provider's name in messages (revgit), NAME its listed name (Git),
#   KEY its key (Software\revbridge\revgit), VALUE the value naming the program
#   (GitPath), PROGRAM its bare name (git), VERSION what `PROGRAM --version`
#   prints, INSTALLERS the end of the line of what was looked at
set -u
doctor=$1 library=$2 work=$3 provider=$4 name=$5 key=$6 value=$7 program=$8 version=$9
shift 9
installers=$1 debian=$2
rm -rf "$work"
mkdir -p "$work/registry" "$work/path" "$work/empty" "$work/chosen"
for folder in path chosen; do
  # A program that says its version, as revdoctor's try at a project asks it.
  printf '#!/bin/sh\ncase " $* " in *" --version "*) echo "%s" ;; esac\nexit 0\n' "$version" \
    >"$work/$folder/$program"
  chmod +x "$work/$folder/$program"
done
escaped=$(printf '%s' "$key" | sed 's/\\/\\\\/g')
registry() {
  {
    printf 'Windows Registry Editor Version 5.00\n\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\SourceCodeControlProvider\\InstalledSCCProviders]\n'
    printf '"%s"="%s"\n\n' "$name" "$escaped"
    printf '[HKEY_LOCAL_MACHINE\\%s]\n' "$key"
    printf '"SCCServerPath"="%s"\n' "$library"
    [ -z "$1" ] || printf '"%s"="%s"\n' "$value" "$1"
  } >"$work/registry/provider.reg"
}
failures=0
# run PATH EXPECTED_STATUS EXPECTED_LINE
run() {
  REVBRIDGE_REGISTRY="$work/registry" PATH=$1 "$doctor" --provider "$name" >"$work/out.txt" 2>&1
  status=$?
  if [ $status -eq "$2" ] && grep -qF -- "$3" "$work/out.txt"; then
    printf 'ok   %s\n' "$3"
  else
    printf 'FAIL (exit %s) wanted: %s\n' "$status" "$3"
    cat "$work/out.txt"
    failures=$((failures + 1))
  fi
}
where="$value under HKLM\\$key"
registry ""
run "$work/empty:$work/path" 0 "$provider runs $work/path/$program, named by PATH; it looked first at $where."
run "$work/empty:$work/path" 0 "$program --version says: $version."
registry "$work/chosen/$program"
run "$work/path" 0 "$provider runs $work/chosen/$program, named by $where."
registry ""
run "$work/empty" 1 "$provider finds no $program program (it looked at $where, then PATH, then $installers)."
# The advice for the system revdoctor runs on: no Windows program named here.
run "$work/empty" 1 "Install $program (Debian: apt-get install $debian), put $program on the PATH, or set the value $value under HKEY_LOCAL_MACHINE\\$key to the full path of $program."
if grep -qF -e "Git for Windows" -e "TortoiseSVN with" -e "$program.exe" "$work/out.txt"; then
  printf 'FAIL: advice for Windows on Linux\n'
  cat "$work/out.txt"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ]
