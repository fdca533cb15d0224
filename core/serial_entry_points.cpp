// SPDX-License-Identifier: Apache-2.0
#include "core/serial_entry_points.h"

using platform::ScopedLock;
using scc::Entry;
using scc::Long;

// What a provider exports is fixed once it is loaded.
bool SerialEntryPoints::has(Entry entry) const { return inner_.has(entry); }

// Ending takes a turn like any call, so it waits for one in progress instead of ending inner_ in
// the middle of it.
void SerialEntryPoints::end() {
  ScopedLock turn(turn_);
  inner_.end();
}

// The turn is held until the function returns, so whatever inner_ writes through these output
// pointers during the call is written before the next call starts.
Long SerialEntryPoints::initialize(void** context, const char* callerName, char* providerName,
                                   Long* capabilities, char* auxPathLabel,
                                   Long* checkoutCommentLength, Long* commentLength) {
  ScopedLock turn(turn_);
  return inner_.initialize(context, callerName, providerName, capabilities, auxPathLabel,
                           checkoutCommentLength, commentLength);
}

// The lock belongs to this object and not to the context, so calls with different contexts wait
// for one another too.
Long SerialEntryPoints::uninitialize(void* context) {
  ScopedLock turn(turn_);
  return inner_.uninitialize(context);
}

// Takes a turn even without a context, because unlike has() it may not overlap another call.
Long SerialEntryPoints::getVersion() {
  ScopedLock turn(turn_);
  return inner_.getVersion();
}

// If inner_ calls textOut before it returns, the callback runs with the turn still held.
Long SerialEntryPoints::openProject(void* context, char* user, char* projectName, char* localPath,
                                    char* auxProjPath, const char* comment,
                                    scc::TextOutProc textOut, Long flags) {
  ScopedLock turn(turn_);
  return inner_.openProject(context, user, projectName, localPath, auxProjPath, comment, textOut,
                            flags);
}

// The lock only keeps calls apart; opening before closing remains the caller's order to keep.
Long SerialEntryPoints::closeProject(void* context) {
  ScopedLock turn(turn_);
  return inner_.closeProject(context);
}

Long SerialEntryPoints::getProjPath(void* context, char* user, char* projectName, char* localPath,
                                    char* auxProjPath, scc::Bool allowChangePath,
                                    scc::Bool* isNew) {
  ScopedLock turn(turn_);
  return inner_.getProjPath(context, user, projectName, localPath, auxProjPath, allowChangePath,
                            isNew);
}

// One turn covers the whole list, so no other locked call comes in between two of its names.
Long SerialEntryPoints::files(Entry entry, void* context, Long count, char** names, Long flags,
                              scc::Options options) {
  ScopedLock turn(turn_);
  return inner_.files(entry, context, count, names, flags, options);
}

Long SerialEntryPoints::commentedFiles(Entry entry, void* context, Long count, char** names,
                                       const char* comment, Long flags, scc::Options options) {
  ScopedLock turn(turn_);
  return inner_.commentedFiles(entry, context, count, names, comment, flags, options);
}

// The arrays are passed on as the caller's own pointers, not copied, and must stay valid while
// this call waits for its turn as well as while it runs.
Long SerialEntryPoints::add(void* context, Long count, char** names, const char* comment,
                            Long* fileFlags, scc::Options options) {
  ScopedLock turn(turn_);
  return inner_.add(context, count, names, comment, fileFlags, options);
}

// However long inner_ takes to return, the other locked calls on this object wait for it.
Long SerialEntryPoints::diff(void* context, const char* name, Long flags, scc::Options options) {
  ScopedLock turn(turn_);
  return inner_.diff(context, name, flags, options);
}

Long SerialEntryPoints::properties(void* context, const char* name) {
  ScopedLock turn(turn_);
  return inner_.properties(context, name);
}

// Neither count nor the arrays are checked here: a zero count or a null pointer reaches inner_ as
// given, and its result is returned unchanged.
Long SerialEntryPoints::queryInfo(void* context, Long count, char** names, Long* statuses) {
  ScopedLock turn(turn_);
  return inner_.queryInfo(context, count, names, statuses);
}

Long SerialEntryPoints::runScc(void* context, Long count, char** names) {
  ScopedLock turn(turn_);
  return inner_.runScc(context, count, names);
}

Long SerialEntryPoints::getCommandOptions(void* context, Long command, scc::Options* options) {
  ScopedLock turn(turn_);
  return inner_.getCommandOptions(context, command, options);
}

// As with textOut, a callback made before inner_ returns runs inside this turn, and callerData
// goes through untouched.
Long SerialEntryPoints::populateList(void* context, Long command, Long count, char** names,
                                     scc::PopulateListProc callback, void* callerData,
                                     Long* statuses, Long flags) {
  ScopedLock turn(turn_);
  return inner_.populateList(context, command, count, names, callback, callerData, statuses, flags);
}
