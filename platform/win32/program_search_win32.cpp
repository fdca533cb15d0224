/*
 * Finds a bare program name in the folders of PATH. findOnPath copies the variable, lets
 * SearchPathW walk it and passes the hit through isExistingFile, so a folder is not returned.
 * pathInside only joins text and does not look at the disk.
 */
#include <windows.h>

#include <vector>

#include "platform/program_search.h"
#include "platform/win32/spawn_win32.h"

namespace platform {

std::string findOnPath(const std::string& name) {
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return "";
  DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return "";
  std::vector<wchar_t> folders(size);
  DWORD length = GetEnvironmentVariableW(L"PATH", folders.data(), size);
  // The first size counts the terminator, the second length does not; length >= size means PATH
  // grew between the calls.
  if (length == 0 || length >= size) return "";
  // SearchPathW with a search path of its own looks only there.
  std::wstring file = win32::widen(name);
  std::vector<wchar_t> found(MAX_PATH);
  for (;;) {
    // ".exe" is added only to a name without an extension.
    DWORD got = SearchPathW(folders.data(), file.c_str(), L".exe", static_cast<DWORD>(found.size()),
                            found.data(), nullptr);
    if (got == 0) return "";
    if (got < found.size()) {
      std::string path = win32::narrow(std::wstring(found.data(), got));
      return isExistingFile(path) ? path : "";
    }
    // When the buffer is too small, `got` is the size needed with the terminator, so the next
    // round can fit.
    found.resize(got);
  }
}

bool isExistingFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(win32::widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string pathInside(const std::string& folder, const std::string& relative) {
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  for (char c : relative) path += c == '/' ? '\\' : c;
  return path;
}

}  // namespace platform
