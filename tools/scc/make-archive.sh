#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Makes scc.jsa, the class-data-sharing archive of scc's classes, from a
# training run: `scc status FILE` in a fresh git repository through revgit
# (when git and revgit are there; otherwise the same command without a
# provider, which still loads the classes of starting up and reporting).
# The jars are named as the launcher names them, /proc/self/fd/8 and 9, so
# that the archive fits them wherever they are installed.  The JVM writes
# the classes it loaded into the archive as it exits; the
# archive goes to its place only once it is whole, since a damaged one can
# make the JVM crash at start.
#
#   make-archive.sh JAVA BIN-FOLDER ARCHIVE WORK-FOLDER [REVGIT-LIBRARY]
set -eu
java=$1 bin=$2 archive=$3 work=$4 revgit=${5:-}
rm -rf "$work"
mkdir -p "$work/registry" "$work/home" "$work/project"
if [ -n "$revgit" ] && command -v git >/dev/null 2>&1; then
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\revbridge\\training]\r\n"SCCServerPath"="%s"\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\SourceCodeControlProvider]\r\n"ProviderRegKey"="Software\\\\revbridge\\\\training"\r\n' \
    "$revgit" >"$work/registry/training.reg"
  (cd "$work/project" && HOME=$work/home GIT_CONFIG_NOSYSTEM=1 git init -q && echo text >file.txt &&
    HOME=$work/home GIT_CONFIG_NOSYSTEM=1 git add file.txt &&
    HOME=$work/home GIT_CONFIG_NOSYSTEM=1 git -c user.name=training -c user.email=training@localhost \
      commit -q -m training)
fi
echo text >"$work/project/file.txt"
rm -f "$archive.part"
# The command's own status does not matter (without a provider it fails);
# the archive does.
(cd "$work/project" && HOME=$work/home GIT_CONFIG_NOSYSTEM=1 REVBRIDGE_REGISTRY=$work/registry \
  LC_ALL=C.UTF-8 "$java" -XX:ArchiveClassesAtExit="$archive.part" -Xshare:auto \
  -Djava.library.path="$bin" -Drevbridge.home="$bin" \
  -cp /proc/self/fd/8:/proc/self/fd/9 revbridge.scc.Main status file.txt \
  8<"$bin/scc.jar" 9<"$bin/gson.jar") >"$work/training.log" 2>&1 || true
if [ ! -s "$archive.part" ]; then
  echo "make-archive.sh: the JVM wrote no archive; its output:" >&2
  cat "$work/training.log" >&2
  exit 1
fi
mv -f "$archive.part" "$archive"
rm -rf "$work"
