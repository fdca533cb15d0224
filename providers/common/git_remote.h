// SPDX-License-Identifier: Apache-2.0
// How revgit reaches a git remote, declared once for revgit and for
// revdoctor, which checks a project's remote the same way: the settings
// that give the deadline and turn sync off, and a git that never prompts.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace providers {

// Values of revgit's registry key (providers::kGitProgram.registryKey).
constexpr const char* kGitSyncValue = "Sync";                             // dword, 0: off
constexpr const char* kGitNetworkTimeoutValue = "NetworkTimeoutSeconds";  // dword
constexpr int kGitDefaultNetworkTimeoutSeconds = 120;

// A dword of revgit's registry key; false when it is not there.
bool gitRegistryNumber(const char* name, unsigned* number);

// The options and environment of a git that talks to a remote: git's own
// credential helpers, never a prompt of git, of ssh or of a helper.
struct GitNetwork {
  std::vector<std::string> options;  // before git's command: -c core.askPass= ...
  platform::Environment environment;
};
// `sshCommand`: core.sshCommand of the repository, where set; the user's
// GIT_SSH_COMMAND wins over it as it does in git.  -o BatchMode=yes is added.
GitNetwork gitNetwork(const std::string& sshCommand);

}  // namespace providers
