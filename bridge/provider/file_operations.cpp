// SPDX-License-Identifier: Apache-2.0
#include <string>

#include "bridge/provider/scc_interface.h"
#include "bridge/provider/text.h"
#include "bridge/provider/trace.h"

namespace {

using scc::Entry;

// Runs one provider call between its markers "-->words" and "<--words":
// `detail` writes what stands before the call, `call` makes it when the
// provider has the entry point.  A missing entry point, or a provider
// already uninitialized, gives -15, markers and all.
template <typename Detail, typename Call>
scc::Long between(SccInterface& record, Entry entry, const char* words, Detail detail, Call call) {
  // Tested before entryPoints() is touched, so a refused call runs neither detail nor call.
  if (record.refusesCall(words)) return scc::SCC_E_NONSPECIFICERROR;
  EntryPoints& provider = record.entryPoints();
  record.traceAtLevel((std::string("-->") + words).c_str(), kLevelCalls);
  detail();
  // The call is made only when the entry point exists; the closing marker below is written either
  // way, so a trace keeps its markers in pairs.
  scc::Long result = provider.has(entry) ? call(provider) : scc::SCC_E_NONSPECIFICERROR;
  record.traceAtLevel((std::string("<--") + words).c_str(), kLevelCalls);
  return result;
}

// The operations on a list of files, whose detail is the file list line.
template <typename Call>
scc::Long onFiles(SccInterface& record, Entry entry, const char* words, scc::Long count,
                  char** names, Call call) {
  // The level is tested here, so the names are handed to the trace only from kLevelFiles upwards.
  auto fileList = [&]() {
    if (record.traceLevel >= kLevelFiles) record.traceFileList(names, count);
  };
  return between(record, entry, words, fileList, call);
}

// Passing a null pointer to a %s conversion is undefined, so traced names go through here first.
const char* shown(const char* name) { return name != nullptr ? name : "(null)"; }

}  // namespace

// Takes its options from the GET slot of commandOptions, the one getCommandOptions fills for that
// command; the other operations with options use their own slot in the same way.
scc::Long SccInterface::getFiles(scc::Long count, char** names, scc::Long flags) {
  return onFiles(*this, Entry::get, "Getting files", count, names, [&](EntryPoints& provider) {
    return provider.files(Entry::get, providerContext, count, names, flags,
                          commandOptions[scc::SCC_COMMAND_GET]);
  });
}

// Uses the call form with a comment, where the comment goes before the flags; checkin and remove
// share it and differ only in entry point, option slot and trace words.
scc::Long SccInterface::checkout(scc::Long count, char** names, const char* comment,
                                 scc::Long flags) {
  return onFiles(*this, Entry::checkout, "checking out", count, names, [&](EntryPoints& provider) {
    return provider.commentedFiles(Entry::checkout, providerContext, count, names, comment, flags,
                                   commandOptions[scc::SCC_COMMAND_CHECKOUT]);
  });
}

scc::Long SccInterface::checkin(scc::Long count, char** names, const char* comment,
                                scc::Long flags) {
  return onFiles(*this, Entry::checkin, "checking in", count, names, [&](EntryPoints& provider) {
    return provider.commentedFiles(Entry::checkin, providerContext, count, names, comment, flags,
                                   commandOptions[scc::SCC_COMMAND_CHECKIN]);
  });
}

// Takes no comment, so it goes through the same files() form as getFiles and history.
scc::Long SccInterface::uncheckout(scc::Long count, char** names, scc::Long flags) {
  return onFiles(*this, Entry::uncheckout, "Undo checkout", count, names,
                 [&](EntryPoints& provider) {
                   return provider.files(Entry::uncheckout, providerContext, count, names, flags,
                                         commandOptions[scc::SCC_COMMAND_UNCHECKOUT]);
                 });
}

// Hands over a pointer to flags instead of one value for the whole call, which is why it has a
// provider call of its own.
scc::Long SccInterface::add(scc::Long count, char** names, const char* comment,
                            scc::Long* fileFlags) {
  return onFiles(*this, Entry::add, "Add", count, names, [&](EntryPoints& provider) {
    return provider.add(providerContext, count, names, comment, fileFlags,
                        commandOptions[scc::SCC_COMMAND_ADD]);
  });
}

