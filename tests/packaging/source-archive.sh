#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The source copy of scripts/fresh-machine.sh (scripts/source-tar.sh) from a
# copy of the tree without git metadata, as a source archive unpacks, with
# build/ and dist/ folders in it: the tar has every file of the copy, with
# its content and executable bits, and nothing of build/ or dist/.  From a
# git work tree it has the files of `git archive HEAD`.
#   source-archive.sh SOURCE_DIR WORK
set -u
source=$1 work=$2
fail() { echo "source-archive.sh: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/copy"
tar -c -C "$source" --exclude=./build --exclude=./dist --exclude=./.git . | tar -x -C "$work/copy" ||
  fail "cannot copy $source"
copy=$work/copy
[ ! -e "$copy/.git" ] || fail "the copy has git metadata"
mkdir -p "$copy/build/linux/bin" "$copy/dist"
echo built >"$copy/build/linux/bin/made"
echo released >"$copy/dist/revbridge-0-linux-x86_64.tar.gz"
(cd "$copy" && find . -path ./build -prune -o -path ./dist -prune -o -type f -print | LC_ALL=C sort) >"$work/expected"
# As fresh-machine.sh runs it, with no git repository around the copy.
GIT_CEILING_DIRECTORIES=$work "$copy/scripts/source-tar.sh" "$work/source.tar" || fail "source-tar.sh failed"
tar -t -f "$work/source.tar" | grep -v '/$' | LC_ALL=C sort >"$work/listed"
if grep -E '^\./(build|dist)(/|$)' "$work/listed"; then
  fail "the source tar has build or dist files"
fi
diff "$work/expected" "$work/listed" || fail "the source tar's files differ from the tree's"
mkdir "$work/unpacked"
tar -x -f "$work/source.tar" -C "$work/unpacked"
diff -r "$work/unpacked" "$copy" -x build -x dist >/dev/null || fail "the unpacked source differs from the tree"
[ -x "$work/unpacked/scripts/release.sh" ] || fail "scripts/release.sh lost its executable bit"
count=$(wc -l <"$work/expected")
# A git work tree gives `git archive HEAD`.
if git -C "$source" rev-parse --show-toplevel >/dev/null 2>&1; then
  "$source/scripts/source-tar.sh" "$work/git.tar" || fail "source-tar.sh failed in the git work tree"
  tar -t -f "$work/git.tar" | grep -v '/$' | LC_ALL=C sort >"$work/git-listed"
  git -C "$source" ls-tree -r --name-only HEAD | LC_ALL=C sort >"$work/git-expected"
  diff "$work/git-expected" "$work/git-listed" || fail "in a git work tree the source tar is not HEAD"
fi
rm -rf "$work"
echo "source tar without git metadata: $count files"
