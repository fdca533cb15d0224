#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The installer of this build under Wine, in a prefix made afresh for the
# run: a silent install (files, registry values in each view, the system
# PATH, revdoctor from the installed folders), the installed bridge serving
# the installed revgit of the other bitness (x64), an uninstall that leaves
# nothing of ours and another provider untouched, a second install beside an
# existing default provider, an upgrade from a lower version, a rebuilt
# package of the same version replacing the installed one, the entry in the
# list of programs (name with the bitness, URL, icon), an install without
# the PATH feature, the packages of both bitnesses on one machine (each
# refused beside the other, the installed one left whole), and the zip
# unpacked there with its sample registry file imported.
# usage: msi-wine.sh --arch x86|x64 --msi FILE --older FILE --rebuilt FILE --url URL
#                    --root ZIP_ROOT --work DIR --double GIT_EXE
#                    [--bridge-tests EXE] [--other-msi FILE]
set -u
arch= msi= older= rebuilt= url= root= work= double= bridge_tests= other_msi=
while [ $# -gt 0 ]; do
  case $1 in
    --arch) arch=$2; shift 2 ;;
    --msi) msi=$2; shift 2 ;;
    --older) older=$2; shift 2 ;;
    --rebuilt) rebuilt=$2; shift 2 ;;
    --url) url=$2; shift 2 ;;
    --other-msi) other_msi=$2; shift 2 ;;
    --root) root=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --double) double=$2; shift 2 ;;
    --bridge-tests) bridge_tests=$2; shift 2 ;;
    *) echo "msi-wine.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$arch" ] && [ -f "$msi" ] && [ -f "$older" ] && [ -f "$rebuilt" ] && [ -n "$url" ] && [ -d "$root" ] &&
  [ -n "$work" ] && [ -f "$double" ] || {
  echo "usage: msi-wine.sh --arch x86|x64 --msi FILE --older FILE --rebuilt FILE --url URL --root ZIP_ROOT --work DIR --double GIT_EXE [--bridge-tests EXE] [--other-msi FILE]" >&2
  exit 2
}

# Every Wine program of the run: one that Wine could not start is started
# once more (wine-start.sh).
here=$(cd "$(dirname "$0")" && pwd)
wine() { sh "$here/../windows/wine-start.sh" "$@"; }

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if ! wineboot -i >"$work/boot.log" 2>&1; then
  cat "$work/boot.log" >&2
  echo "msi-wine.sh: wineboot failed" >&2
  exit 1
fi
wineserver -w

failures=0
pass() { printf 'ok   %s\n' "$1"; }
fail() { printf 'FAIL %s\n' "$1"; failures=$((failures + 1)); }
# expect WHAT ACTUAL EXPECTED
expect() {
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: \"$2\", not \"$3\""; fi
}
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

drive=$WINEPREFIX/drive_c
# Where each bitness goes: x64 puts the 64-bit files into Program Files and
# a 32-bit part into Program Files (x86); x86 everything into the latter.
if [ "$arch" = x64 ]; then
  main="$drive/Program Files/revbridge" main_windows='C:\Program Files\revbridge'
  views="64 32"
else
  main="$drive/Program Files (x86)/revbridge" main_windows='C:\Program Files (x86)\revbridge'
  views="32"
fi
x86="$drive/Program Files (x86)/revbridge" x86_windows='C:\Program Files (x86)\revbridge'
bin_of() {
  if [ "$1" = 64 ] || [ "$arch" = x86 ]; then printf '%s\n' "$main_windows\\bin"; else printf '%s\n' "$x86_windows\\bin"; fi
}

PROVIDERS='HKLM\Software\SourceCodeControlProvider'
INSTALLED="$PROVIDERS\\InstalledSCCProviders"
REVGIT='HKLM\Software\revbridge\revgit'
ENVIRONMENT='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

