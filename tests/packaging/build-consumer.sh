#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the provider of consumer/ afresh against the revbridge CMake
# package found in PREFIX, as a provider's author would.
# usage: build-consumer.sh CMAKE GENERATOR BUILD PREFIX VERSION
set -u
cmake=$1 generator=$2 build=$3 prefix=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$build"
if "$cmake" -S "$here/consumer" -B "$build" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
     -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
     -DEXPECTED_VERSION="$version" >"$build.log" 2>&1 &&
   "$cmake" --build "$build" >>"$build.log" 2>&1; then
  grep -i "revbridge" "$build/CMakeCache.txt" | grep "_DIR:"
  echo "build-consumer.sh: built $build/packaged_provider against $prefix"
  exit 0
fi
cat "$build.log"
echo "build-consumer.sh: the provider did not build against $prefix" >&2
exit 1
