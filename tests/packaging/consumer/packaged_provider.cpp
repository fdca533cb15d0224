// SPDX-License-Identifier: Apache-2.0
// The smallest provider: it starts, names itself and reports its version.
#include <cstring>

#include "revbridge/scc_api.h"

namespace {
// Only the address counts: SccInitialize hands it out as the context and SccUninitialize compares
// against it. The value is never read.
int context;
}

extern "C" PLATFORM_EXPORT scc::Long PLATFORM_CDECL SccInitialize(
    void** ctx, scc::Window, const char* callerName, char* sccName, scc::Long* capabilities,
    char* auxPathLabel, scc::Long* checkoutCommentLength, scc::Long* commentLength) {
  // A caller with another name is refused before any output is written, so its context and buffers
  // keep what they held.
  if (std::strcmp(callerName, scc::kCallerName) != 0) return scc::SCC_E_NONSPECIFICERROR;
  *ctx = &context;
  std::strcpy(sccName, "Packaged Provider");
  std::strcpy(auxPathLabel, "");
  *capabilities = scc::SCC_CAP_TEXTOUT | scc::SCC_CAP_POPULATELIST;
  *checkoutCommentLength = 64;
  *commentLength = 64;
  return scc::SCC_OK;
}

extern "C" PLATFORM_EXPORT scc::Long PLATFORM_CDECL SccUninitialize(void* ctx) {
  // Null or any other foreign pointer gets the error code.
  return ctx == &context ? scc::SCC_OK : scc::SCC_E_NONSPECIFICERROR;
}

extern "C" PLATFORM_EXPORT scc::Long PLATFORM_CDECL SccGetVersion() { return 0x00010002; }
