#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The scc walk-through: a fresh repository in a temporary folder, a
# registry of its own naming one provider, and scc driving that provider
# through the bridge step by step, each command shown with its output; with
# git, a second user too, who gets what the first one checked in.
# usage: walkthrough.sh BIN_DIR PROVIDER_LIBRARY [PROVIDER_NAME]
#   BIN_DIR           the folder of scc, scc.jar, librevbridge.so and revdoctor
#   PROVIDER_LIBRARY  the provider's shared library (librevgit.so, librevsvn.so)
#   PROVIDER_NAME     Git (the default) or Subversion: the kind of repository made
# Exit status 0 when every step did what it should.
set -u
bin=$(CDPATH= cd -- "$1" && pwd) || exit 1
library=$(CDPATH= cd -- "$(dirname -- "$2")" && pwd)/$(basename -- "$2") || exit 1
name=${3:-Git}
work=$(mktemp -d "${TMPDIR:-/tmp}/scc-walkthrough.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# The registry: the same entries a provider's installer writes on Windows.
mkdir -p "$work/registry"
cat >"$work/registry/provider.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\SourceCodeControlProvider]
"ProviderRegKey"="Software\\\\revbridge\\\\Walkthrough"

[HKEY_LOCAL_MACHINE\\Software\\SourceCodeControlProvider\\InstalledSCCProviders]
"$name"="Software\\\\revbridge\\\\Walkthrough"

[HKEY_LOCAL_MACHINE\\Software\\revbridge\\Walkthrough]
"SCCServerPath"="$library"
REG
export REVBRIDGE_REGISTRY="$work/registry"
export PATH="$bin:$PATH"

# A fresh repository with one commit, and the identity git wants for commits;
# for Subversion a working copy of a new repository, its README locked on
# checkout (svn:needs-lock).
repo="$work/hello"
case $name in
  Subversion)
    svnadmin create "$work/repository"
    svn checkout -q --non-interactive "file://$work/repository" "$repo"
    printf 'Hello\n' >"$repo/README"
    svn add -q "$repo/README"
    svn propset -q svn:needs-lock '*' "$repo/README"
    svn commit -q --non-interactive -m "The first commit" "$repo"
    ;;
  *)
    git init -q "$repo"
    git -C "$repo" config user.name "Walk Through"
    git -C "$repo" config user.email "walkthrough@example.invalid"
    printf 'Hello\n' >"$repo/README"
    git -C "$repo" add README
    git -C "$repo" commit -q -m "The first commit"
    ;;
esac
cd "$repo" || exit 1

failed=0
# step WHAT COMMAND...: shows the command and its output; a step that fails
# is named at the end and makes the walk-through fail.
step() {
  what=$1
  shift
  shown=
  for word in "$@"; do
    case $word in
      *" "*) shown="$shown \"$word\"" ;;
      *) shown="$shown $word" ;;
    esac
  done
  printf '\n## %s\n$%s\n' "$what" "$shown"
  "$@"
  status=$?
  if [ $status -ne 0 ]; then
    printf '(exit status %s)\n' "$status"
    failed=$((failed + 1))
  fi
}

step "The providers this machine has" scc providers
step "Is the provider sound?" scc doctor
step "What it can do" scc info
step "Open the project of this folder" scc open
printf 'int main(void) { return 0; }\n' >hello.c
step "Put a new file under source control" scc add -m "A program" hello.c
step "Check the README out" scc checkout -m "A second line" README
printf 'Hello, world\n' >>README
printf '\n$ printf '"'"'Hello, world\\n'"'"' >> README\n'
step "Status after the edit" scc status README hello.c
step "What changed" scc diff README
step "Which of the files a check-in would take" scc populate checkin README hello.c
step "Check the README in" scc checkin -m "A second line" README
step "Its history" scc history README
step "The same status, as JSON" scc status --json README

# With git, a team: the repository published to a bare one, a second user's
# clone of it, a check-in that is published, and a Get that brings it.
if [ "$name" = Git ]; then
  printf '\n# A team: Ann works in %s, Bob in a clone of the same bare repository\n' "$repo"
  git init -q --bare "$work/team.git"
  git push -q -u "$work/team.git" HEAD 2>/dev/null
  git remote add origin "$work/team.git"
  git fetch -q origin
  git branch -q -u "origin/$(git symbolic-ref --short HEAD)"
  git clone -q "$work/team.git" "$work/bob"
  git -C "$work/bob" config user.name "Bob"
  git -C "$work/bob" config user.email "bob@example.invalid"
  step "Ann checks the README out" scc checkout README
  printf 'Hello, team\n' >>README
  printf '\n$ printf '"'"'Hello, team\\n'"'"' >> README\n'
  step "Ann checks it in: committed and published" scc checkin -m "A line for the team" README
  cd "$work/bob" || exit 1
  printf '\n# Bob\n$ cd %s\n$ git fetch -q\n' "$work/bob"
  git fetch -q
  step "Bob's status: the README is out of date" scc status README
  step "Bob's summary: one commit behind" scc run
  step "Bob gets the latest" scc get README
  step "Bob's README" cat README
fi

if [ $failed -ne 0 ]; then
  printf '\n%s step(s) failed.\n' "$failed"
  exit 1
fi
printf '\nEvery step succeeded.\n'
