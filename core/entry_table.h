// SPDX-License-Identifier: Apache-2.0
// The entry points the bridge calls, one row each.  Everything that lists
// them is made from this table: the enum and its names, the interface and its
// in-process form (core/entry_points.h), the client's forwarding
// (core/host_client.h), the host's dispatch and the channel's messages
// (core/wire_messages.h), and revdoctor's check of what a provider exports.
//
// A row: the entry (a member of scc::Entry and the method of EntryPoints),
// the exported name, the message of core/wire_messages.h that carries its
// arguments and results, whether every provider must export it, and the
// capability bit that announces an optional one (0 for none).  The order is
// also each entry's bit in the set of exported entry points a host reports,
// and so part of the channel's protocol: a new row goes at the end.
#pragma once

#include <cstdint>

#include "revbridge/scc_api.h"

#define REVBRIDGE_ENTRY_POINTS(X)                                              \
  X(initialize, SccInitialize, Initialize, true, 0)                            \
  X(uninitialize, SccUninitialize, ContextOnly, true, 0)                       \
  X(getVersion, SccGetVersion, GetVersion, false, 0)                           \
  X(openProject, SccOpenProject, OpenProject, true, 0)                         \
  X(closeProject, SccCloseProject, ContextOnly, true, 0)                       \
  X(getProjPath, SccGetProjPath, GetProjPath, false, scc::SCC_CAP_GETPROJPATH) \
  X(get, SccGet, Files, true, 0)                                               \
  X(checkout, SccCheckout, CommentedFiles, true, 0)                            \
  X(checkin, SccCheckin, CommentedFiles, true, 0)                              \
  X(uncheckout, SccUncheckout, Files, true, 0)                                 \
  X(add, SccAdd, Add, true, 0)                                                 \
  X(remove, SccRemove, CommentedFiles, false, scc::SCC_CAP_REMOVE)             \
  X(diff, SccDiff, Diff, false, scc::SCC_CAP_DIFF)                             \
  X(history, SccHistory, Files, false, scc::SCC_CAP_HISTORY)                   \
  X(properties, SccProperties, Properties, false, scc::SCC_CAP_PROPERTIES)     \
  X(queryInfo, SccQueryInfo, QueryInfo, false, scc::SCC_CAP_QUERYINFO)         \
  X(runScc, SccRunScc, RunScc, false, scc::SCC_CAP_RUNSCC)                     \
  X(getCommandOptions, SccGetCommandOptions, GetCommandOptions, false,         \
    scc::SCC_CAP_GETCOMMANDOPTIONS)                                            \
  X(populateList, SccPopulateList, PopulateList, false, scc::SCC_CAP_POPULATELIST)

namespace scc {

enum class Entry : std::uint8_t {
#define REVBRIDGE_ENTRY_ENUM(entry, exported, Message, required, capability) entry,
  REVBRIDGE_ENTRY_POINTS(REVBRIDGE_ENTRY_ENUM)
#undef REVBRIDGE_ENTRY_ENUM
};

struct EntryRow {
  Entry entry;
  const char* name;  // as exported: "SccCheckout" for Entry::checkout
  bool required;
  std::uint32_t capability;
};

constexpr EntryRow kEntryRows[] = {
#define REVBRIDGE_ENTRY_ROW(entry, exported, Message, required, capability) \
  {Entry::entry, #exported, required, static_cast<std::uint32_t>(capability)},
    REVBRIDGE_ENTRY_POINTS(REVBRIDGE_ENTRY_ROW)
#undef REVBRIDGE_ENTRY_ROW
};
constexpr int kEntryCount = static_cast<int>(sizeof kEntryRows / sizeof kEntryRows[0]);
// The set of exported entry points a host reports is one 32-bit word.
static_assert(kEntryCount <= 32, "an entry point's bit fits the exported set");

// The exported name of an entry point ("SccCheckout" for Entry::checkout);
// empty for a value that is no entry point.
constexpr const char* entryName(Entry entry) {
  return static_cast<int>(entry) < kEntryCount ? kEntryRows[static_cast<int>(entry)].name : "";
}

}  // namespace scc
