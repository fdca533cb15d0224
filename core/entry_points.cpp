// SPDX-License-Identifier: Apache-2.0
#include "core/entry_points.h"

using scc::Entry;

namespace {

// The operation of each message: the provider's entry point called with the
// message's fields, the window null.  Entry points of one message share one
// signature.
template <typename Proc>
Proc as(platform::Symbol symbol) {
  // The cast checks nothing, so Proc must match the export behind the symbol. The run overloads
  // below pick it by message type alone, which ties each table row's message to its signature.
  return reinterpret_cast<Proc>(symbol);
}

// The caller's place of a value that goes both ways, or the message's.
template <typename T>
T* at(T* callers, T& field) {
  // With a caller's address the provider works on that variable directly and the message's field
  // stays as it was; with null, the result lands in the field.
  return callers != nullptr ? callers : &field;
}

scc::Long run(platform::Symbol proc, wire::Initialize& m) {
  return as<scc::SccInitializeProc>(proc)(
      at(m.contextAt, m.context), nullptr, m.callerName.value, m.providerName.value,
      at(m.capabilitiesAt, m.capabilities), m.auxPathLabel.value,
      at(m.checkoutCommentLengthAt, m.checkoutCommentLength),
      at(m.commentLengthAt, m.commentLength));
}
// Both uninitialize and closeProject carry this message, so SccCloseProject is called through the
// same type.
scc::Long run(platform::Symbol proc, wire::ContextOnly& m) {
  return as<scc::SccUninitializeProc>(proc)(m.context);
}
scc::Long run(platform::Symbol proc, wire::GetVersion&) {
  return as<scc::SccGetVersionProc>(proc)();
}
scc::Long run(platform::Symbol proc, wire::OpenProject& m) {
  return as<scc::SccOpenProjectProc>(proc)(m.context, nullptr, m.user.value, m.projectName.value,
                                           m.localPath.value, m.auxProjPath.value, m.comment.value,
                                           m.textOutProc, m.flags);
}
scc::Long run(platform::Symbol proc, wire::GetProjPath& m) {
  // at() never yields null, so hasIsNew is what lets the provider see that the caller gave no
  // place for the answer.
  return as<scc::SccGetProjPathProc>(proc)(
      m.context, nullptr, m.user.value, m.projectName.value, m.localPath.value, m.auxProjPath.value,
      m.allowChangePath, m.hasIsNew ? at(m.isNewAt, m.isNew) : nullptr);
}
// Serves get, uncheckout and history, whose rows share this message.
scc::Long run(platform::Symbol proc, wire::Files& m) {
  return as<scc::SccFilesProc>(proc)(m.context, nullptr, m.count, m.names.value, m.flags,
                                     m.options);
}
// Serves checkout, checkin and remove.
scc::Long run(platform::Symbol proc, wire::CommentedFiles& m) {
  return as<scc::SccCommentedFilesProc>(proc)(m.context, nullptr, m.count, m.names.value,
                                              m.comment.value, m.flags, m.options);
}
scc::Long run(platform::Symbol proc, wire::Add& m) {
  return as<scc::SccAddProc>(proc)(m.context, nullptr, m.count, m.names.value, m.comment.value,
                                   m.fileFlags.value, m.options);
}
scc::Long run(platform::Symbol proc, wire::Diff& m) {
  return as<scc::SccDiffProc>(proc)(m.context, nullptr, m.name.value, m.flags, m.options);
}
scc::Long run(platform::Symbol proc, wire::Properties& m) {
  return as<scc::SccPropertiesProc>(proc)(m.context, nullptr, m.name.value);
}
scc::Long run(platform::Symbol proc, wire::QueryInfo& m) {
  return as<scc::SccQueryInfoProc>(proc)(m.context, m.count, m.names.value, m.statuses.value);
}
scc::Long run(platform::Symbol proc, wire::RunScc& m) {
  return as<scc::SccRunSccProc>(proc)(m.context, nullptr, m.count, m.names.value);
}
scc::Long run(platform::Symbol proc, wire::GetCommandOptions& m) {
  return as<scc::SccGetCommandOptionsProc>(proc)(m.context, nullptr, m.command,
                                                 m.hasSlot ? at(m.optionsAt, m.options) : nullptr);
}
scc::Long run(platform::Symbol proc, wire::PopulateList& m) {
  // The caller's own function and pointer go straight to the provider; the callback and callerData
  // fields, which HostClient::forward fills for the channel, play no part here.
  return as<scc::SccPopulateListProc>(proc)(m.context, m.command, m.count, m.names.value,
                                            m.callbackProc, m.callerPointer, m.statuses.value,
                                            m.flags);
}

}  // namespace

void InProcessEntryPoints::resolve(platform::Module* library) {
  for (const scc::EntryRow& row : scc::kEntryRows) {
    // The slot is the entry's enum value. An export that is not found leaves null there, which
    // has() reports as absent.
    procs_[static_cast<int>(row.entry)] = platform::findSymbol(library, row.name);
  }
}

bool InProcessEntryPoints::has(Entry entry) const {
  auto index = static_cast<int>(entry);
  // The bound is tested first, so a number that is no entry, such as 19 with the table's 19 rows,
  // gives false without reading past procs_.
  return index < scc::kEntryCount && procs_[index] != nullptr;
}

// The checkout row, for example, becomes checkout(wire::CommentedFiles& m), which returns
// run(procs_[7], m). The slot is not tested for null, so has() must have confirmed the entry
// before the call.
#define REVBRIDGE_ENTRY_DEFINITION(entry, exported, Message, required, capability) \
  scc::Long InProcessEntryPoints::entry(wire::Message& m) {                        \
    return run(procs_[static_cast<int>(Entry::entry)], m);                         \
  }
// A new row whose message has no run overload above fails to compile here.
REVBRIDGE_ENTRY_POINTS(REVBRIDGE_ENTRY_DEFINITION)
#undef REVBRIDGE_ENTRY_DEFINITION
