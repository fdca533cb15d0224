// SPDX-License-Identifier: Apache-2.0
// What the tests of a provider DLL called directly share: the DLL of the
// build loaded once, its entry points, the messages it sent to text-out,
// and text in the ANSI code page, as a caller of the SCC API passes it.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "revbridge/scc_api.h"
#include "tests/windows/support.h"

namespace support {

struct ProviderDll {
  HMODULE module = nullptr;
  template <typename T>
  T entry(const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
};

// `fileName` ("revgit.dll") from the build's bin folder.
inline ProviderDll loadProviderDll(const char* fileName) {
  ProviderDll dll;
  dll.module = LoadLibraryA((binDir() + "\\" + fileName).c_str());
  return dll;
}

// What textOut received, oldest first.
inline std::vector<std::pair<scc::Long, std::string>>& messages() {
  static std::vector<std::pair<scc::Long, std::string>> list;
  return list;
}

inline scc::Long PLATFORM_CDECL textOut(const char* text, scc::Long type) {
  messages().push_back({type, text});
  return scc::SCC_MSG_RTN_OK;
}

inline std::string acp(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size > 0 ? size - 1 : 0));
  return out;
}

}  // namespace support
