// SPDX-License-Identifier: Apache-2.0
// A provider that does nothing, for the benchmark of the provider host:
// every call returns at once, so what is measured is the way to it.
#include <cstdio>

#include "revbridge/scc_api.h"

#define SCC_ENTRY extern "C" PLATFORM_EXPORT scc::Long PLATFORM_CDECL

namespace {
int context;
}

SCC_ENTRY SccInitialize(void** ctx, scc::Window, const char*, char* name, scc::Long* caps,
                        char* aux, scc::Long* checkoutCommentLength, scc::Long* commentLength) {
  *ctx = &context;
  std::snprintf(name, scc::kTextSize, "No-op");
  aux[0] = '\0';
  *caps = 0;
  *checkoutCommentLength = 0;
  *commentLength = 0;
  return 0;
}

SCC_ENTRY SccUninitialize(void*) { return 0; }

SCC_ENTRY SccGetVersion() { return 0x00010003; }

SCC_ENTRY SccCheckout(void*, scc::Window, scc::Long, char**, const char*, scc::Long, scc::Options) {
  return 0;
}

SCC_ENTRY SccQueryInfo(void*, scc::Long count, char**, scc::Long* statuses) {
  for (scc::Long i = 0; i < count; ++i) statuses[i] = 0;
  return 0;
}

// Reports every name given as one to keep, as the Java benchmarks' provider
// does: what is measured is the callback's way to the bridge.
SCC_ENTRY SccPopulateList(void*, scc::Long, scc::Long count, char** names,
                          scc::PopulateListProc callback, void* callerData, scc::Long*, scc::Long) {
  for (scc::Long i = 0; i < count; ++i) {
    if (names[i] != nullptr && callback != nullptr) callback(callerData, 1, 0, names[i]);
  }
  return 0;
}
