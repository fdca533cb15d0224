// SPDX-License-Identifier: Apache-2.0
#include "core/entry_points.h"

namespace scc {

// Gives the symbol name that resolve looks up for an entry. The table is indexed by the enum's
// value, so both must keep the same order: SccGetProjPath stands at index 5, which has to be the
// value of Entry::getProjPath. A name missing from the list would leave a null pointer at the end
// of the table.
const char* entryName(Entry entry) {
  static const char* const kNames[kEntryCount] = {
      "SccInitialize",   "SccUninitialize",      "SccGetVersion",   "SccOpenProject",
      "SccCloseProject", "SccGetProjPath",       "SccGet",          "SccCheckout",
      "SccCheckin",      "SccUncheckout",        "SccAdd",          "SccRemove",
      "SccDiff",         "SccHistory",           "SccProperties",   "SccQueryInfo",
      "SccRunScc",       "SccGetCommandOptions", "SccPopulateList",
  };
  auto index = static_cast<int>(entry);
  return index < kEntryCount ? kNames[index] : "";
}

}  // namespace scc

using scc::Entry;

// Fills one slot per entry, replacing whatever an earlier call stored. SccInterface::entryPoints
// runs it once, before the first use of any slot.
void InProcessEntryPoints::resolve(platform::Module* library) {
  for (int i = 0; i < scc::kEntryCount; ++i) {
    procs_[i] = platform::findSymbol(library, scc::entryName(static_cast<Entry>(i)));
  }
}

// A null slot means the library does not offer the entry. Callers ask this first, because the
// forwarding methods below make no such check themselves.
bool InProcessEntryPoints::has(Entry entry) const {
  auto index = static_cast<int>(entry);
  return index < scc::kEntryCount && procs_[index] != nullptr;
}

// Takes the address of the context pointer, since the provider stores its context there; the later
// calls pass the pointer itself. The null second argument is the SCC interface's parent window
// handle, so the provider gets no owner for its dialogs.
scc::Long InProcessEntryPoints::initialize(void** context, const char* callerName,
                                           char* providerName, scc::Long* capabilities,
                                           char* auxPathLabel, scc::Long* checkoutCommentLength,
                                           scc::Long* commentLength) {
  return at<scc::SccInitializeProc>(Entry::initialize)(context, nullptr, callerName, providerName,
                                                       capabilities, auxPathLabel,
                                                       checkoutCommentLength, commentLength);
}

// The context must not be used after this call; SccInterface sets its own copy to null right
// afterwards.
scc::Long InProcessEntryPoints::uninitialize(void* context) {
  return at<scc::SccUninitializeProc>(Entry::uninitialize)(context);
}

// The one call that needs no context, which is why providerVersion can make it without asking
// refusesCall.
scc::Long InProcessEntryPoints::getVersion() {
  return at<scc::SccGetVersionProc>(Entry::getVersion)();
}

// The four project texts are writable because the provider may change them, whereas the comment is
// read only. The textOut callback is how the provider sends messages back.
scc::Long InProcessEntryPoints::openProject(void* context, char* user, char* projectName,
                                            char* localPath, char* auxProjPath, const char* comment,
                                            scc::TextOutProc textOut, scc::Long flags) {
  return at<scc::SccOpenProjectProc>(Entry::openProject)(
      context, nullptr, user, projectName, localPath, auxProjPath, comment, textOut, flags);
}

scc::Long InProcessEntryPoints::closeProject(void* context) {
  return at<scc::SccCloseProjectProc>(Entry::closeProject)(context);
}

// The last argument goes in and out: SccInterface passes the address of allowNew, preset with the
// caller's wish.
scc::Long InProcessEntryPoints::getProjPath(void* context, char* user, char* projectName,
                                            char* localPath, char* auxProjPath,
                                            scc::Bool allowChangePath, scc::Bool* isNew) {
  return at<scc::SccGetProjPathProc>(Entry::getProjPath)(
      context, nullptr, user, projectName, localPath, auxProjPath, allowChangePath, isNew);
}

// Serves several operations that share one signature, with the entry choosing the function. The
// caller must pass an entry that really has this signature, as calling a function through a wrong
// pointer type is undefined behaviour.
scc::Long InProcessEntryPoints::files(Entry entry, void* context, scc::Long count, char** names,
                                      scc::Long flags, scc::Options options) {
  return at<scc::SccFilesProc>(entry)(context, nullptr, count, names, flags, options);
}

// Works like files, for operations that also take a comment, which sits between the names and the
// flags. The same condition on the entry's signature applies.
scc::Long InProcessEntryPoints::commentedFiles(Entry entry, void* context, scc::Long count,
                                               char** names, const char* comment, scc::Long flags,
                                               scc::Options options) {
  return at<scc::SccCommentedFilesProc>(entry)(context, nullptr, count, names, comment, flags,
                                               options);
}

// Has its own signature because the flags are an array with one element per file, not a single
// value for the whole call.
scc::Long InProcessEntryPoints::add(void* context, scc::Long count, char** names,
                                    const char* comment, scc::Long* fileFlags,
                                    scc::Options options) {
  return at<scc::SccAddProc>(Entry::add)(context, nullptr, count, names, comment, fileFlags,
                                         options);
}

scc::Long InProcessEntryPoints::diff(void* context, const char* name, scc::Long flags,
                                     scc::Options options) {
  return at<scc::SccDiffProc>(Entry::diff)(context, nullptr, name, flags, options);
}

scc::Long InProcessEntryPoints::properties(void* context, const char* name) {
  return at<scc::SccPropertiesProc>(Entry::properties)(context, nullptr, name);
}

// Passes no window handle. The provider writes one status per name, so statuses needs room for
// count elements.
scc::Long InProcessEntryPoints::queryInfo(void* context, scc::Long count, char** names,
                                          scc::Long* statuses) {
  return at<scc::SccQueryInfoProc>(Entry::queryInfo)(context, count, names, statuses);
}

scc::Long InProcessEntryPoints::runScc(void* context, scc::Long count, char** names) {
  return at<scc::SccRunSccProc>(Entry::runScc)(context, nullptr, count, names);
}

// Takes the options by address so that the provider can fill them in; the file operations above
// pass them by value.
scc::Long InProcessEntryPoints::getCommandOptions(void* context, scc::Long command,
                                                  scc::Options* options) {
  return at<scc::SccGetCommandOptionsProc>(Entry::getCommandOptions)(context, nullptr, command,
                                                                     options);
}

// The provider reports files through the callback and hands callerData back to it, which lets a
// static function find its record. Like queryInfo, it passes no window handle.
scc::Long InProcessEntryPoints::populateList(void* context, scc::Long command, scc::Long count,
                                             char** names, scc::PopulateListProc callback,
                                             void* callerData, scc::Long* statuses,
                                             scc::Long flags) {
  return at<scc::SccPopulateListProc>(Entry::populateList)(context, command, count, names, callback,
                                                           callerData, statuses, flags);
}
