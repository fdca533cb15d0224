// SPDX-License-Identifier: Apache-2.0
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "bridge/provider/scc_interface.h"
#include "bridge/provider/text.h"
#include "bridge/provider/trace.h"

namespace {

// The room each list has at first, and again after a reset of capacities.
constexpr std::size_t kInitialListSlots = 100;

// Gives up the room of a list and takes the first room again; a list
// without room grows on the first name.
void startAfresh(std::vector<std::string>& list) {
  std::vector<std::string>().swap(list);
  try {
    list.reserve(kInitialListSlots);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

scc::Long SccInterface::populateList(scc::Long command, scc::Long count, char** fileNames,
                                     scc::Long* statuses, scc::Long options) {
  if (refusesCall("Get populate list")) return scc::SCC_E_NONSPECIFICERROR;
  traceAtLevel("-->Get populate list", kLevelCalls);
  if (traceLevel_ >= kLevelFiles) traceFileList(fileNames, count);
  EntryPoints& provider = entryPoints();
  // Both lists are emptied before the entry point is tested, so they are
  // empty afterwards even when it is missing.
  freePopulateLists();
  resetPopulateLists(false);
  scc::Long result = scc::SCC_E_NONSPECIFICERROR;
  if (provider.has(scc::Entry::populateList)) {
    wire::PopulateList m;
    m.context = live().providerContext;
    m.command = command;
    m.count = count;
    m.names.value = fileNames;
    m.callbackProc = populateListCallback;
    // It answers wire::kFixedPopulateAnswer whatever it is given, and calls
    // nothing: a provider host may answer it itself.
    m.callbackFixed = true;
    m.callerPointer = this;
    m.statuses.value = statuses;
    m.flags = options;
    result = provider.populateList(m);
  }
  traceAtLevel("<--Get populate list", kLevelCalls);
  return result;
}

void SccInterface::freePopulateLists() {
  traceAtLevel("-->Free populate list", kLevelFiles);
  // The names go; the room stays for the next pass.
  keepList_.clear();
  removeList_.clear();
  listsReleased_ = true;
  traceAtLevel("<--Free populate list", kLevelFiles);
}

void SccInterface::resetPopulateLists(bool resetCapacities) {
  keepList_.clear();
  removeList_.clear();
  if (resetCapacities) {
    startAfresh(keepList_);
    startAfresh(removeList_);
  }
  listsReleased_ = false;
}

scc::Bool PLATFORM_CDECL SccInterface::populateListCallback(void* callerData, scc::Bool keep,
                                                            scc::Long /*status*/,
                                                            const char* fileName) {
  auto* record = static_cast<SccInterface*>(callerData);
  // A null name has nothing to record; the provider goes on.
  if (record == nullptr || fileName == nullptr || record->listsReleased_) {
    return wire::kFixedPopulateAnswer;
  }
  std::vector<std::string>& list = record->listOf(keep);
  // A list grows by doubling, so a pass of many names is linear in their
  // number; a name there is no memory for is left out, and the provider
  // goes on (no exception crosses into it).
  if (list.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return wire::kFixedPopulateAnswer;
  }
  try {
    list.emplace_back(fileName);
  } catch (const std::bad_alloc&) {
  }
  return wire::kFixedPopulateAnswer;
}

std::int32_t SccInterface::getListNumber(std::int32_t which) {
  auto count = static_cast<std::int32_t>(listOf(which).size());
  if (traceLevel_ >= kLevelFiles) {
    trace(formatText("getListNumber(%ld)=%ld", static_cast<long>(which), static_cast<long>(count))
              .c_str());
  }
  return count;
}

const std::vector<std::string>* SccInterface::getList(std::int32_t which) {
  const std::vector<std::string>& list = listOf(which);
  auto count = static_cast<std::int32_t>(list.size());
  if (traceLevel_ >= kLevelFiles) {
    trace("-->getList");
    trace(formatText("getList(%ld) size=%ld", static_cast<long>(which), static_cast<long>(count))
              .c_str());
    if (!listsReleased_) {
      for (std::int32_t i = 0; i < count; ++i) {
        trace(formatText("  %ld: %s", static_cast<long>(i) + 1,
                         list[static_cast<std::size_t>(i)].c_str())
                  .c_str());
      }
    }
    trace("<--getList");
  }
  return listsReleased_ ? nullptr : &list;
}
