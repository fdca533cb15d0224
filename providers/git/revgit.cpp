// SPDX-License-Identifier: Apache-2.0
// The exported SCC entry points: each checks its context and hands over to
// one operation.  No C++ exception leaves the library.
#include <new>

#include "providers/git/operations.h"

using scc::Long;

namespace {

// Exposes the operations as C functions that a host calls with an opaque context pointer.
// SccInitialize creates the context and hands it out, the other commands pass it back in, and
// SccUninitialize deletes it, after which the pointer must not be used again. Between those two,
// calls go through guarded, which rejects a null context and turns exceptions into result codes.
// The window and option arguments of the host's interface are not passed on to the operations.
revgit::Context* contextOf(void* context) { return static_cast<revgit::Context*>(context); }

// Takes the operation as a template argument, so each entry point can pass a lambda that captures
// its own parameters by reference. That is sound because the lambda runs before the entry point
// returns.
template <typename Operation>
Long guarded(void* context, Operation operation) {
  // The check comes before contextOf is dereferenced, so the operations can rely on a real object.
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

// extern "C" keeps the exported names unmangled, so a host can look them up by name; the macro
// also fixes the return type and calling convention for all entry points.
#define REVGIT_ENTRY extern "C" PLATFORM_EXPORT Long PLATFORM_CDECL

// Needs no context, so a host may ask for the version before it initializes anything.
REVGIT_ENTRY SccGetVersion() { return scc::SCC_VER_NUM; }

REVGIT_ENTRY SccInitialize(void** context, scc::Window, const char*, char* sccName,
                           Long* capabilities, char* auxPathLabel, Long* checkoutCommentLength,
                           Long* commentLength) {
  // guarded cannot serve here, since there is no context to pass to it yet. Failures are therefore
  // reported with the initialization code instead.
  if (context == nullptr) return scc::SCC_E_INITIALIZEFAILED;
  try {
    revgit::Context* created = nullptr;
    Long code = revgit::initialize(&created, sccName, capabilities, auxPathLabel,
                                   checkoutCommentLength, commentLength);
    // The host's pointer is written on success only; after a failure it keeps the value it had
    // before.
    if (code == scc::SCC_OK) *context = created;
    return code;
  } catch (...) {
    return scc::SCC_E_INITIALIZEFAILED;
  }
}

REVGIT_ENTRY SccUninitialize(void* context) {
  // Deleting a null pointer does nothing, so a host that never got a context still receives
  // SCC_OK.
  delete contextOf(context);
  return scc::SCC_OK;
}

// The project name and comment are accepted for the interface's sake and not used; the auxiliary
// path and local path are what reach the operation.
REVGIT_ENTRY SccOpenProject(void* context, scc::Window, char* user, char* /*projectName*/,
                            char* localPath, char* auxProjPath, const char* /*comment*/,
                            scc::TextOutProc textOut, Long flags) {
  return guarded(context, [&](revgit::Context& c) {
    return revgit::openProject(c, user, localPath, auxProjPath, textOut, flags);
  });
}

REVGIT_ENTRY SccCloseProject(void* context) {
  return guarded(context, [&](revgit::Context& c) { return revgit::closeProject(c); });
}

// allowChangePath has no effect: the operation takes localPath as const and so returns its results
// through the other buffers and isNew.
REVGIT_ENTRY SccGetProjPath(void* context, scc::Window, char* user, char* projectName,
                            char* localPath, char* auxProjPath, scc::Bool /*allowChangePath*/,
                            scc::Bool* isNew) {
  return guarded(context, [&](revgit::Context& c) {
    return revgit::getProjPath(c, user, projectName, localPath, auxProjPath, isNew);
  });
}

REVGIT_ENTRY SccGet(void* context, scc::Window, Long count, char** names, Long flags,
                    scc::Options) {
  return guarded(context, [&](revgit::Context& c) { return revgit::get(c, count, names, flags); });
}

// The comment and flags end here, so a checkout behaves the same whatever the host passes in them.
REVGIT_ENTRY SccCheckout(void* context, scc::Window, Long count, char** names,
                         const char* /*comment*/, Long /*flags*/, scc::Options) {
  return guarded(context, [&](revgit::Context& c) { return revgit::checkout(c, count, names); });
}

REVGIT_ENTRY SccCheckin(void* context, scc::Window, Long count, char** names, const char* comment,
                        Long flags, scc::Options) {
  return guarded(context, [&](revgit::Context& c) {
    return revgit::checkin(c, count, names, comment, flags);
  });
}

REVGIT_ENTRY SccUncheckout(void* context, scc::Window, Long count, char** names, Long,
                           scc::Options) {
  return guarded(context, [&](revgit::Context& c) { return revgit::uncheckout(c, count, names); });
}

// The per-file flags travel with the names, unlike the single flags value of a checkin.
REVGIT_ENTRY SccAdd(void* context, scc::Window, Long count, char** names, const char* comment,
                    Long* fileFlags, scc::Options) {
  return guarded(context, [&](revgit::Context& c) {
    return revgit::add(c, count, names, comment, fileFlags);
  });
}

REVGIT_ENTRY SccRemove(void* context, scc::Window, Long count, char** names, const char* comment,
                       Long, scc::Options) {
  return guarded(context,
                 [&](revgit::Context& c) { return revgit::remove(c, count, names, comment); });
}

REVGIT_ENTRY SccDiff(void* context, scc::Window, const char* name, Long flags, scc::Options) {
  return guarded(context, [&](revgit::Context& c) { return revgit::diff(c, name, flags); });
}

REVGIT_ENTRY SccHistory(void* context, scc::Window, Long count, char** names, Long, scc::Options) {
  return guarded(context, [&](revgit::Context& c) { return revgit::history(c, count, names); });
}

REVGIT_ENTRY SccProperties(void* context, scc::Window, const char* name) {
  return guarded(context, [&](revgit::Context& c) { return revgit::properties(c, name); });
}

REVGIT_ENTRY SccQueryInfo(void* context, Long count, char** names, Long* statuses) {
  return guarded(context,
                 [&](revgit::Context& c) { return revgit::queryInfo(c, count, names, statuses); });
}

// The callback and callerData are handed through untouched. An exception thrown while the list is
// being built still ends in guarded and comes back as a code.
REVGIT_ENTRY SccPopulateList(void* context, Long command, Long count, char** names,
                             scc::PopulateListProc callback, void* callerData, Long* statuses,
                             Long flags) {
  return guarded(context, [&](revgit::Context& c) {
    return revgit::populateList(c, command, count, names, callback, callerData, statuses, flags);
  });
}

REVGIT_ENTRY SccRunScc(void* context, scc::Window, Long count, char** names) {
  return guarded(context, [&](revgit::Context& c) { return revgit::runScc(c, count, names); });
}

// No command has advanced options: the probe says so with SCC_OK, and a
// request for a block gets none.
REVGIT_ENTRY SccGetCommandOptions(void* context, scc::Window, Long /*command*/,
                                  scc::Options* options) {
  // Going through guarded means that a null context is refused even for the probe, where options
  // is null.
  return guarded(context, [&](revgit::Context&) {
    return options == nullptr ? scc::SCC_OK : scc::SCC_E_OPNOTSUPPORTED;
  });
}
