// SPDX-License-Identifier: Apache-2.0
// Which git revgit runs, looked for as a Windows user has git: the value
// GitPath under revgit's key, else the PATH, else Git for Windows' own
// registration (InstallPath under HKLM\SOFTWARE\GitForWindows, in either
// registry view, with cmd\git.exe under it).  revdoctor shows the same.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace revgit {

// The registry key the provider is installed under; its value GitPath, when
// present, names the git program.
constexpr const char* kRegistryKey = "Software\\revbridge\\revgit";
constexpr const char* kGitPathValue = "GitPath";
constexpr const char* kGitForWindowsKey = "SOFTWARE\\GitForWindows";
constexpr const char* kGitForWindowsValue = "InstallPath";

struct GitProgram {
  // UTF-8.  When nothing was found, "git", left to the system's own search
  // (on Windows that starts in the folder of the calling program).
  std::string path = "git";
  bool found = false;
  std::string foundIn;              // the place that named it, as in `looked`
  std::vector<std::string> looked;  // the places looked at in order, the last the one that had it
};

// Registry text as the caller wants it (revgit: UTF-8 from the ANSI code page).
using RegistryText = std::string (*)(const std::string&);

// `view`: the registry view of revgit's own bitness, where its key is read
// and Git for Windows' key first.
GitProgram findGit(platform::RegistryView view, RegistryText fromRegistry);

}  // namespace revgit