# value VIEW KEY NAME: the data of a value, or "<none>".
value() {
  out=$(wine reg query "$2" /v "$3" "/reg:$1" 2>/dev/null | tr -d '\r') || { printf '<none>\n'; return; }
  printf '%s\n' "$out" | awk -v name="$3" '
    { line = $0; sub(/^ +/, "", line) }
    index(line, name " ") == 1 { sub(/^[^ ]+ +REG_[A-Z_]+ +/, "", line); print line; found = 1; exit }
    END { if (!found) print "<none>" }'
}
has_key() { wine reg query "$2" "/reg:$1" >/dev/null 2>&1; }
set_value() { wine reg add "$2" /v "$3" /d "$4" /f "/reg:$1" >/dev/null 2>&1 || fail "reg add $2 $3"; }

# run_msiexec WHAT ARGUMENTS...: msiexec must succeed.
run_msiexec() {
  what=$1
  shift
  wine msiexec "$@" /qn >"$work/msiexec.log" 2>&1
  status=$?
  wineserver -w
  if [ $status -eq 0 ]; then pass "$what"; else fail "$what (msiexec exit $status)"; cat "$work/msiexec.log"; fi
}

# refused_msiexec WHAT SENTENCE MSI: msiexec must refuse to install MSI
# (1603, as an exit status 67), and the launch condition that refuses it
# must say SENTENCE.  Wine's msiexec without a UI shows the sentence
# nowhere, Windows in a message box: it is read from the package.
refused_msiexec() {
  what=$1 sentence=$2
  wine msiexec /i "$(windows_path "$3")" /qn >"$work/msiexec.log" 2>&1
  status=$?
  wineserver -w
  if [ $status -eq 0 ]; then
    fail "$what: msiexec installed it"
  elif msiinfo export "$3" LaunchCondition | grep -F "$sentence" | grep -q "OTHERREVBRIDGE"; then
    pass "$what (msiexec exit $status), saying \"$sentence\""
  else
    fail "$what (msiexec exit $status) without saying \"$sentence\":"
    msiinfo export "$3" LaunchCondition
  fi
}

UNINSTALL='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# The product codes of the installed packages named NAME (the system's list
# of installed programs).
# installed_products VIEW [NAME]
installed_products() {
  wine reg query "$UNINSTALL" "/reg:$1" 2>/dev/null |
    tr -d '\r' | grep -o '{[0-9A-F-]*}$' | while read -r code; do
      [ "$(value "$1" "$UNINSTALL\\$code" DisplayName)" = "${2:-$product_name}" ] &&
        printf '%s\n' "$code"
    done
}
product_view=$([ "$arch" = x64 ] && echo 64 || echo 32)
product_name=$([ "$arch" = x64 ] && echo "revbridge (64-bit)" || echo "revbridge (32-bit)")

check_installed() {
  (cd "$root" && find . -type f | LC_ALL=C sort) >"$work/expected.txt"
  (cd "$main" 2>/dev/null && find . -type f | LC_ALL=C sort) >"$work/installed.txt"
  if cmp -s "$work/expected.txt" "$work/installed.txt" && diff -r "$root" "$main" >/dev/null; then
    pass "the zip's files in $main_windows"
  else
    fail "the files in $main_windows differ from the zip's:"
    diff "$work/expected.txt" "$work/installed.txt"
  fi
  if [ "$arch" = x64 ]; then
    expect "the 32-bit part in $x86_windows\\bin" \
      "$(cd "$x86/bin" 2>/dev/null && ls | LC_ALL=C sort | tr '\n' ' ')" \
      "revbridge.dll revdoctor.exe revgit.dll revhost32.exe revhost64.exe revicons.dll revutil.dll "
    cmp -s "$x86/bin/revhost64.exe" "$main/bin/revhost64.exe" &&
      pass "revhost64.exe the same in both folders" || fail "revhost64.exe differs between the folders"
  fi
  for view in $views; do
    expect "Git listed in the $view-bit view" "$(value "$view" "$INSTALLED" Git)" 'Software\revbridge\revgit'
    expect "SCCServerPath of the $view-bit view" "$(value "$view" "$REVGIT" SCCServerPath)" "$(bin_of "$view")\\revgit.dll"
  done
  if [ "$arch" = x86 ]; then
    has_key 64 "$REVGIT" && fail "the 32-bit installer wrote the 64-bit view" || pass "nothing in the 64-bit view"
  fi
}

