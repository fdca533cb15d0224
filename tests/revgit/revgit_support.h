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
#include "tests/providers/provider_library.h"

namespace revgit_test {

using provider_test::Library;
using provider_test::shell;
using provider_test::shellQuoted;
using provider_test::writeFile;

// REVGIT_UNDER_TEST names another build of the library to run the tests on.
inline const Library& revgit() {
  static Library library(provider_test::libraryPath("REVGIT_UNDER_TEST", REVGIT_LIBRARY));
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

// Per thread: each session collects the messages of its own calls.
using Messages = std::vector<std::pair<scc::Long, std::string>>;
inline thread_local Messages* currentMessages = nullptr;
inline scc::Long PLATFORM_CDECL collect(const char* text, scc::Long type) {
  if (currentMessages != nullptr) currentMessages->push_back({type, text});
  return 0;
}

}  // namespace revgit_test
