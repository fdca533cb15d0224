// SPDX-License-Identifier: Apache-2.0
// Which svn revsvn runs, looked for as a Windows user has svn: the value
// SvnPath under revsvn's key, else the PATH, else the command-line client of
// TortoiseSVN or SlikSVN from their registry keys (in either registry view).
// revsvn's options live beside SvnPath.  revdoctor shows the same.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace revsvn {

constexpr const char* kRegistryKey = "Software\\revbridge\\revsvn";
constexpr const char* kSvnPathValue = "SvnPath";
// 1: every file is locked on checkout, not only those with svn:needs-lock.
constexpr const char* kLockAllValue = "LockAll";
// 0: statuses from the working copy alone, no round trip to the server.
constexpr const char* kStatusFromServerValue = "StatusFromServer";
// Seconds a call that talks to the server may take (default kNetworkTimeoutSeconds).
constexpr const char* kNetworkTimeoutValue = "NetworkTimeoutSeconds";
constexpr int kNetworkTimeoutSeconds = 120;

// An installation that brings svn.exe: its key, the value naming its
// folder, and where svn.exe lies in that folder.
struct KnownInstallation {
  const char* name;
  const char* key;
  const char* value;
  const char* program;
};
constexpr KnownInstallation kKnownInstallations[] = {
    {"TortoiseSVN", "SOFTWARE\\TortoiseSVN", "Directory", "bin/svn.exe"},
    {"SlikSVN", "SOFTWARE\\SlikSvn\\Install", "Location", "svn.exe"},
};

struct SvnProgram {
  // UTF-8.  When nothing was found, "svn", left to the system's own search.
  std::string path = "svn";
  bool found = false;
  std::string foundIn;              // the place that named it, as in `looked`
  std::vector<std::string> looked;  // the places looked at in order
};

// Registry text as the caller wants it (revsvn: UTF-8 from the ANSI code page).
using RegistryText = std::string (*)(const std::string&);

SvnProgram findSvn(platform::RegistryView view, RegistryText fromRegistry);

// The options under revsvn's key.
struct Options {
  bool lockAll = false;
  bool statusFromServer = true;
  int networkTimeoutSeconds = kNetworkTimeoutSeconds;
};
Options readOptions(platform::RegistryView view);

}  // namespace revsvn
