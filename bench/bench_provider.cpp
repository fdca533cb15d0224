// SPDX-License-Identifier: Apache-2.0
// The benchmarks' provider: every entry point returns at once and allocates
// nothing, so what is measured is the caller.  Three answer with work the
// benchmarks need:
//   SccHistory       sends each name given as one text-out message (type 1)
//                    through the callback that SccOpenProject received;
//   SccQueryInfo     writes status 1 (controlled) for every file;
//   SccPopulateList  reports every name given as one to keep.
// It is also the allocation-free provider of the JNI host's tests.
#include <cstring>

#include "revbridge/scc_api.h"

#define BENCH_ENTRY extern "C" PLATFORM_EXPORT scc::Long PLATFORM_CDECL

namespace {

using scc::Long;

int contextCell;
scc::TextOutProc textOut = nullptr;

void copyName(char* field, const char* text) {
  std::strncpy(field, text, scc::kTextLimit);
  field[scc::kTextLimit] = '\0';
}

}  // namespace

BENCH_ENTRY SccInitialize(void** context, scc::Window, const char*, char* sccName,
                          Long* capabilities, char* auxPathLabel, Long* checkoutCommentLength,
                          Long* commentLength) {
  *context = &contextCell;
  copyName(sccName, "Bench Provider");
  copyName(auxPathLabel, "");
  *capabilities = ~Long{0};
  *checkoutCommentLength = 64;
  *commentLength = 64;
  return scc::SCC_OK;
}

BENCH_ENTRY SccUninitialize(void*) { return scc::SCC_OK; }

BENCH_ENTRY SccGetVersion() { return 0x0104; }

BENCH_ENTRY SccOpenProject(void*, scc::Window, char*, char*, char*, char*, const char*,
                           scc::TextOutProc callback, Long) {
  textOut = callback;
  return scc::SCC_OK;
}

BENCH_ENTRY SccCloseProject(void*) { return scc::SCC_OK; }

BENCH_ENTRY SccGet(void*, scc::Window, Long, char**, Long, scc::Options) { return scc::SCC_OK; }

BENCH_ENTRY SccCheckout(void*, scc::Window, Long, char**, const char*, Long, scc::Options) {
  return scc::SCC_OK;
}

BENCH_ENTRY SccCheckin(void*, scc::Window, Long, char**, const char*, Long, scc::Options) {
  return scc::SCC_OK;
}

BENCH_ENTRY SccUncheckout(void*, scc::Window, Long, char**, Long, scc::Options) {
  return scc::SCC_OK;
}

BENCH_ENTRY SccHistory(void*, scc::Window, Long count, char** names, Long, scc::Options) {
  for (Long i = 0; i < count; ++i) {
    if (textOut != nullptr && names[i] != nullptr) textOut(names[i], 1);
  }
  return scc::SCC_OK;
}

BENCH_ENTRY SccQueryInfo(void*, Long count, char**, Long* statuses) {
  for (Long i = 0; i < count; ++i) statuses[i] = 1;
  return scc::SCC_OK;
}

BENCH_ENTRY SccPopulateList(void*, Long, Long count, char** names, scc::PopulateListProc callback,
                            void* callerData, Long*, Long) {
  for (Long i = 0; i < count; ++i) {
    if (names[i] != nullptr && callback != nullptr) callback(callerData, 1, 0, names[i]);
  }
  return scc::SCC_OK;
}
