// revutil on POSIX systems.  Names, values and paths are UTF-8, converted
// from and to the Java string's UTF-16.  There are no file attributes: what
// stands for clearing the read-only attribute is adding the owner's write
// permission, every other mode bit kept.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host.h"
#include "posix/utf8.h"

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

char foldAsciiByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::u16string> environmentValue(const std::u16string& name) {
  const std::optional<std::string> key = toUtf8(name);
  if (!key) {
    return std::nullopt;
  }
  const std::size_t n = key->size();
  for (const std::string& entry : loadedEnvironment) {
    if (entry.size() <= n || entry[n] != '=') {
      continue;
    }
    bool same = true;
    for (std::size_t i = 0; i < n && same; ++i) {
      same = foldAsciiByte(entry[i]) == foldAsciiByte((*key)[i]);
    }
    if (same) {
      return fromUtf8(entry.substr(n + 1));
    }
  }
  return std::nullopt;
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
