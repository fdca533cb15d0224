// SPDX-License-Identifier: Apache-2.0
// revutil on Windows: the wide-character environment block and file
// attributes, so that names, values and paths outside the ANSI code page
// keep every character.
#include <windows.h>

#include <string>
#include <vector>

#include "environment.h"
#include "host.h"

namespace revutil {
namespace {

// The environment as it was when the library was loaded, without the
// per-drive entries that begin with '='.  Filled once, before any native can
// run, and never changed afterwards, so the search takes no lock.
std::vector<std::u16string> copyEnvironment() {
  std::vector<std::u16string> entries;
  wchar_t* const block = GetEnvironmentStringsW();
  if (block == nullptr) {
    return entries;
  }
  for (const wchar_t* entry = block; *entry != L'\0';) {
    std::u16string text;
    for (; *entry != L'\0'; ++entry) {
      text.push_back(static_cast<char16_t>(*entry));
    }
    ++entry;
    if (text.front() != u'=') {
      entries.push_back(std::move(text));
    }
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

const std::vector<std::u16string> loadedEnvironment = copyEnvironment();

std::wstring toWide(const std::u16string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (const char16_t unit : text) {
    wide.push_back(static_cast<wchar_t>(unit));
  }
  return wide;
}

}  // namespace

std::optional<std::u16string> environmentValue(const std::u16string& name) {
  return findVariable(loadedEnvironment, name);
}

bool makeWritable(const std::u16string& path) {
  // A path with a NUL in it names no file: the wide path would end early
  // and reach another file.
  if (path.find(u'\0') != std::u16string::npos) {
    return false;
  }
  const std::wstring wide = toWide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  return SetFileAttributesW(wide.c_str(),
                            attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
}

}  // namespace revutil
