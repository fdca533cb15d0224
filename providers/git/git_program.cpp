// SPDX-License-Identifier: Apache-2.0
#include "providers/git/git_program.h"

#include <cstdint>

#include "platform/program_search.h"

namespace revgit {
namespace {

// Gives false alike for a missing key, a missing value, an empty one and one too long for the
// buffer, so findGit simply tries its next place.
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
  // Registry text need not end in NUL, so the last byte counted is made one. The size is at least
  // 2 here, as 1 would be the NUL alone.
  value[size - 1] = '\0';
  *text = fromRegistry != nullptr ? fromRegistry(value) : std::string(value);
  return !text->empty();
}

platform::RegistryView opposite(platform::RegistryView view) {
  return view == platform::RegistryView::own ? platform::RegistryView::other
                                             : platform::RegistryView::own;
}

}  // namespace

GitProgram findGit(platform::RegistryView view, RegistryText fromRegistry) {
  GitProgram git;
  // foundIn is the last entry of `looked`, so a place must be pushed before it is tried.
  auto have = [&git](const std::string& path) {
    git.path = path;
    git.found = true;
    git.foundIn = git.looked.back();
    return git;
  };
  std::string text;
  git.looked.push_back(std::string(kGitPathValue) + " under HKLM\\" + kRegistryKey);
  // The administrator's choice is taken as it is, even a program that is not there.
  if (readText(kRegistryKey, view, kGitPathValue, fromRegistry, &text)) return have(text);
  git.looked.push_back("PATH");
  std::string onPath = platform::findOnPath("git");
  if (!onPath.empty()) return have(onPath);
  git.looked.push_back(std::string(kGitForWindowsValue) + " under HKLM\\" + kGitForWindowsKey +
                       " (both registry views)");
  for (platform::RegistryView each : {view, opposite(view)}) {
    if (!readText(kGitForWindowsKey, each, kGitForWindowsValue, fromRegistry, &text)) continue;
    std::string program = platform::pathInside(text, "cmd/git.exe");
    // A registration may outlive the installation it names; then the other view is tried, and in
    // the end path stays "git" with found false.
    if (platform::isExistingFile(program)) return have(program);
  }
  return git;
}

}  // namespace revgit
