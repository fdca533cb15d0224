// SPDX-License-Identifier: Apache-2.0
// What the tests that call revgit directly share: the library under test
// and the shell of their set-up.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/module.h"
#include "revbridge/scc_api.h"

namespace revgit_test {

// REVGIT_UNDER_TEST names another build of the library to run the tests on.
inline const char* libraryPath() {
  const char* other = std::getenv("REVGIT_UNDER_TEST");
  return other != nullptr ? other : REVGIT_LIBRARY;
}

struct Library {
  platform::Module* module = platform::loadModule(libraryPath());
  template <typename T>
  T entry(const char* name) const {
    return reinterpret_cast<T>(platform::findSymbol(module, name));
  }
};

inline const Library& revgit() {
  static Library library;
  return library;
}

// SccInitialize of a new context; its result.
inline scc::Long initializeContext(void** context) {
  char sccName[32], label[32];
  scc::Long caps = 0, checkoutComment = 0, comment = 0;
  return revgit().entry<scc::SccInitializeProc>("SccInitialize")(
      context, nullptr, "t", sccName, &caps, label, &checkoutComment, &comment);
}

// SccCloseProject and SccUninitialize of a context.
inline void closeContext(void* context) {
  revgit().entry<scc::SccCloseProjectProc>("SccCloseProject")(context);
  revgit().entry<scc::SccUninitializeProc>("SccUninitialize")(context);
}

// `text` as one word of the shell.
inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Output of a shell command run in `folder` (test set-up only).
inline std::string shell(const std::string& folder, const std::string& command) {
  std::string line = "cd " + shellQuoted(folder) + " && " + command + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  std::string out;
  char buffer[4096];
  std::size_t got;
  while (pipe != nullptr && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, got);
  if (pipe != nullptr) pclose(pipe);
  return out;
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Per thread: each session collects the messages of its own calls.
using Messages = std::vector<std::pair<scc::Long, std::string>>;
inline thread_local Messages* currentMessages = nullptr;
inline scc::Long PLATFORM_CDECL collect(const char* text, scc::Long type) {
  if (currentMessages != nullptr) currentMessages->push_back({type, text});
  return 0;
}

}  // namespace revgit_test
