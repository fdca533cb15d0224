// SPDX-License-Identifier: Apache-2.0
#include <string>

#include "bridge/provider/scc_interface.h"
#include "bridge/provider/text.h"
#include "bridge/provider/trace.h"

namespace {

using scc::Entry;

// Passing a null pointer to a %s conversion is undefined, so traced names go through here first.
const char* shown(const char* name) { return name != nullptr ? name : "(null)"; }

wire::Files filesCall(void* context, scc::Long count, char** names, scc::Long flags,
                      scc::Options options) {
  wire::Files m;
  m.context = context;
  m.count = count;
  m.names.value = names;
  m.flags = flags;
  m.options = options;
  return m;
}

wire::CommentedFiles commentedCall(void* context, scc::Long count, char** names,
                                   const char* comment, scc::Long flags, scc::Options options) {
  wire::CommentedFiles m;
  m.context = context;
  m.count = count;
  m.names.value = names;
  m.comment.value = comment;
  m.flags = flags;
  m.options = options;
  return m;
}

wire::GetCommandOptions optionsCall(void* context, scc::Long command, scc::Options* slot) {
  wire::GetCommandOptions m;
  m.context = context;
  m.command = command;
  m.hasSlot = slot != nullptr;
  m.optionsAt = slot;
  return m;
}

}  // namespace

// Runs one provider call between its markers "-->words" and "<--words":
// `detail` writes what stands before the call, `call` makes it when the
// provider has the entry point.  A missing entry point, or a provider
// already uninitialized, gives -15, markers and all.
template <typename Detail, typename Call>
scc::Long SccInterface::between(Entry entry, const char* words, Detail detail, Call call) {
  if (refusesCall(words)) return scc::SCC_E_NONSPECIFICERROR;
  EntryPoints& provider = entryPoints();
  traceAtLevel((std::string("-->") + words).c_str(), kLevelCalls);
  detail();
  scc::Long result = provider.has(entry) ? call(provider) : scc::SCC_E_NONSPECIFICERROR;
  traceAtLevel((std::string("<--") + words).c_str(), kLevelCalls);
  return result;
}

// The operations on a list of files, whose detail is the file list line.
template <typename Call>
scc::Long SccInterface::onFiles(Entry entry, const char* words, scc::Long count, char** names,
                                Call call) {
  auto fileList = [&]() {
    if (traceLevel_ >= kLevelFiles) traceFileList(names, count);
  };
  return between(entry, words, fileList, call);
}

NamesLoan SccInterface::lendNames(Entry entry) {
  if (entries_ == nullptr || traceLevel_ >= kLevelFiles || uninitialized()) return NamesLoan();
  return entryPoints().lendNames(entry);
}

scc::Long SccInterface::getFiles(scc::Long count, char** names, scc::Long flags) {
  return onFiles(Entry::get, "Getting files", count, names, [&](EntryPoints& provider) {
    wire::Files m = filesCall(live().providerContext, count, names, flags,
                              live().commandOptions[scc::SCC_COMMAND_GET]);
    return provider.get(m);
  });
}

scc::Long SccInterface::checkout(scc::Long count, char** names, const char* comment,
                                 scc::Long flags) {
  return onFiles(Entry::checkout, "checking out", count, names, [&](EntryPoints& provider) {
    wire::CommentedFiles m = commentedCall(live().providerContext, count, names, comment, flags,
                                           live().commandOptions[scc::SCC_COMMAND_CHECKOUT]);
    return provider.checkout(m);
  });
}

scc::Long SccInterface::checkin(scc::Long count, char** names, const char* comment,
                                scc::Long flags) {
  return onFiles(Entry::checkin, "checking in", count, names, [&](EntryPoints& provider) {
    wire::CommentedFiles m = commentedCall(live().providerContext, count, names, comment, flags,
                                           live().commandOptions[scc::SCC_COMMAND_CHECKIN]);
    return provider.checkin(m);
  });
}

scc::Long SccInterface::uncheckout(scc::Long count, char** names, scc::Long flags) {
  return onFiles(Entry::uncheckout, "Undo checkout", count, names, [&](EntryPoints& provider) {
    wire::Files m = filesCall(live().providerContext, count, names, flags,
                              live().commandOptions[scc::SCC_COMMAND_UNCHECKOUT]);
    return provider.uncheckout(m);
  });
}

scc::Long SccInterface::add(scc::Long count, char** names, const char* comment,
                            scc::Long* fileFlags) {
  return onFiles(Entry::add, "Add", count, names, [&](EntryPoints& provider) {
    wire::Add m;
    m.context = live().providerContext;
    m.count = count;
    m.names.value = names;
    m.comment.value = comment;
    m.fileFlags.value = fileFlags;
    m.options = live().commandOptions[scc::SCC_COMMAND_ADD];
    return provider.add(m);
  });
}

