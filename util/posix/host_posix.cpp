// SPDX-License-Identifier: Apache-2.0
// revutil on POSIX systems.  Names, values and paths are UTF-8, converted
// from and to the Java string's UTF-16.  There are no file attributes: what
// stands for clearing the read-only attribute is adding the owner's write
// permission, every other mode bit kept.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "environment.h"
#include "host.h"
#include "platform/utf16.h"

extern char** environ;

namespace revutil {
namespace {

// The environment as it was when the library was loaded, without entries
// that begin with '='.  Filled once while the library loads, before any
// native can run, and never changed afterwards, so the search takes no lock.
std::vector<std::string> copyEnvironment() {
  std::vector<std::string> entries;
  if (environ == nullptr) {
    return entries;
  }
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (**entry != '=') {
      entries.emplace_back(*entry);
    }
  }
  return entries;
}

const std::vector<std::string> loadedEnvironment = copyEnvironment();

// UTF-8 of the Java string's units; nothing for a surrogate without its partner.
std::optional<std::string> toUtf8(const std::u16string& text) {
  std::string out;
  if (!platform::utf16ToUtf8(text.data(), text.size(), &out)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::u16string> environmentValue(const std::u16string& name) {
  const std::optional<std::string> key = toUtf8(name);
  if (!key) {
    return std::nullopt;
  }
  const std::optional<std::string> value = findVariable(loadedEnvironment, *key);
  if (!value) {
    return std::nullopt;
  }
  // Bytes that are not UTF-8 come back as U+FFFD, one for each.
  return platform::utf8ToUtf16(*value);
}

bool makeWritable(const std::u16string& path) {
  const std::optional<std::string> file = toUtf8(path);
  // A path with a NUL in it names no file: the C path would end early and
  // reach another file.
  if (!file || file->find('\0') != std::string::npos) {
    return false;
  }
  struct stat status {};
  if (stat(file->c_str(), &status) != 0) {
    return false;
  }
  const mode_t mode = (status.st_mode & static_cast<mode_t>(07777)) | static_cast<mode_t>(S_IWUSR);
  return chmod(file->c_str(), mode) == 0;
}

}  // namespace revutil
