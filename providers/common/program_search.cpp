// SPDX-License-Identifier: Apache-2.0
#include "providers/common/program_search.h"

#include <cstdint>

#include "platform/program_search.h"

namespace providers {
namespace {

// Looks for a provider's program in a fixed order and stops at the first hit. readText fetches one
// text value, both for the provider's own key and for the installers' keys, and treats a missing,
// empty or overlong value alike as not there. findProgram notes each place in `looked` before
// trying it, so on a hit the last entry is the place that had it.
bool readText(const char* subkey, platform::RegistryView view, const char* name,
              RegistryText fromRegistry, std::string* text) {
  platform::ScopedRegistryKey key(subkey, view);
  if (!key) return false;
  char value[1024];
  std::uint32_t size = sizeof value;
  if (platform::queryValue(key.get(), name, value, &size) != platform::RegistryStatus::ok ||
      size <= 1 || size > sizeof value) {
    return false;
  }
  // The size counts the terminator, which is why 1 means empty above. Writing the zero here ends
  // the text whatever the last stored byte was.
  value[size - 1] = '\0';
  *text = fromRegistry != nullptr ? fromRegistry(value) : std::string(value);
  return !text->empty();
}

platform::RegistryView opposite(platform::RegistryView view) {
  return view == platform::RegistryView::own ? platform::RegistryView::other
                                             : platform::RegistryView::own;
}

}  // namespace

FoundProgram findProgram(const ProgramFacts& facts, platform::RegistryView view,
                         RegistryText fromRegistry) {
  FoundProgram program;
  program.path = facts.name;
  // Takes `foundIn` from the end of `looked`, so a place must be pushed before it is tried.
  auto have = [&program](const std::string& path) {
    program.path = path;
    program.found = true;
    program.foundIn = program.looked.back();
    return program;
  };
  std::string text;
  program.looked.push_back(std::string(facts.pathValue) + " under HKLM\\" + facts.registryKey);
  // The administrator's choice is taken as it is, even a program that is not there.
  if (readText(facts.registryKey, view, facts.pathValue, fromRegistry, &text)) return have(text);
  program.looked.push_back("PATH");
  std::string onPath = platform::findOnPath(facts.name);
  if (!onPath.empty()) return have(onPath);
  for (const Installer& installer : facts.installers) {
    if (installer.key == nullptr) break;
    program.looked.push_back(std::string(installer.value) + " under HKLM\\" + installer.key +
                             " (both registry views)");
    // The provider's own view goes first and wins when both hold the program. A folder value
    // without the program under it is no hit, and the search goes on with the other view or the
    // next installer.
    for (platform::RegistryView each : {view, opposite(view)}) {
      if (!readText(installer.key, each, installer.value, fromRegistry, &text)) continue;
      std::string path = platform::pathInside(text, installer.installedAt);
      if (platform::isExistingFile(path)) return have(path);
    }
  }
  return program;
}

std::string whereToName(const ProgramFacts& facts) {
  return std::string("install ") + facts.name + " or name it in the registry value " +
         facts.pathValue + " of HKLM\\" + facts.registryKey;
}

}  // namespace providers
