#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Reads the import tables of DLLs with objdump and fails on any DLL they
# import that is not a system DLL of Windows or its C runtime: the DLLs
# must load with nothing beside them.
# usage: check-imports.sh OBJDUMP LIBRARY[=REQUIRED,...] ...
#   REQUIRED  DLL names that must be among the imports (a check that the
#             table was read at all); none for a library without imports
set -u
tool=$1
shift
allowed=' kernel32.dll advapi32.dll user32.dll msvcrt.dll '
status=0
for entry in "$@"; do
  library=${entry%%=*}
  required=
  [ "$entry" != "$library" ] && required=$(printf '%s' "${entry#*=}" | tr ',' ' ')
  if ! table=$("$tool" -p "$library" 2>&1) || ! printf '%s\n' "$table" | grep -q 'file format pei-'; then
    echo "$library: not a PE file objdump can read: $table" | head -3
    status=1
    continue
  fi
  names=$(printf '%s\n' "$table" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' | tr 'A-Z' 'a-z' | sort -u)
  for name in $names; do
    case $allowed in
      *" $name "*) ;;
      *) echo "$library imports $name, which is not a system DLL"; status=1 ;;
    esac
  done
  for name in $required; do
    lower=$(printf '%s' "$name" | tr 'A-Z' 'a-z')
    printf '%s\n' "$names" | grep -qx "$lower" || { echo "$library: no import of $name found"; status=1; }
  done
  echo "$library imports:" $names
done
exit $status
