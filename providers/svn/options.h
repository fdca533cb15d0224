// SPDX-License-Identifier: Apache-2.0
// revsvn's options, values under its registry key beside SvnPath (where
// svn is found: providers::kSvnProgram).
#pragma once

#include "platform/registry.h"
#include "providers/common/programs.h"
#include "providers/common/svn_remote.h"

namespace revsvn {

constexpr const char* kRegistryKey = providers::kSvnProgram.registryKey;
// 1: every file is locked on checkout, not only those with svn:needs-lock.
constexpr const char* kLockAllValue = "LockAll";
// 0: statuses from the working copy alone, no round trip to the server.
constexpr const char* kStatusFromServerValue = "StatusFromServer";
// Seconds a call that talks to the server may take.
constexpr const char* kNetworkTimeoutValue = providers::kSvnNetworkTimeoutValue;
constexpr int kNetworkTimeoutSeconds = providers::kSvnDefaultNetworkTimeoutSeconds;

struct Options {
  bool lockAll = false;
  bool statusFromServer = true;
  int networkTimeoutSeconds = kNetworkTimeoutSeconds;
};

// The options as the key in `view` has them; a value that is missing or no
// number (REG_DWORD, or text of digits) leaves its default.
Options readOptions(platform::RegistryView view);

}  // namespace revsvn
