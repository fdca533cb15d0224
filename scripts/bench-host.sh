#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The per-call cost of a provider served by a provider host (revhost), next
# to the same call in process: _getVersion, a one-file _checkout and a
# 10,000-name _queryInfo through the record, on a provider that does nothing
# (bench/host/), and a populate pass of 100,000 names on a new record each
# time.  Builds the linux preset's host_overhead and prints a table: the
# median time per call of 11 batches (of 11 passes for the populate row),
# with the lowest and highest.  HOST_OVERHEAD_ONLY=TEXT runs the rows whose
# names hold TEXT.  Not a test: timings vary with the machine and its load.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$JOBS" --target host_overhead
build=build/linux/bench/host
TMPDIR=$(mktemp -d) "$build/host_overhead" "$PWD/$build/host_bench_provider.so"
