#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Formats every C and C++ source of the tree with clang-format (the style is
# .clang-format in the root).  With --check, changes nothing and fails,
# naming them, when files are not formatted.
# usage: scripts/format.sh [--check]
# CLANG_FORMAT names the program when it is not clang-format on PATH.
set -eu
cd "$(dirname "$0")/.."
tool=${CLANG_FORMAT:-clang-format}
check=0
case ${1:-} in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

# Every source of the tree but the build folders.
files=$(find . \( -path ./build -o -path ./.git \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print | sed 's|^\./||' | LC_ALL=C sort)
if [ $check -eq 0 ]; then
  # shellcheck disable=SC2086
  "$tool" -i $files
  exit 0
fi
status=0
count=0
for file in $files; do
  count=$((count + 1))
  if ! "$tool" --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file (scripts/format.sh formats it)"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$count files formatted as .clang-format says"
exit $status