scc::Long SccInterface::remove(scc::Long count, char** names, const char* comment,
                               scc::Long flags) {
  return onFiles(*this, Entry::remove, "Removing", count, names, [&](EntryPoints& provider) {
    return provider.commentedFiles(Entry::remove, providerContext, count, names, comment, flags,
                                   commandOptions[scc::SCC_COMMAND_REMOVE]);
  });
}

scc::Long SccInterface::history(scc::Long count, char** names, scc::Long flags) {
  return onFiles(*this, Entry::history, "History", count, names, [&](EntryPoints& provider) {
    return provider.files(Entry::history, providerContext, count, names, flags,
                          commandOptions[scc::SCC_COMMAND_HISTORY]);
  });
}

// Neither flags nor command options go along, only the context and the names.
scc::Long SccInterface::runScc(scc::Long count, char** names) {
  return onFiles(
      *this, Entry::runScc, "Launching native UI", count, names,
      [&](EntryPoints& provider) { return provider.runScc(providerContext, count, names); });
}

// Takes a single name, so it bypasses onFiles and traces that name itself, from kLevelArguments
// upwards, between the markers.
scc::Long SccInterface::diff(const char* name, scc::Long flags) {
  auto detail = [&]() {
    if (traceLevel >= kLevelArguments) {
      trace(formatText("%s%s", "Comparing file of ", shown(name)).c_str());
    }
  };
  return between(*this, Entry::diff, "Comparing", detail, [&](EntryPoints& provider) {
    return provider.diff(providerContext, name, flags, commandOptions[scc::SCC_COMMAND_DIFF]);
  });
}

// Traces its one name as diff does, but sends no flags or options.
scc::Long SccInterface::properties(const char* name) {
  auto detail = [&]() {
    if (traceLevel >= kLevelArguments) {
      trace(formatText("%s%s", "Getting property of ", shown(name)).c_str());
    }
  };
  return between(*this, Entry::properties, "Properties", detail,
                 [&](EntryPoints& provider) { return provider.properties(providerContext, name); });
}

// Repeats the steps of between by hand, because the statuses can be traced only after the provider
// has run and still belong before the closing marker.
scc::Long SccInterface::queryInfo(scc::Long count, char** names, scc::Long* statuses) {
  if (refusesCall("Query Info")) return scc::SCC_E_NONSPECIFICERROR;
  EntryPoints& provider = entryPoints();
  traceAtLevel("-->Query Info", kLevelCalls);
  scc::Long result = provider.has(Entry::queryInfo)
                         ? provider.queryInfo(providerContext, count, names, statuses)
                         : scc::SCC_E_NONSPECIFICERROR;
  // Runs even when the entry point is missing or the call failed, so statuses must hold count
  // readable values on entry. Entries of names may be null and then print as (null).
  if (traceLevel >= kLevelFiles) {
    std::string line = "Status:";
    for (scc::Long i = 0; i < count; ++i) {
      // Going through 32 bits keeps a negative status at eight digits where long is wider: -1
      // prints as 0xffffffff, not 0xffffffffffffffff.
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
    if (traceLevel >= kLevelSteps) {
      trace(formatText("Getting command option: %ld", static_cast<long>(command)).c_str());
    }
  };
  return between(
      *this, Entry::getCommandOptions, "Get command option", detail, [&](EntryPoints& provider) {
        // The provider receives the slot's address, so what it stores there is what the later
        // operation for this command passes on.
        return provider.getCommandOptions(providerContext, command, &commandOptions[command]);
      });
}

// Asks through the same entry point as getCommandOptions but with null in place of a slot address,
// so the stored options stay as they are. No slot is indexed, which is why command is passed on
// without a range test.
scc::Long SccInterface::checkCommandOptions(scc::Long command) {
  auto detail = [&]() {
    if (traceLevel >= kLevelSteps) {
      trace(formatText("Checking command option: %ld", static_cast<long>(command)).c_str());
    }
  };
  return between(*this, Entry::getCommandOptions, "Check command option", detail,
                 [&](EntryPoints& provider) {
                   return provider.getCommandOptions(providerContext, command, nullptr);
                 });
}