default_of() { value "$1" "$PROVIDERS" ProviderRegKey; }

# --- a silent install on a machine without providers ------------------------
run_msiexec "silent install" /i "$(windows_path "$msi")"
check_installed
for view in $views; do
  expect "revgit the default of the $view-bit view" "$(default_of "$view")" 'Software\revbridge\revgit'
done
path=$(value 64 "$ENVIRONMENT" PATH)
case "$path" in
  *"$main_windows\\bin"*) pass "the system PATH holds $main_windows\\bin" ;;
  *) fail "the system PATH lacks $main_windows\\bin: $path" ;;
esac
expect "one $product_name in the list of programs" "$(installed_products "$product_view" | wc -l | tr -d ' ')" 1
# Its entry: the project's URL and icon.
product=$(installed_products "$product_view")
expect "the URL of $product_name in the list of programs" "$(value "$product_view" "$UNINSTALL\\$product" URLInfoAbout)" "$url"
# The icon that the list shows is the product's ProductIcon (Windows also
# copies it into the entry's DisplayIcon; Wine does not).
icon=$(wine reg query 'HKLM\Software\Classes\Installer\Products' /s /reg:64 2>/dev/null | tr -d '\r' |
  awk -v name="$product_name" '
    /^HKEY/ { key = $0 }
    { line = $0; sub(/^ +/, "", line) }
    index(line, "ProductIcon ") == 1 { sub(/^[^ ]+ +REG_SZ +/, "", line); icons[key] = line }
    index(line, "ProductName ") == 1 { sub(/^[^ ]+ +REG_SZ +/, "", line); if (line == name) found = key }
    END { if (found in icons) print icons[found]; else print "<none>" }')
icon_unix=$(printf '%s' "$icon" | sed -e 's|^[Cc]:|'"$drive"'|' -e 's|\\|/|g')
if [ "$icon" != "<none>" ] && [ -f "$icon_unix" ] && [ "$(head -c 4 "$icon_unix" | od -An -tx1 | tr -d ' ')" = 00000100 ]; then
  pass "the icon of $product_name in the list of programs: $icon"
else
  fail "the icon of $product_name in the list of programs: \"$icon\""
fi

# revdoctor of each installed bitness, with the git double as GitPath.
double_windows=$(windows_path "$double")
for view in $views; do set_value "$view" "$REVGIT" GitPath "$double_windows"; done
for view in $views; do
  doctor="$(bin_of "$view")\\revdoctor.exe"
  wine "$doctor" >"$work/doctor-$view.txt" 2>&1
  status=$?
  tr -d '\r' <"$work/doctor-$view.txt" >"$work/doctor.txt"
  if [ $status -eq 0 ] && grep -q '^Sound: no problem found.' "$work/doctor.txt" &&
     grep -q "^  ok  *Starts as \"Git\"" "$work/doctor.txt" &&
     grep -qF "revgit runs $double_windows, named by GitPath" "$work/doctor.txt"; then
    pass "$doctor finds revgit sound and its git"
  else
    fail "$doctor (exit $status):"
    cat "$work/doctor.txt"
  fi
done

# The installed 64-bit bridge with the installed 32-bit revgit registered
# for it: served by the installed revhost32.exe.
if [ "$arch" = x64 ] && [ -n "$bridge_tests" ]; then
  set_value 64 'HKLM\Software\RevbridgeTests\Git32' SCCServerPath "$x86_windows\\bin\\revgit.dll"
  mkdir -p "$work/repo" "$work/calls"
  REVTEST_BIN="$main_windows\\bin" REVTEST_WORK=$(windows_path "$work") REVTEST_PROVIDERS=$(windows_path "$work") \
    REVTEST_KEY='Software\RevbridgeTests\Git32' GITDOUBLE_TOP=$(windows_path "$work/repo") \
    GITDOUBLE_LOG=$(windows_path "$work/calls") \
    wine "$bridge_tests" installed_git_provider >"$work/bridge.txt" 2>&1
  status=$?
  if [ $status -eq 0 ] && [ -f "$work/calls/call-0.txt" ] &&
     tr '\0' '\n' <"$work/calls/call-0.txt" | grep -qxF "program=$double_windows"; then
    pass "the installed 64-bit bridge serves the installed 32-bit revgit through revhost32.exe"
  else
    fail "the installed bridge and the 32-bit revgit (exit $status):"
    tr -d '\r' <"$work/bridge.txt"
  fi
  wine reg delete 'HKLM\Software\RevbridgeTests' /f /reg:64 >/dev/null 2>&1
fi

# --- uninstall: nothing of ours left, another provider untouched ----------
for view in $views; do
  set_value "$view" "$INSTALLED" Other 'Software\Others\Provider'
  set_value "$view" 'HKLM\Software\Others\Provider' SCCServerPath 'C:\Others\provider.dll'
done
run_msiexec "silent uninstall" /x "$(windows_path "$msi")"
check_removed() {
  [ ! -e "$main" ] && [ ! -e "$x86" ] && pass "no installed folder left" ||
    fail "left behind: $(find "$main" "$x86" 2>/dev/null | tr '\n' ' ')"
  for view in 64 32; do
    has_key "$view" 'HKLM\Software\revbridge' && fail "HKLM\\Software\\revbridge left in the $view-bit view" ||
      pass "no revbridge key in the $view-bit view"
    expect "Git no longer listed in the $view-bit view" "$(value "$view" "$INSTALLED" Git)" "<none>"
  done
  for view in $views; do
    expect "the other provider still listed in the $view-bit view" "$(value "$view" "$INSTALLED" Other)" 'Software\Others\Provider'
    expect "the other provider's key kept in the $view-bit view" \
      "$(value "$view" 'HKLM\Software\Others\Provider' SCCServerPath)" 'C:\Others\provider.dll'
  done
  case "$(value 64 "$ENVIRONMENT" PATH)" in
    *revbridge*) fail "the system PATH still names revbridge" ;;
    *) pass "the system PATH without revbridge" ;;
  esac
  expect "no revbridge in the list of programs" "$(installed_products "$product_view" | wc -l | tr -d ' ')" 0
}
check_removed
for view in $views; do
  expect "no default provider left in the $view-bit view" "$(default_of "$view")" "<none>"
