// SPDX-License-Identifier: Apache-2.0
// Whole files, over the platform's file operations.
#include <cstdio>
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

// The bytes go to a new file in the target's folder and are moved over it once complete, so a
// failed write leaves the old content alone.
bool replaceFile(const std::string& path, const std::string& content) {
  std::string temporary =
      platform::uniqueFileName(path.substr(0, path.find_last_of('/')), "revgit-new", &content);
  std::FILE* file = platform::openFile(temporary, "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  // Buffered bytes may fail to reach the disk until fclose, so its result counts too.
  ok = std::fclose(file) == 0 && ok;
  if (ok && platform::moveFile(temporary, path)) return true;
  platform::removeFile(temporary);
  return false;
}

}  // namespace revgit
