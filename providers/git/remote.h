// SPDX-License-Identifier: Apache-2.0
// The branch's upstream: fetching it, bringing the branch to it, publishing
// a commit to it, and taking a commit back when it cannot be published.
// Every call that reaches the remote has a deadline and never prompts.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "providers/common/git_remote.h"
#include "providers/git/context.h"

namespace revgit {

constexpr int kDefaultNetworkTimeoutSeconds = providers::kGitDefaultNetworkTimeoutSeconds;
// How often a refused push is fetched, rebased and pushed again.
constexpr int kPushTries = 5;

// The current branch and where it is published.
struct Upstream {
  bool on = false;        // sync is on: an upstream, and not turned off
  std::string why;        // when off, in words
  std::string branch;     // "main"
  std::string remote;     // "origin"
  std::string remoteRef;  // the branch on the remote, "refs/heads/main"
  std::string tracking;   // its remote-tracking ref, "refs/remotes/origin/main"
  int timeoutSeconds = kDefaultNetworkTimeoutSeconds;
  std::string sshCommand;  // core.sshCommand, where set
};

// The upstream of the current branch, the sync switch (registry value Sync,
// git config revgit.sync) and the deadline (NetworkTimeoutSeconds,
// revgit.networkTimeout; git's setting wins).  Reads no network.  The
// settings are `asked.config` where the call read them already (with
// kUpstreamKeys among its keys).
Upstream findUpstream(Context& context, const Asked& asked = {});

// The keys findUpstream reads: revgit's, the ssh command, and every
// branch's upstream with the remotes' fetch refspecs that name its
// remote-tracking ref.
constexpr const char* kUpstreamKeys =
    "revgit\\.(sync|networktimeout)|core\\.sshcommand|branch\\..+\\.(remote|merge)|"
    "remote\\..+\\.fetch";

// git with the options, environment and deadline of every call to the
// upstream's remote (`args` after git's own options); `limits` gives the
// output limits (its deadline is the upstream's).
ProcessResult runOnRemote(Context& context, const Upstream& upstream,
                          const std::vector<std::string>& args, const Environment& extra = {},
                          providers::RunLimits limits = {});

// Commits the branch has that its upstream has not, and the other way round,
// as of the last fetch; false when git cannot say.
bool aheadBehind(Context& context, const Upstream& upstream, int* ahead, int* behind);

// Files that differ between `from` and `to` (paths relative to the top),
// as `git diff --name-only` gives them; `threeDots` compares `to` with the
// common ancestor.
bool changedFiles(Context& context, const std::string& from, const std::string& to, bool threeDots,
                  std::set<std::string>* files);

// Fetches the upstream's remote.  SCC_OK, or the code of the failure with
// one sentence and git's words through text-out.
scc::Long fetchUpstream(Context& context, const Upstream& upstream);

// What Get does with sync on: fetch, then bring the branch to the upstream
// (a fast-forward, or the unpublished commits rebased onto it) unless the
// update would touch a file changed or checked out here (then nothing
// changes and the code is SCC_E_FILEISCHECKEDOUT).  `brought` gets the
// files the update changed.
scc::Long bringBranch(Context& context, const Upstream& upstream, std::set<std::string>* brought);

// What Check In does after the commit `commit` (whose parent is `parent`)
// of `paths`: publish it; when the remote moved on, fetch, rebase and push
// again.  When it cannot be published the commit is taken back (if HEAD is
// still that commit); when the same files changed on the remote they are
// merged into the working files and the code is SCC_E_VERIFYMERGE or
// SCC_E_FIXMERGE.  `keptOut` gets the files that stay checked out.
scc::Long publish(Context& context, const Upstream& upstream, const std::string& commit,
                  const std::string& parent, const std::vector<std::string>& paths,
                  std::vector<std::string>* keptOut);

// SCC_STATUS_OUTOFDATE for every target that differs between HEAD and the
// upstream as of the last fetch, from the repository alone.
void markOutOfDate(Context& context, const std::vector<Target>& targets,
                   std::vector<scc::Long>* statuses);

// The files merged with conflicts by a check-in, SCC_STATUS_MERGED until
// checked in (kept in the git folder).
std::set<std::string> loadMerged(const Context& context);
void forgetMerged(const Context& context, const std::vector<std::string>& paths);

// Lines for SccRunScc's summary: sync, the upstream, ahead and behind.
std::vector<std::string> syncSummary(Context& context);

}  // namespace revgit
