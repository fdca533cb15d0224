#include <windows.h>

#include <vector>

#include "platform/program_search.h"

namespace platform {
namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], size);
  return text;
}

std::string narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return std::string();
  int size =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &utf8[0], size, nullptr, nullptr);
  return utf8;
}

}  // namespace

std::string findOnPath(const std::string& name) {
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return "";
  DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return "";
  std::vector<wchar_t> folders(size);
  DWORD length = GetEnvironmentVariableW(L"PATH", folders.data(), size);
  if (length == 0 || length >= size) return "";
  // SearchPathW with a search path of its own looks only there.
  std::wstring file = wide(name);
  std::vector<wchar_t> found(MAX_PATH);
  for (;;) {
    DWORD got = SearchPathW(folders.data(), file.c_str(), L".exe", static_cast<DWORD>(found.size()),
                            found.data(), nullptr);
    if (got == 0) return "";
    if (got < found.size()) {
      std::string path = narrow(found.data(), got);
      return isExistingFile(path) ? path : "";
    }
    found.resize(got);
  }
}

bool isExistingFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string pathInside(const std::string& folder, const std::string& relative) {
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  for (char c : relative) path += c == '/' ? '\\' : c;
  return path;
}

}  // namespace platform
