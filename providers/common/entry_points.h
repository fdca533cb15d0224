// SPDX-License-Identifier: Apache-2.0
// The exported SCC entry points of a provider, one definition for all: each
// checks its context and hands over to one operation of the provider's
// namespace (declared with REVBRIDGE_SCC_OPERATIONS).  No C++ exception
// leaves the library.  A provider's entry file says only
// REVBRIDGE_SCC_ENTRY_POINTS(its namespace).
#pragma once

#include <cstdio>
#include <new>

#include "providers/common/session.h"
#include "revbridge/abi.h"
#include "revbridge/scc_api.h"

namespace providers {

// What SccInitialize tells the caller of a provider.
struct Description {
  // Must not be null, since describe() prints it through %s. The host gets a copy, so for
  // describe() the string only has to live until that call returns.
  const char* sccName;       // the name a host shows
  // Printed through %s as well, so it must not be null either; an empty string gives the host an
  // empty label.
  const char* auxPathLabel;  // the label of the project's AuxPath
  // SCC_CAP_ flags joined with |, as in kCapabilities below. They only report: no entry point
  // tests them before it calls its operation, so clearing a flag here does not switch the
  // operation off.
  scc::Long capabilities;
  // Only reported as well: SccCheckout hands its comment to checkout() whatever this says, so the
  // operation can still receive one when it is 0.
  scc::Long checkoutCommentLength;  // 0: checkouts take no comment
  // Nothing here measures or cuts a comment against this length. SccCheckin, SccAdd and SccRemove
  // pass on the host's pointer as it came, so a longer comment reaches the operation whole.
  scc::Long commentLength;
};

// SccInitialize's out parameters from `description`, each where given.
inline void describe(const Description& description, char* sccName, scc::Long* capabilities,
                     char* auxPathLabel, scc::Long* checkoutCommentLength,
                     scc::Long* commentLength) {
  // snprintf writes at most SCC_NAME_SIZE bytes, the terminator among them, so the caller's buffer
  // must hold that many. A name of exactly SCC_NAME_SIZE characters loses its last one and a
  // longer one is cut, but the result still ends in a null. The "%s" keeps a percent sign in the
  // name from being read as a format.
  if (sccName != nullptr) std::snprintf(sccName, scc::SCC_NAME_SIZE, "%s", description.sccName);
  // The label's buffer has a size constant of its own. With the name's constant here, the copy
  // could run past the caller's buffer or cut the label too early, depending on which of the two
  // is larger.
  if (auxPathLabel != nullptr) {
    std::snprintf(auxPathLabel, scc::SCC_AUXLABEL_SIZE, "%s", description.auxPathLabel);
  }
  // The numbers are assigned, not combined with what the caller had in them: old values are
  // overwritten, and a 0 in the description is reported as 0, not skipped.
  if (capabilities != nullptr) *capabilities = description.capabilities;
  // Both lengths have the same type, so swapping them, here or in a call of describe(), would
  // compile and tell the host the wrong limits. The order is that of SccInitialize's parameters:
  // the checkout length first.
  if (checkoutCommentLength != nullptr) *checkoutCommentLength = description.checkoutCommentLength;
  if (commentLength != nullptr) *commentLength = description.commentLength;
}

// `operation` over the provider's context; a missing context, an exhausted
// memory or any other exception becomes a result code.
template <typename Context, typename Operation>
scc::Long guarded(void* context, Operation operation) {
  // Tested before the cast, because the operation takes a reference and there is none to a null
  // context. A host can hold null after a failed SccInitialize, since initializeGuarded sets its
  // pointer only on success. The operation does not run, so the caller's out parameters keep their
  // values.
  if (context == nullptr) return scc::SCC_E_NONSPECIFICERROR;
  // An exception first unwinds the operation's own locals, so their destructors run, but what it
  // has already written to the caller's arrays or to the context stays. The context is not deleted
  // after a failure and serves the next call, so an operation must leave it usable even when it
  // throws. No lock is taken here: calls from several threads reach the operation side by side.
  try {
    // The pointer must be the one SccInitialize stored, and not yet deleted: a void* carries no
    // type, so the cast cannot notice a wrong one. The entry point macro keeps the types in step
    // by naming ns::Context where the context is created, used and deleted. The operation's own
    // result goes back unchanged, so an error it returns without throwing keeps its code.
    return operation(*static_cast<Context*>(context));
  } catch (const std::bad_alloc&) {
    // Stands before the catch-all, which has to be the last handler. The code is the same as for a
    // null context, so the host cannot tell the two apart by the result.
    return scc::SCC_E_NONSPECIFICERROR;
  } catch (...) {
    // Takes whatever else is thrown, derived from std::exception or not. A std::length_error from
    // an oversized string ends here, for example, not in the memory case above. The exception's
    // message is dropped, so an operation that has a reason to tell the user must do so before the
    // exception gets this far.
    return scc::SCC_E_UNKNOWNERROR;
  }
}

// SccInitialize: a new context in `*context` when the provider made one.
template <typename Context, typename Initialize>
scc::Long initializeGuarded(void** context, Initialize initialize) {
  // With no place to store the context the provider is not called at all: a context made now could
  // not be handed back, and SccUninitialize would never get it to delete. The name, the
  // capabilities and the lengths stay unfilled too.
  if (context == nullptr) return scc::SCC_E_INITIALIZEFAILED;
  try {
    // A typed local, because the provider's initialize takes a Context** and the caller's void**
    // does not convert to one. It starts as null, so if an initializer returned SCC_OK without
    // setting it, the host would get a null context, which guarded() then refuses on each call.
    Context* created = nullptr;
    // The lambda in SccInitialize also passes on the pointers for the name, the label, the
    // capabilities and the lengths. Those may therefore be filled already when the code that comes
    // back is not SCC_OK, and the host has to go by the code.
    scc::Long code = initialize(&created);
    // The last step, and one that cannot throw, so the host sees a context only together with
    // SCC_OK. From here the host owns it until SccUninitialize deletes it as the same type. With
    // any other code *context keeps the value the caller had in it, which need not be null.
    if (code == scc::SCC_OK) *context = created;
    // The provider's own code is kept, so a host can learn a more exact reason than the general
    // one used for exceptions.
    return code;
  } catch (...) {
    // One handler is enough here: exhausted memory gets the same code as any other exception,
    // unlike in guarded(). The caller's *context is still untouched, because an exception can only
    // come from before the assignment.
    return scc::SCC_E_INITIALIZEFAILED;
  }
}

// What every provider of ours implements (not SCC_CAP_GET_NOUI, which would
// make a host hide its Get command).
constexpr scc::Long kCapabilities =
    scc::SCC_CAP_REMOVE | scc::SCC_CAP_DIFF | scc::SCC_CAP_HISTORY | scc::SCC_CAP_PROPERTIES |
    scc::SCC_CAP_RUNSCC | scc::SCC_CAP_GETCOMMANDOPTIONS | scc::SCC_CAP_QUERYINFO |
    scc::SCC_CAP_GETPROJPATH | scc::SCC_CAP_COMMENTCHECKIN | scc::SCC_CAP_COMMENTADD |
    scc::SCC_CAP_COMMENTREMOVE | scc::SCC_CAP_TEXTOUT | scc::SCC_CAP_HISTORY_MULTFILE |
    scc::SCC_CAP_IGNORESPACE | scc::SCC_CAP_POPULATELIST | scc::SCC_CAP_REENTRANT;

}  // namespace providers

