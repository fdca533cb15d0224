#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Benchmarks: the bridge against the floor natives (raw JNI over the same
# provider) and JNA, on the benchmarks' provider that does nothing.  Builds
# the release-linux preset, runs BENCH_FORKS JVMs (3) of bench/java/revbench, and
# prints the table; the batches, the summary and a chart of the cost per name
# are written to build/release-linux/bench/.  Not a test: timings vary with the
# machine and its load.
#
#   scripts/bench.sh                 every case
#   BENCH_ONLY='checkout-.*' scripts/bench.sh   the cases whose names match
#
# The bridge out of process is measured too when the build has its host
# program (bin/revhost): the same provider, registered to be served by a
# provider host, in the same JVMs, its batches taking turns with those in
# process; its rows are "bridge-oop".
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages cmake ninja-build g++ openjdk-17-jdk-headless libjna-java python3 python3-matplotlib git \
  hyperfine

forks=${BENCH_FORKS:-3}
# release-linux compiles with Debian 11's g++ in this root (made once, as root).
scripts/bullseye-root.sh build/bullseye-root
cmake --preset release-linux >/dev/null
cmake --build --preset release-linux -j "$JOBS" --target bench revbridge revhost revbench_floor revbench_provider \
  revgit scc_jar scc_archive

build=$(pwd)/build/release-linux
bin=$build/bin
benches=$build/bench
out=$build/bench/results
rm -rf "$out"
mkdir -p "$out/registry" "$out/work"
cat >"$out/registry/bench.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\RevbridgeBench\\Bench]
"SCCServerPath"="$benches/revbench_provider.so"

[HKEY_LOCAL_MACHINE\\Software\\RevbridgeBench\\BenchHost]
"SCCServerPath"="$benches/revbench_provider.so"
"OutOfProcess"=dword:00000001

[HKEY_LOCAL_MACHINE\\Software\\revbridge\\revgit]
"SCCServerPath"="$bin/librevgit.so"
REG

# The floor and JNA each load a copy of the provider of their own.
cp "$benches/revbench_provider.so" "$out/work/floor_provider.so"
cp "$benches/revbench_provider.so" "$out/work/jna_provider.so"

csv=$out/batches.csv
echo "case,impl,names,fork,batch,value" >"$csv"
# bench_jvm FORK CASES: one JVM running the cases whose names match CASES.
bench_jvm() {
  REVBRIDGE_REGISTRY=$out/registry LC_ALL=C.UTF-8 java -Xms3g -Xmx3g \
    -cp "$benches/classes:/usr/share/java/jna.jar" \
    -Djava.library.path="$bin:$benches" -Djna.nosys=true \
    -Dbench.floorProvider="$out/work/floor_provider.so" \
    -Dbench.jnaProvider="$out/work/jna_provider.so" \
    -Dbench.out="$csv" -Dbench.fork="$1" -Dbench.work="$out/work" -Dbench.only="$2" \
    -Dbench.batches="${batches:-10}" ${host:+-Dbench.host=1} \
    revbench.Bench
}
host=
[ -x "$bin/revhost" ] && host=1
run_forks() {
  for fork in $(seq 1 "$forks"); do
    echo "fork $fork of $forks" >&2
    bench_jvm "$fork" "${BENCH_ONLY:-(?!rss).*}"
  done
  # Resident memory in a JVM of its own, where no other case has grown
  # the heap.
  if [ -z "${BENCH_ONLY:-}" ] || echo rss | grep -Eq "^(${BENCH_ONLY})$"; then
    bench_jvm 1 rss
  fi
}
run_forks

# revgit against git alone, in one JVM pinned to 6 cores: both take turns
# on the same repositories (made in the work folder: a few seconds).
# The team's cases publish to git daemon on 127.0.0.1 (tests/servers/serve.py);
# the locks' cases to smart HTTP with the lock server beside it.
git_cases="git-queryInfo-10000 git-queryInfo-100000 git-checkout-1-of-100000 git-checkin-1-of-100000
git-team-get-nothing-new-10000 git-team-checkin-1-of-10000 git-team-queryInfo-10000
git-locks-queryInfo-10000 git-locks-checkout-1-of-10000"
if [ -z "${BENCH_ONLY:-}" ] || printf '%s\n' $git_cases | grep -Eq "^(${BENCH_ONLY})$"; then
  echo "revgit against git alone" >&2
  HOME=$out/work GIT_CONFIG_NOSYSTEM=1 REVBRIDGE_REGISTRY=$out/registry LC_ALL=C.UTF-8 \
    taskset -c 0-5 java -Xmx1g -cp "$benches/classes" -Djava.library.path="$bin" \
    -Dbench.out="$csv" -Dbench.work="$out/work" -Dbench.only="${BENCH_ONLY:-.*}" \
    -Dbench.serve="$PWD/tests/servers/serve.py" \
    revbench.GitBench
fi

# scc's start: `scc status FILE` in a git repository of one file through
# revgit, against a bare `java -Xshare:auto -version`, both with the Java
# runtime the launcher finds.  Rounds of hyperfine take turns between the
# two (each round runs each command STARTUP_RUNS times after warming up);
# every run is one line of the CSV.
if [ -z "${BENCH_ONLY:-}" ] || echo startup-scc-status | grep -Eq "^(${BENCH_ONLY})$"; then
  echo "scc status against java -version" >&2
  start=$out/work/startup
  rm -rf "$start"
  mkdir -p "$start/registry" "$start/repository"
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\RevbridgeBench\\Git]\r\n"SCCServerPath"="%s"\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\SourceCodeControlProvider]\r\n"ProviderRegKey"="Software\\\\RevbridgeBench\\\\Git"\r\n' \
    "$bin/librevgit.so" >"$start/registry/git.reg"
  (cd "$start/repository" && HOME=$start GIT_CONFIG_NOSYSTEM=1 git init -q && echo text >file.txt &&
    HOME=$start GIT_CONFIG_NOSYSTEM=1 git add file.txt &&
    HOME=$start GIT_CONFIG_NOSYSTEM=1 git -c user.name=bench -c user.email=bench@localhost commit -q -m one)
  (cd "$start/repository" && HOME=$start GIT_CONFIG_NOSYSTEM=1 REVBRIDGE_REGISTRY=$start/registry \
    "$bin/scc" status file.txt) >/dev/null
  for round in $(seq 1 "${STARTUP_ROUNDS:-10}"); do
    (cd "$start/repository" && HOME=$start GIT_CONFIG_NOSYSTEM=1 REVBRIDGE_REGISTRY=$start/registry \
      hyperfine -N -w 3 -r "${STARTUP_RUNS:-10}" --style none --export-json "$start/round-$round.json" \
      "$bin/scc status file.txt" "java -Xshare:auto -version") >/dev/null
    /usr/bin/python3 - "$start/round-$round.json" "$round" >>"$csv" <<'PY'
import json, sys
impls = ["scc", "java-version"]
for impl, result in zip(impls, json.load(open(sys.argv[1]))["results"]):
    for i, seconds in enumerate(result["times"]):
        print(f"startup-scc-status,{impl},0,{sys.argv[2]},{i},{seconds * 1e9:.0f}")
PY
  done
fi

machine="$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) cores, \
$(uname -sr), $(java -version 2>&1 | head -1)"
# Debian's Python, which has python3-matplotlib.
/usr/bin/python3 bench/report.py "$csv" "$out" "$machine"
