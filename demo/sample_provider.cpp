// A small SCC provider for the demo: it starts, reports a name, a version
// and a few capabilities, and keeps no files.
#include <cstdio>

#include "bridge/provider/scc_api.h"

#define SCC_ENTRY extern "C" PLATFORM_EXPORT scc::Long PLATFORM_CDECL

namespace {
int context;
}

SCC_ENTRY SccInitialize(void** ppContext, scc::Window, const char*, char* sccName,
                        scc::Long* capabilities, char* auxPathLabel,
                        scc::Long* checkoutCommentLength, scc::Long* commentLength) {
  *ppContext = &context;
  std::snprintf(sccName, scc::kTextSize, "%s", "Sample SCC Provider");
  std::snprintf(auxPathLabel, scc::kTextSize, "%s", "Server");
  *capabilities = scc::SCC_CAP_REMOVE | scc::SCC_CAP_DIFF | scc::SCC_CAP_HISTORY |
                  scc::SCC_CAP_QUERYINFO | scc::SCC_CAP_TEXTOUT | scc::SCC_CAP_POPULATELIST;
  *checkoutCommentLength = 512;
  *commentLength = 512;
  return scc::SCC_OK;
}

SCC_ENTRY SccUninitialize(void*) { return scc::SCC_OK; }

SCC_ENTRY SccGetVersion() { return 0x00010002; }  // 1.2
