// SPDX-License-Identifier: Apache-2.0
// How revsvn reaches a Subversion repository, declared once for revsvn and
// for revdoctor, which checks a working copy's server the same way: the
// registry value that gives the deadline, and an svn that never prompts.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/registry.h"

namespace providers {

// Seconds a call of revsvn's that talks to the server may take: a value of
// its registry key (providers::kSvnProgram.registryKey).
constexpr const char* kSvnNetworkTimeoutValue = "NetworkTimeoutSeconds";
constexpr int kSvnDefaultNetworkTimeoutSeconds = 120;

// A number under revsvn's key in `view` (REG_DWORD, or text of digits), or
// `otherwise` when it is missing or no number.
long svnRegistryNumber(platform::RegistryView view, const char* name, long otherwise);
// The deadline the key in `view` gives, within 1 s to a day, else the default.
int svnNetworkTimeoutSeconds(platform::RegistryView view);

// The options before svn's command and the environment of every svn call:
// never a prompt, messages in English, names as UTF-8; a call that talks to
// the server (`timeoutSeconds` > 0) has svn's own limit for http(s) too.
struct SvnCall {
  std::vector<std::string> options;
  platform::Environment environment;
};
SvnCall svnCall(int timeoutSeconds);

}  // namespace providers
