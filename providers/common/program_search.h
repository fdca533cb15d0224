// SPDX-License-Identifier: Apache-2.0
// Which program a provider runs, looked for as a Windows user has it: a
// value under the provider's own registry key, else the PATH, else the
// program's installer's registration (a folder value under its key, in
// either registry view, with the program at a known place under it).
// revdoctor shows the same, from the same facts.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace providers {

// An installer's registration of the program.
struct Installer {
  const char* key;          // the installer's key under HKLM; null: none (the list ends)
  const char* value;        // its value naming the install folder
  const char* installedAt;  // the program under that folder, '/' separators
};

// Where one provider's program is looked for.
struct ProgramFacts {
  const char* provider;     // "revgit", as messages name it
  const char* name;         // the program's bare name on the PATH ("git")
  const char* registryKey;  // the provider's key under HKLM
  const char* pathValue;    // its value that names the program, when present
  // Looked at in order after the PATH.
  Installer installers[2];
  const char* installerName;  // what a Windows user installs to have the program
  const char* debianPackage;  // the Debian package that has it
};

struct FoundProgram {
  // UTF-8.  When nothing was found, the bare name, left to the system's own
  // search (on Windows that starts in the folder of the calling program).
  std::string path;
  bool found = false;
  std::string foundIn;              // the place that named it, as in `looked`
  std::vector<std::string> looked;  // the places looked at in order, the last the one that had it
};

// Registry text as the caller wants it (a provider: UTF-8 from the ANSI
// code page); null: as read.
using RegistryText = std::string (*)(const std::string&);

// `view`: the registry view of the provider's own bitness, where its key is
// read and the installer's key first.
FoundProgram findProgram(const ProgramFacts& facts, platform::RegistryView view,
                         RegistryText fromRegistry);

// "install git or name it in the registry value GitPath of HKLM\..."
std::string whereToName(const ProgramFacts& facts);

}  // namespace providers