scc::Long SccInterface::remove(scc::Long count, char** names, const char* comment,
                               scc::Long flags) {
  return onFiles(Entry::remove, "Removing", count, names, [&](EntryPoints& provider) {
    wire::CommentedFiles m = commentedCall(live().providerContext, count, names, comment, flags,
                                           live().commandOptions[scc::SCC_COMMAND_REMOVE]);
    return provider.remove(m);
  });
}

scc::Long SccInterface::history(scc::Long count, char** names, scc::Long flags) {
  return onFiles(Entry::history, "History", count, names, [&](EntryPoints& provider) {
    wire::Files m = filesCall(live().providerContext, count, names, flags,
                              live().commandOptions[scc::SCC_COMMAND_HISTORY]);
    return provider.history(m);
  });
}

scc::Long SccInterface::runScc(scc::Long count, char** names) {
  return onFiles(Entry::runScc, "Launching native UI", count, names, [&](EntryPoints& provider) {
    wire::RunScc m;
    m.context = live().providerContext;
    m.count = count;
    m.names.value = names;
    return provider.runScc(m);
  });
}

scc::Long SccInterface::diff(const char* name, scc::Long flags) {
  auto detail = [&]() {
    if (traceLevel_ >= kLevelArguments) {
      trace(formatText("%s%s", "Comparing file of ", shown(name)).c_str());
    }
  };
  return between(Entry::diff, "Comparing", detail, [&](EntryPoints& provider) {
    wire::Diff m;
    m.context = live().providerContext;
    m.name.value = name;
    m.flags = flags;
    m.options = live().commandOptions[scc::SCC_COMMAND_DIFF];
    return provider.diff(m);
  });
}

scc::Long SccInterface::properties(const char* name) {
  auto detail = [&]() {
    if (traceLevel_ >= kLevelArguments) {
      trace(formatText("%s%s", "Getting property of ", shown(name)).c_str());
    }
  };
  return between(Entry::properties, "Properties", detail, [&](EntryPoints& provider) {
    wire::Properties m;
    m.context = live().providerContext;
    m.name.value = name;
    return provider.properties(m);
  });
}

scc::Long SccInterface::queryInfo(scc::Long count, char** names, scc::Long* statuses) {
  if (refusesCall("Query Info")) return scc::SCC_E_NONSPECIFICERROR;
  EntryPoints& provider = entryPoints();
  traceAtLevel("-->Query Info", kLevelCalls);
  scc::Long result = scc::SCC_E_NONSPECIFICERROR;
  if (provider.has(Entry::queryInfo)) {
    wire::QueryInfo m;
    m.context = live().providerContext;
    m.count = count;
    m.names.value = names;
    m.statuses.value = statuses;
    result = provider.queryInfo(m);
  }
  if (traceLevel_ >= kLevelFiles) {
    std::string line = "Status:";
    for (scc::Long i = 0; i < count; ++i) {
      line += formatText(" %s=0x%lx", shown(names[i]),
                         static_cast<unsigned long>(static_cast<std::uint32_t>(statuses[i])));
    }
    line += '\n';
    traceUnstamped(line);
  }
  traceAtLevel("<--Query Info", kLevelCalls);
  return result;
}

scc::Long SccInterface::getCommandOptions(scc::Long command) {
  // Only the commands 0 to 9 have a slot; for any other there is nothing to
  // hand the provider.
  if (command < 0 || command >= scc::kCommandSlots) return scc::SCC_E_NONSPECIFICERROR;
  auto detail = [&]() {
    if (traceLevel_ >= kLevelSteps) {
      trace(formatText("Getting command option: %ld", static_cast<long>(command)).c_str());
    }
  };
  return between(
      Entry::getCommandOptions, "Get command option", detail, [&](EntryPoints& provider) {
        wire::GetCommandOptions m =
            optionsCall(live().providerContext, command, &live().commandOptions[command]);
        return provider.getCommandOptions(m);
      });
}

scc::Long SccInterface::checkCommandOptions(scc::Long command) {
  auto detail = [&]() {
    if (traceLevel_ >= kLevelSteps) {
      trace(formatText("Checking command option: %ld", static_cast<long>(command)).c_str());
    }
  };
  return between(
      Entry::getCommandOptions, "Check command option", detail, [&](EntryPoints& provider) {
        wire::GetCommandOptions m = optionsCall(live().providerContext, command, nullptr);
        return provider.getCommandOptions(m);
      });
}