// The operations every provider implements over its own Context (a
// providers::Session; SccCloseProject is the session's), declared
// in the provider's namespace; its entry points call them.
#define REVBRIDGE_SCC_OPERATIONS                                                                \
  scc::Long initialize(Context** context, char* sccName, scc::Long* capabilities,               \
                       char* auxPathLabel, scc::Long* checkoutCommentLength,                    \
                       scc::Long* commentLength);                                               \
  scc::Long openProject(Context& context, char* user, const char* localPath, char* auxProjPath, \
                        scc::TextOutProc textOut, scc::Long flags);                             \
  scc::Long getProjPath(Context& context, char* user, char* projectName, const char* localPath, \
                        char* auxProjPath, scc::Bool* isNew);                                   \
  scc::Long get(Context& context, scc::Long count, char** names, scc::Long flags);              \
  scc::Long checkout(Context& context, scc::Long count, char** names, const char* comment);     \
  scc::Long checkin(Context& context, scc::Long count, char** names, const char* comment,       \
                    scc::Long flags);                                                           \
  scc::Long uncheckout(Context& context, scc::Long count, char** names);                        \
  scc::Long add(Context& context, scc::Long count, char** names, const char* comment,           \
                const scc::Long* fileFlags);                                                    \
  scc::Long remove(Context& context, scc::Long count, char** names, const char* comment);       \
  scc::Long diff(Context& context, const char* name, scc::Long flags);                          \
  scc::Long history(Context& context, scc::Long count, char** names);                           \
  scc::Long properties(Context& context, const char* name);                                     \
  scc::Long queryInfo(Context& context, scc::Long count, char** names, scc::Long* statuses);    \
  scc::Long populateList(Context& context, scc::Long command, scc::Long count, char** names,    \
                         scc::PopulateListProc callback, void* callerData, scc::Long* statuses, \
                         scc::Long flags);                                                      \
  scc::Long runScc(Context& context, scc::Long count, char** names)

