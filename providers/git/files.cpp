// SPDX-License-Identifier: Apache-2.0
// Whole files, and revgit's scratch files in the git folder, over the
// platform's file operations.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "providers/git/context.h"

namespace revgit {

// Content is cleared first, so a file that cannot be opened gives false and an empty string; after
// a read error it keeps the part already read.
bool readFile(const std::string& path, std::string* content) {
  content->clear();
  std::FILE* file = platform::openFile(path, "rb");
  if (file == nullptr) return false;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content->append(buffer, got);
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

namespace {

const char kScratchStem[] = "revgit-";
// What revgit names its scratch files by: "revgit-<kind>@<machine>.<process>.<token>";
// revgit before the machine was named wrote "revgit-<kind>.<process>.<token>".
const char* const kScratchKinds[] = {"new", "index", "message", "stale-lock"};

// The process and machine that made a scratch file; false for a name that
// is none.  A name without a machine is taken as this machine's.
bool scratchOwner(std::string name, unsigned long* process, std::string* machine) {
  if (name.compare(0, sizeof kScratchStem - 1, kScratchStem) != 0) return false;
  const std::string lockEnd = ".lock";  // git's lock of a scratch index
  if (name.size() > lockEnd.size() &&
      name.compare(name.size() - lockEnd.size(), lockEnd.size(), lockEnd) == 0) {
    name.resize(name.size() - lockEnd.size());
  }
  std::size_t tokenDot = name.find_last_of('.');
  if (tokenDot == std::string::npos || tokenDot == 0) return false;
  std::size_t processDot = name.find_last_of('.', tokenDot - 1);
  if (processDot == std::string::npos) return false;
  std::string kind = name.substr(sizeof kScratchStem - 1, processDot - (sizeof kScratchStem - 1));
  std::size_t at = kind.find('@');
  *machine = at == std::string::npos ? platform::machineName() : kind.substr(at + 1);
  kind = kind.substr(0, at);
  bool known = false;
  for (const char* each : kScratchKinds) known = known || kind == each;
  std::string digits = name.substr(processDot + 1, tokenDot - processDot - 1);
  if (!known || digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *process = std::strtoul(digits.c_str(), nullptr, 10);
  return *process != 0;
}

}  // namespace

std::string scratchFile(const std::string& folder, const char* kind, const void* token) {
  return platform::uniqueFileName(
      folder, kScratchStem + std::string(kind) + "@" + platform::machineName(), token);
}

void removeLeftovers(const std::string& folder) {
  std::string machine = platform::machineName();
  for (const std::string& name : platform::namesInFolder(folder)) {
    unsigned long process = 0;
    std::string owner;
    if (scratchOwner(name, &process, &owner) && owner == machine &&
        !platform::processRuns(process)) {
      platform::removeFile(folder + "/" + name);
    }
  }
}

bool replaceFile(const std::string& path, const std::string& content) {
  std::string temporary = scratchFile(path.substr(0, path.find_last_of('/')), "new", &content);
  std::FILE* file = platform::openFile(temporary, "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  ok = std::fclose(file) == 0 && ok;
  if (ok && platform::moveFile(temporary, path)) return true;
  platform::removeFile(temporary);
  return false;
}

}  // namespace revgit
