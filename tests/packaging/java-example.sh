#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The example program of docs/java.md as it stands there, compiled against
# the unpacked archive's revbridge.jar and run with its libraries, in a
# fresh git work tree, with revgit registered by the archive's sample
# registry file as docs/installing.md says (its path corrected to where the
# archive was unpacked).  It must check out a.c and close cleanly.
# usage: java-example.sh JAVA ROOT DOC WORK
set -u
java=$1 root=$2 doc=$3 work=$4
rm -rf "$work"
mkdir -p "$work/registry" "$work/source" "$work/tree"
# The block that declares the example's class.
awk '/^```java$/ { block = ""; inside = 1; next }
     /^```$/ && inside { if (block ~ /class CheckoutExample/) printf "%s", block; inside = 0; next }
     inside { block = block $0 "\n" }' "$doc" >"$work/source/CheckoutExample.java"
[ -s "$work/source/CheckoutExample.java" ] || { echo "no example program in $doc" >&2; exit 1; }
sed "s|/opt/[^/]*/lib/revbridge/|$root/lib/revbridge/|" "$root/share/doc/revbridge/revgit.reg" \
  >"$work/registry/revgit.reg"
grep -qF "$root/lib/revbridge/librevgit.so" "$work/registry/revgit.reg" ||
  { echo "the sample registry file names no library under /opt" >&2; cat "$work/registry/revgit.reg" >&2; exit 1; }
export GIT_AUTHOR_NAME=Example GIT_AUTHOR_EMAIL=example@example.invalid
export GIT_COMMITTER_NAME=Example GIT_COMMITTER_EMAIL=example@example.invalid
# git looks no further up than the work tree made here.
export GIT_CEILING_DIRECTORIES=$work
cd "$work/tree" && git init -q && echo 'int a;' >a.c && git add a.c && git commit -q -m "a.c" || exit 1
REVBRIDGE_REGISTRY="$work/registry" LC_ALL=C.UTF-8 \
  "$java" -Xcheck:jni -Djava.library.path="$root/lib/revbridge" -cp "$root/share/java/revbridge.jar" \
  "$work/source/CheckoutExample.java" >"$work/output.txt" 2>&1
status=$?
cat "$work/output.txt"
[ $status -eq 0 ] || { echo "java-example.sh: the example ended with $status" >&2; exit 1; }
grep -qx "checkout: SCC_OK" "$work/output.txt" || { echo "java-example.sh: no checkout: SCC_OK" >&2; exit 1; }
if grep -E "WARNING in native method|FATAL ERROR in native method" "$work/output.txt" >/dev/null; then
  echo "java-example.sh: the JVM reported a JNI problem" >&2
  exit 1
fi
