// SPDX-License-Identifier: Apache-2.0
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/program_search.h"

namespace platform {

// Finds a program in the folders of PATH, in their order, and returns the first match that is a
// regular file with execute permission, or an empty text. A name with a slash is refused, as it is
// already a path.
std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty() || name.find('/') != std::string::npos) return "";
  std::string folders = path;
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    // An empty entry would mean the current folder: never a place to take git from.
    if (folder.empty()) continue;
    std::string candidate = pathInside(folder, name);
    if (isExistingFile(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

bool isExistingFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string pathInside(const std::string& folder, const std::string& relative) {
  // Avoids a doubled slash: "/" and "git" give "/git". An empty folder leaves relative as it is.
  if (folder.empty() || folder.back() == '/') return folder + relative;
  return folder + "/" + relative;
}

}  // namespace platform
