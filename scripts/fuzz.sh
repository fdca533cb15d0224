#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets (preset linux-fuzz: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting from
# its seed corpus in tests/fuzz/corpus/<name>/ (every seed is run first, so an
# input that once crashed is a regression case).  New inputs the fuzzer finds
# go to build/linux-fuzz/fuzz/<name>/corpus, crashes to .../crashes: add a
# crash to the seed corpus once it is mended.
# usage: scripts/fuzz.sh [SECONDS]   (each target, default 60, shared among
#                                     the locales it runs in)
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages cmake ninja-build $FUZZ_PACKAGES

seconds=${1:-60}
build=build/linux-fuzz
cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz -j "$JOBS"

# A locale the system lacks is made with localedef into the build tree and
# found through LOCPATH (set only then: glibc leaks a little with it).
locales="$PWD/$build/fuzz/locales"
charmap_is() { # LOCALE [LOCPATH]
  env ${2:+LOCPATH="$2"} LC_ALL="$1" locale charmap 2>/dev/null | grep -qix "${1#*.}"
}
locpath_for() { # prints the LOCPATH the locale needs (maybe empty); fails without it
  if [ "$1" = C.UTF-8 ] || charmap_is "$1"; then
    return 0
  fi
  if ! charmap_is "$1" "$locales"; then
    mkdir -p "$locales"
    localedef -i "${1%%.*}" -f "${1#*.}" "$locales/$1" >/dev/null 2>&1 || true
  fi
  charmap_is "$1" "$locales" && echo "$locales"
}

status=0
while read -r name program seeds list; do
  work="$build/fuzz/$name"
  mkdir -p "$work/corpus" "$work/crashes"
  count=$(echo "$list" | tr ',' '\n' | wc -l)
  share=$((seconds / count))
  [ "$share" -ge 1 ] || share=1
  for locale in $(echo "$list" | tr ',' ' '); do
    if ! locpath=$(locpath_for "$locale"); then
      echo "== fuzzing $name: locale $locale cannot be made, left out"
      continue
    fi
    echo "== fuzzing $name in $locale for $share s"
    if ! env ${locpath:+LOCPATH="$locpath"} LC_ALL="$locale" \
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      LSAN_OPTIONS=suppressions="$PWD/tests/fuzz/lsan.supp" \
      "$program" -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$work/crashes/" "$work/corpus" "$seeds" \
      >"$work/$locale.log" 2>&1; then
      tail -n 60 "$work/$locale.log"
      echo "fuzz.sh: $name failed in $locale; the input is in $work/crashes/" >&2
      status=1
    else
      grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$work/$locale.log" | tail -n 2
    fi
  done
done <"$build/fuzzers.txt"
exit $status