done

# --- a second install beside an existing default provider ----------------
for view in $views; do set_value "$view" "$PROVIDERS" ProviderRegKey 'Software\Others\Provider'; done
run_msiexec "install beside another default provider" /i "$(windows_path "$msi")"
check_installed
for view in $views; do
  expect "the $view-bit view's default left as it was" "$(default_of "$view")" 'Software\Others\Provider'
done
run_msiexec "uninstall again" /x "$(windows_path "$msi")"
check_removed
for view in $views; do
  expect "the $view-bit view's default still the other provider" "$(default_of "$view")" 'Software\Others\Provider'
  wine reg delete "$PROVIDERS" /v ProviderRegKey /f "/reg:$view" >/dev/null 2>&1
done

# replaces WHAT MSI: installing MSI over the installed package leaves one
# package in the list, another product than before, with the files as the
# zip has them.
replaces() {
  before=$(installed_products "$product_view")
  run_msiexec "$1" /i "$(windows_path "$2")"
  after=$(installed_products "$product_view")
  expect "one revbridge in the list after the $1" "$(printf '%s\n' "$after" | grep -c .)" 1
  [ -n "$before" ] && [ "$after" != "$before" ] && pass "the $1 replaced the installed product" ||
    fail "products before and after the $1: $before / $after"
  check_installed
}

