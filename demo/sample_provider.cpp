// A small SCC provider for the demo: it starts, reports a name, a version
// and a few capabilities, opens any project, and keeps in memory which files
// are checked out, telling the caller what it does through the text-out
// callback.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "bridge/provider/scc_api.h"

// The entry points share one static context: SccInitialize hands out its address, but the later
// calls ignore the pointer passed back and use the object directly, without a lock. SccOpenProject
// stores the callback that messages go through until SccCloseProject clears it. SccCheckout and
// SccCheckin add names to and take them from a set, and SccQueryInfo and SccPopulateList answer
// from that set alone, never from the disk.
#define SCC_ENTRY extern "C" PLATFORM_EXPORT scc::Long PLATFORM_CDECL

namespace {

constexpr scc::Long kControlled = 0x0001;  // SCC_STATUS_CONTROLLED
constexpr scc::Long kCheckedOut = 0x0002;  // SCC_STATUS_CHECKEDOUT
constexpr scc::Long kOutByUser = 0x1000;   // SCC_STATUS_OUTBYUSER

struct Context {
  scc::TextOutProc textOut = nullptr;
  std::string project;
  // Names are compared byte for byte, so two spellings of one path count as two files. Closing a
  // project does not empty the set.
  std::set<std::string> checkedOut;
} context;

void say(const std::string& text) {
  if (context.textOut != nullptr) context.textOut(text.c_str(), 1);  // SCC_MSG_INFO
}

}  // namespace

SCC_ENTRY SccInitialize(void** ppContext, scc::Window, const char*, char* sccName,
                        scc::Long* capabilities, char* auxPathLabel,
                        scc::Long* checkoutCommentLength, scc::Long* commentLength) {
  *ppContext = &context;
  std::snprintf(sccName, scc::kTextSize, "%s", "Sample SCC Provider");
  std::snprintf(auxPathLabel, scc::kTextSize, "%s", "Server");
  *capabilities = scc::SCC_CAP_REMOVE | scc::SCC_CAP_DIFF | scc::SCC_CAP_HISTORY |
                  scc::SCC_CAP_QUERYINFO | scc::SCC_CAP_TEXTOUT | scc::SCC_CAP_POPULATELIST |
                  scc::SCC_CAP_COMMENTCHECKOUT | scc::SCC_CAP_COMMENTCHECKIN;
  *checkoutCommentLength = 512;
  *commentLength = 512;
  return scc::SCC_OK;
}

SCC_ENTRY SccUninitialize(void*) { return scc::SCC_OK; }

SCC_ENTRY SccGetVersion() { return 0x00010002; }  // 1.2

SCC_ENTRY SccOpenProject(void*, scc::Window, char* user, char* projectName, char* localPath, char*,
                         const char*, scc::TextOutProc textOut, scc::Long) {
  context.textOut = textOut;
  // A copy, because SccCloseProject still needs the name after this call's buffers may be gone.
  context.project = projectName;
  say(std::string("opened ") + projectName + " in " + localPath + " for " + user);
  return scc::SCC_OK;
}

SCC_ENTRY SccCloseProject(void*) {
  // Must come before the callback is cleared, or say() would drop the message.
  say("closed " + context.project);
  context.textOut = nullptr;
  return scc::SCC_OK;
}

SCC_ENTRY SccCheckout(void*, scc::Window, scc::Long count, char** names, const char* comment,
                      scc::Long, scc::Options) {
  for (scc::Long i = 0; i < count; ++i) {
    if (names[i] == nullptr) continue;
    // A repeated name leaves the set unchanged but is reported again.
    context.checkedOut.insert(names[i]);
    say(std::string("checked out ") + names[i] + (comment != nullptr ? ": " : "") +
        (comment != nullptr ? comment : ""));
  }
  return scc::SCC_OK;
}

SCC_ENTRY SccCheckin(void*, scc::Window, scc::Long count, char** names, const char*, scc::Long,
                     scc::Options) {
  for (scc::Long i = 0; i < count; ++i) {
    // erase returns 0 for a name that is not checked out; it is skipped silently and the call
    // still returns SCC_OK.
    if (names[i] == nullptr || context.checkedOut.erase(names[i]) == 0) continue;
    say(std::string("checked in ") + names[i]);
  }
  return scc::SCC_OK;
}

SCC_ENTRY SccQueryInfo(void*, scc::Long count, char** names, scc::Long* statuses) {
  for (scc::Long i = 0; i < count; ++i) {
    bool out = names[i] != nullptr && context.checkedOut.count(names[i]) != 0;
    // A checked-out file gets 0x0001 | 0x0002 | 0x1000 = 0x1003; any other entry, even a null
    // name, gets 0x0001.
    statuses[i] = kControlled | (out ? kCheckedOut | kOutByUser : 0);
  }
  return scc::SCC_OK;
}

SCC_ENTRY SccPopulateList(void*, scc::Long, scc::Long count, char** names,
                          scc::PopulateListProc callback, void* callerData, scc::Long*, scc::Long) {
  // Keeps the files that are checked out, removes the others.
  for (scc::Long i = 0; i < count; ++i) {
    if (names[i] == nullptr) continue;
    bool keep = context.checkedOut.count(names[i]) != 0;
    // A zero answer from the callback ends the listing early, still with SCC_OK.
    if (callback(callerData, keep ? 1 : 0, 0, names[i]) == 0) break;
  }
  return scc::SCC_OK;
}
