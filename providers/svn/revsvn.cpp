// SPDX-License-Identifier: Apache-2.0
// The exported SCC entry points: each checks its context and hands over to
// one operation.  No C++ exception leaves the library.
#include <new>

#include "providers/svn/operations.h"

using scc::Long;

namespace {

revsvn::Context* contextOf(void* context) { return static_cast<revsvn::Context*>(context); }

template <typename Operation>
Long guarded(void* context, Operation operation) {
  if (context == nullptr) return scc::SCC_E_NONSPECIFICERROR;
  try {
    return operation(*contextOf(context));
  } catch (const std::bad_alloc&) {
    return scc::SCC_E_NONSPECIFICERROR;
  } catch (...) {
    return scc::SCC_E_UNKNOWNERROR;
  }
}

}  // namespace

#define REVSVN_ENTRY extern "C" PLATFORM_EXPORT Long PLATFORM_CDECL

REVSVN_ENTRY SccGetVersion() { return scc::SCC_VER_NUM; }

REVSVN_ENTRY SccInitialize(void** context, scc::Window, const char*, char* sccName,
                           Long* capabilities, char* auxPathLabel, Long* checkoutCommentLength,
                           Long* commentLength) {
  if (context == nullptr) return scc::SCC_E_INITIALIZEFAILED;
  try {
    revsvn::Context* created = nullptr;
    Long code = revsvn::initialize(&created, sccName, capabilities, auxPathLabel,
                                   checkoutCommentLength, commentLength);
    if (code == scc::SCC_OK) *context = created;
    return code;
  } catch (...) {
    return scc::SCC_E_INITIALIZEFAILED;
  }
}

REVSVN_ENTRY SccUninitialize(void* context) {
  delete contextOf(context);
  return scc::SCC_OK;
}

REVSVN_ENTRY SccOpenProject(void* context, scc::Window, char* user, char* /*projectName*/,
                            char* localPath, char* auxProjPath, const char* /*comment*/,
                            scc::TextOutProc textOut, Long flags) {
  return guarded(context, [&](revsvn::Context& c) {
    return revsvn::openProject(c, user, localPath, auxProjPath, textOut, flags);
  });
}

REVSVN_ENTRY SccCloseProject(void* context) {
  return guarded(context, [&](revsvn::Context& c) { return revsvn::closeProject(c); });
}

REVSVN_ENTRY SccGetProjPath(void* context, scc::Window, char* user, char* projectName,
                            char* localPath, char* auxProjPath, scc::Bool /*allowChangePath*/,
                            scc::Bool* isNew) {
  return guarded(context, [&](revsvn::Context& c) {
    return revsvn::getProjPath(c, user, projectName, localPath, auxProjPath, isNew);
  });
}

REVSVN_ENTRY SccGet(void* context, scc::Window, Long count, char** names, Long flags,
                    scc::Options) {
  return guarded(context, [&](revsvn::Context& c) { return revsvn::get(c, count, names, flags); });
}

REVSVN_ENTRY SccCheckout(void* context, scc::Window, Long count, char** names, const char* comment,
                         Long /*flags*/, scc::Options) {
  return guarded(context,
                 [&](revsvn::Context& c) { return revsvn::checkout(c, count, names, comment); });
}

REVSVN_ENTRY SccCheckin(void* context, scc::Window, Long count, char** names, const char* comment,
                        Long flags, scc::Options) {
  return guarded(context, [&](revsvn::Context& c) {
    return revsvn::checkin(c, count, names, comment, flags);
  });
}

REVSVN_ENTRY SccUncheckout(void* context, scc::Window, Long count, char** names, Long,
                           scc::Options) {
  return guarded(context, [&](revsvn::Context& c) { return revsvn::uncheckout(c, count, names); });
}

REVSVN_ENTRY SccAdd(void* context, scc::Window, Long count, char** names, const char* comment,
                    Long* fileFlags, scc::Options) {
  return guarded(context, [&](revsvn::Context& c) {
    return revsvn::add(c, count, names, comment, fileFlags);
  });
}

REVSVN_ENTRY SccRemove(void* context, scc::Window, Long count, char** names, const char* comment,
                       Long, scc::Options) {
  return guarded(context,
                 [&](revsvn::Context& c) { return revsvn::remove(c, count, names, comment); });
}

REVSVN_ENTRY SccDiff(void* context, scc::Window, const char* name, Long flags, scc::Options) {
  return guarded(context, [&](revsvn::Context& c) { return revsvn::diff(c, name, flags); });
}

REVSVN_ENTRY SccHistory(void* context, scc::Window, Long count, char** names, Long, scc::Options) {
  return guarded(context, [&](revsvn::Context& c) { return revsvn::history(c, count, names); });
}

REVSVN_ENTRY SccProperties(void* context, scc::Window, const char* name) {
  return guarded(context, [&](revsvn::Context& c) { return revsvn::properties(c, name); });
}

REVSVN_ENTRY SccQueryInfo(void* context, Long count, char** names, Long* statuses) {
  return guarded(context,
                 [&](revsvn::Context& c) { return revsvn::queryInfo(c, count, names, statuses); });
}

REVSVN_ENTRY SccPopulateList(void* context, Long command, Long count, char** names,
                             scc::PopulateListProc callback, void* callerData, Long* statuses,
                             Long flags) {
  return guarded(context, [&](revsvn::Context& c) {
    return revsvn::populateList(c, command, count, names, callback, callerData, statuses, flags);
  });
}

REVSVN_ENTRY SccRunScc(void* context, scc::Window, Long count, char** names) {
  return guarded(context, [&](revsvn::Context& c) { return revsvn::runScc(c, count, names); });
}

// No command has advanced options: the probe says so with SCC_OK, and a
// request for a block gets none.
REVSVN_ENTRY SccGetCommandOptions(void* context, scc::Window, Long /*command*/,
                                  scc::Options* options) {
  return guarded(context, [&](revsvn::Context&) {
    return options == nullptr ? scc::SCC_OK : scc::SCC_E_OPNOTSUPPORTED;
  });
}