# --- an upgrade from a lower version, in place -----------------------------
run_msiexec "install of the lower version" /i "$(windows_path "$older")"
replaces "upgrade to this version" "$msi"
for view in $views; do
  expect "revgit still the default of the $view-bit view after the upgrade" "$(default_of "$view")" 'Software\revbridge\revgit'
done

# --- the same version rebuilt replaces the installed package ---------------
replaces "install of the same version rebuilt" "$rebuilt"
run_msiexec "uninstall of the rebuilt package" /x "$(windows_path "$rebuilt")"
check_removed

# --- without the PATH feature ----------------------------------------------
run_msiexec "install without the PATH feature" /i "$(windows_path "$msi")" ADDLOCAL=Providers
check_installed
case "$(value 64 "$ENVIRONMENT" PATH)" in
  *revbridge*) fail "the system PATH names revbridge although the feature was left out" ;;
  *) pass "the system PATH left alone" ;;
esac
run_msiexec "uninstall of that install" /x "$(windows_path "$msi")"
check_removed

# --- the packages of both bitnesses on one machine ------------------------
# The 64-bit package serves 32-bit IDEs from Program Files (x86): the 32-bit
# one beside it would take that folder when removed.  Each refuses beside
# the other and leaves the installed one whole.
if [ -n "$other_msi" ]; then
  run_msiexec "install of the 64-bit package" /i "$(windows_path "$msi")"
  refused_msiexec "the 32-bit package refused beside the 64-bit one" \
    "revbridge (64-bit) is installed, and it serves 32-bit IDEs too" "$other_msi"
  expect "no revbridge (32-bit) in the list of programs" "$(installed_products 32 "revbridge (32-bit)" | wc -l | tr -d ' ')" 0
  check_installed
  run_msiexec "uninstall of the 64-bit package" /x "$(windows_path "$msi")"
  check_removed
  run_msiexec "install of the 32-bit package" /i "$(windows_path "$other_msi")"
  refused_msiexec "the 64-bit package refused beside the 32-bit one" \
    "revbridge (32-bit) is installed: revbridge (64-bit)" "$msi"
  expect "no revbridge (64-bit) in the list of programs" "$(installed_products 64 | wc -l | tr -d ' ')" 0
  [ -f "$x86/bin/revgit.dll" ] && pass "the 32-bit package's revgit.dll kept" || fail "the 32-bit package's revgit.dll is gone"
  expect "SCCServerPath of the 32-bit view kept" "$(value 32 "$REVGIT" SCCServerPath)" "$x86_windows\\bin\\revgit.dll"
  run_msiexec "uninstall of the 32-bit package" /x "$(windows_path "$other_msi")"
  check_removed
fi

# --- the zip's sample registry file, for the zip unpacked where the MSI puts it
own_view=$([ "$arch" = x64 ] && echo 64 || echo 32)
mkdir -p "$(dirname "$main")"
cp -R "$root" "$main"
if wine reg import "$main_windows\\share\\doc\\revbridge\\revgit.reg" "/reg:$own_view" >"$work/import.log" 2>&1; then
  set_value "$own_view" "$REVGIT" GitPath "$double_windows"
  wine "$main_windows\\bin\\revdoctor.exe" --provider Git >"$work/doctor-zip.txt" 2>&1
  status=$?
  tr -d '\r' <"$work/doctor-zip.txt" >"$work/doctor.txt"
  if [ $status -eq 0 ] && grep -q "^  ok  *Starts as \"Git\"" "$work/doctor.txt"; then
    pass "the unpacked zip with its sample registry file is sound"
  else
    fail "the unpacked zip with its sample registry file (exit $status):"
    cat "$work/doctor.txt"
  fi
else
  fail "reg import of the zip's revgit.reg: $(cat "$work/import.log")"
fi

wineserver -k >/dev/null 2>&1
printf '%d failed\n' "$failures"
[ $failures -eq 0 ] || exit 1
# A prefix is over a gigabyte: kept only to look into after a failure.
wineserver -w
rm -rf "$WINEPREFIX"