// Starts each definition in the macro below. extern "C" keeps the names unmangled, so a host can
// look them up as written. Expand REVBRIDGE_SCC_ENTRY_POINTS in one source file of a library only,
// or the linker meets each function twice. Parameters without a name are not used by the
// operations but must stay: arguments are matched by position, and dropping one would shift the
// rest. SccGetVersion and SccUninitialize do without guarded(): the first needs no context, and
// the second deletes it, where null does nothing and still gives SCC_OK.
#define REVBRIDGE_SCC_ENTRY extern "C" PLATFORM_EXPORT scc::Long PLATFORM_CDECL

// The entry points of scc_exports.list over the operations of namespace `ns`.
// No command has advanced options: SccGetCommandOptions's probe says so with
// SCC_OK, and a request for a block gets none.
#define REVBRIDGE_SCC_ENTRY_POINTS(ns)                                                            \
  REVBRIDGE_SCC_ENTRY SccGetVersion() { return scc::SCC_VER_NUM; }                                \
  REVBRIDGE_SCC_ENTRY SccInitialize(void** context, scc::Window, const char*, char* sccName,      \
                                    scc::Long* capabilities, char* auxPathLabel,                  \
                                    scc::Long* checkoutCommentLength, scc::Long* commentLength) { \
    return providers::initializeGuarded<ns::Context>(context, [&](ns::Context** created) {        \
      return ns::initialize(created, sccName, capabilities, auxPathLabel, checkoutCommentLength,  \
                            commentLength);                                                       \
    });                                                                                           \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccUninitialize(void* context) {                                            \
    delete static_cast<ns::Context*>(context);                                                    \
    return scc::SCC_OK;                                                                           \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccOpenProject(void* context, scc::Window, char* user, char*,               \
                                     char* localPath, char* auxProjPath, const char*,             \
                                     scc::TextOutProc textOut, scc::Long flags) {                 \
    return providers::guarded<ns::Context>(context, [&](ns::Context& c) {                         \
      return ns::openProject(c, user, localPath, auxProjPath, textOut, flags);                    \
    });                                                                                           \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccCloseProject(void* context) {                                            \
    return providers::guarded<ns::Context>(                                                       \
        context, [&](ns::Context& c) { return providers::closeProject(c); });                     \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccGetProjPath(void* context, scc::Window, char* user, char* projectName,   \
                                     char* localPath, char* auxProjPath, scc::Bool,               \
                                     scc::Bool* isNew) {                                          \
    return providers::guarded<ns::Context>(context, [&](ns::Context& c) {                         \
      return ns::getProjPath(c, user, projectName, localPath, auxProjPath, isNew);                \
    });                                                                                           \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccGet(void* context, scc::Window, scc::Long count, char** names,           \
                             scc::Long flags, scc::Options) {                                     \
    return providers::guarded<ns::Context>(                                                       \
        context, [&](ns::Context& c) { return ns::get(c, count, names, flags); });                \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccCheckout(void* context, scc::Window, scc::Long count, char** names,      \
                                  const char* comment, scc::Long, scc::Options) {                 \
    return providers::guarded<ns::Context>(                                                       \
        context, [&](ns::Context& c) { return ns::checkout(c, count, names, comment); });         \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccCheckin(void* context, scc::Window, scc::Long count, char** names,       \
                                 const char* comment, scc::Long flags, scc::Options) {            \
    return providers::guarded<ns::Context>(                                                       \
        context, [&](ns::Context& c) { return ns::checkin(c, count, names, comment, flags); });   \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccUncheckout(void* context, scc::Window, scc::Long count, char** names,    \
                                    scc::Long, scc::Options) {                                    \
    return providers::guarded<ns::Context>(                                                       \
        context, [&](ns::Context& c) { return ns::uncheckout(c, count, names); });                \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccAdd(void* context, scc::Window, scc::Long count, char** names,           \
                             const char* comment, scc::Long* fileFlags, scc::Options) {           \
    return providers::guarded<ns::Context>(                                                       \
        context, [&](ns::Context& c) { return ns::add(c, count, names, comment, fileFlags); });   \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccRemove(void* context, scc::Window, scc::Long count, char** names,        \
                                const char* comment, scc::Long, scc::Options) {                   \
    return providers::guarded<ns::Context>(                                                       \
        context, [&](ns::Context& c) { return ns::remove(c, count, names, comment); });           \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccDiff(void* context, scc::Window, const char* name, scc::Long flags,      \
                              scc::Options) {                                                     \
    return providers::guarded<ns::Context>(                                                       \
        context, [&](ns::Context& c) { return ns::diff(c, name, flags); });                       \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccHistory(void* context, scc::Window, scc::Long count, char** names,       \
                                 scc::Long, scc::Options) {                                       \
    return providers::guarded<ns::Context>(                                                       \
        context, [&](ns::Context& c) { return ns::history(c, count, names); });                   \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccProperties(void* context, scc::Window, const char* name) {               \
    return providers::guarded<ns::Context>(                                                       \
        context, [&](ns::Context& c) { return ns::properties(c, name); });                        \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccQueryInfo(void* context, scc::Long count, char** names,                  \
                                   scc::Long* statuses) {                                         \
    return providers::guarded<ns::Context>(                                                       \
        context, [&](ns::Context& c) { return ns::queryInfo(c, count, names, statuses); });       \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccPopulateList(void* context, scc::Long command, scc::Long count,          \
                                      char** names, scc::PopulateListProc callback,               \
                                      void* callerData, scc::Long* statuses, scc::Long flags) {   \
    return providers::guarded<ns::Context>(context, [&](ns::Context& c) {                         \
      return ns::populateList(c, command, count, names, callback, callerData, statuses, flags);   \
    });                                                                                           \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccRunScc(void* context, scc::Window, scc::Long count, char** names) {      \
    return providers::guarded<ns::Context>(                                                       \
        context, [&](ns::Context& c) { return ns::runScc(c, count, names); });                    \
  }                                                                                               \
  REVBRIDGE_SCC_ENTRY SccGetCommandOptions(void* context, scc::Window, scc::Long,                 \
                                           scc::Options* options) {                               \
    return providers::guarded<ns::Context>(context, [&](ns::Context&) {                           \
      return options == nullptr ? scc::SCC_OK : scc::SCC_E_OPNOTSUPPORTED;                        \
    });                                                                                           \
  }
