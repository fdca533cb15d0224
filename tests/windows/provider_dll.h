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

// The SCC entry points every provider exports (scc_exports.list) that
// `dll` lacks.
inline std::vector<std::string> missingEntryPoints(const ProviderDll& dll) {
  std::vector<std::string> missing;
  for (const char* name :
       {"SccGetVersion", "SccInitialize", "SccUninitialize", "SccOpenProject", "SccCloseProject",
        "SccGetProjPath", "SccGet", "SccCheckout", "SccCheckin", "SccUncheckout", "SccAdd",
        "SccRemove", "SccDiff", "SccHistory", "SccProperties", "SccQueryInfo", "SccPopulateList",
        "SccRunScc", "SccGetCommandOptions"}) {
    if (GetProcAddress(dll.module, name) == nullptr) missing.push_back(name);
  }
  return missing;
}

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

// Sets the variable, or removes it when `value` is empty.
inline void setVariable(const char* name, const std::string& value) {
  SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

// The runs a double recorded in `folder` whose arguments hold `word`.
inline std::vector<std::vector<std::string>> callsWith(const std::string& folder,
                                                       const std::string& word) {
  std::vector<std::vector<std::string>> found;
  for (const auto& call : recordedCalls(folder)) {
    for (const std::string& arg : argvOf(call)) {
      if (arg == word) {
        found.push_back(call);
        break;
      }
    }
  }
  return found;
}

// Whether a message holds `part`.
inline bool said(const std::string& part) {
  for (const auto& message : messages()) {
    if (message.second.find(part) != std::string::npos) return true;
  }
  return false;
}

// A provider initialized and its project opened in the work folder's
// `folder`, with the program double told where to record (<prefix>_LOG =
// `logFolder`) and which project it answers for (<prefix>_TOP); closed
// and uninitialized at the end.
struct ProjectSession {
  ProviderDll& dll;
  void* context = nullptr;
  std::string top;
  scc::Long open = -99;
  ProjectSession(ProviderDll& provider, const std::string& logFolder, const char* folder,
                 const std::string& prefix)
      : dll(provider) {
    CreateDirectoryA(logFolder.c_str(), nullptr);
    top = workDir() + "\\" + folder;
    CreateDirectoryA(top.c_str(), nullptr);
    setVariable((prefix + "_LOG").c_str(), logFolder);
    setVariable((prefix + "_TOP").c_str(), top);
    char name[32] = "", label[32] = "";
    scc::Long caps = 0, checkoutComment = 0, comment = 0;
    auto initialize = dll.entry<scc::SccInitializeProc>("SccInitialize");
    if (initialize == nullptr || initialize(&context, nullptr, "tests", name, &caps, label,
                                            &checkoutComment, &comment) != 0) {
      return;
    }
    char user[261] = "tess", project[261] = "", local[261], aux[261] = "";
    lstrcpynA(local, top.c_str(), sizeof local);
    open = dll.entry<scc::SccOpenProjectProc>("SccOpenProject")(context, nullptr, user, project,
                                                                local, aux, "", textOut, 0);
  }
  ~ProjectSession() {
    if (context == nullptr) return;
    dll.entry<scc::SccCloseProjectProc>("SccCloseProject")(context);
    dll.entry<scc::SccUninitializeProc>("SccUninitialize")(context);
  }
  ProjectSession(const ProjectSession&) = delete;
  ProjectSession& operator=(const ProjectSession&) = delete;
};

}  // namespace support
