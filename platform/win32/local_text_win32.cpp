// SPDX-License-Identifier: Apache-2.0
// The locale's text on Win32: the ANSI code page.
#include <windows.h>

#include "platform/local_text.h"
#include "platform/win32/spawn_win32.h"

namespace platform {
namespace {

// The conversion runs twice, first without a buffer to learn the size, then into a string of
// exactly that size. Empty input returns early because MultiByteToWideChar fails on a length of
// zero. A failure also gives an empty string, so a caller must compare with its input to tell the
// two apart.
std::wstring fromAnsi(const std::string& text, DWORD flags) {
  if (text.empty()) return std::wstring();
  int size =
      MultiByteToWideChar(CP_ACP, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, flags, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

// A character the code page lacks becomes '?', and WC_NO_BEST_FIT_CHARS keeps a look-alike from
// taking its place.
std::string toAnsi(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int length = static_cast<int>(wide.size());
  int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, "?",
                                 nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, &text[0], size, "?",
                      nullptr);
  return text;
}

}  // namespace

struct LocalEncoding::State {};

LocalEncoding::LocalEncoding() : state_(new State) {}
LocalEncoding::~LocalEncoding() = default;

bool LocalEncoding::toUtf8(const char* text, std::string* utf8) const {
  std::string local = text;
  std::wstring units = fromAnsi(local, MB_ERR_INVALID_CHARS);
  // Empty units from text that was not empty mean invalid bytes; *utf8 then stays as it was. Empty
  // text succeeds.
  if (units.empty() && !local.empty()) return false;
  *utf8 = win32::narrow(units);
  return true;
}

std::string LocalEncoding::fromUtf8(const std::string& utf8) const {
  return toAnsi(win32::widen(utf8));
}

bool LocalEncoding::pathToUtf8(const char* name, std::string* path) const {
  return toUtf8(name, path);
}

std::string LocalEncoding::pathFromUtf8(const std::string& path) const { return fromUtf8(path); }

// Without MB_ERR_INVALID_CHARS a bad byte does not make the whole text come back empty.
std::string registryTextToUtf8(const std::string& text) { return win32::narrow(fromAnsi(text, 0)); }

}  // namespace platform
