// SPDX-License-Identifier: Apache-2.0
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "bridge/provider/scc_interface.h"
#include "bridge/provider/text.h"
#include "bridge/provider/trace.h"

namespace {

constexpr std::int32_t kInitialListSlots = 100;

char** newSlots(std::int32_t capacity) {
  return static_cast<char**>(std::malloc(static_cast<std::size_t>(capacity) * sizeof(char*)));
}

}  // namespace

void releaseNames(char** list, std::int32_t count) {
  if (list == nullptr) return;
  for (std::int32_t i = 0; i < count && list[i] != nullptr; ++i) std::free(list[i]);
  std::free(list);
}

scc::Long SccInterface::populateList(scc::Long command, scc::Long count, char** fileNames,
                                     scc::Long* statuses, scc::Long options) {
  if (refusesCall("Get populate list")) return scc::SCC_E_NONSPECIFICERROR;
  traceAtLevel("-->Get populate list", kLevelCalls);
  if (traceLevel >= kLevelFiles) traceFileList(fileNames, count);
  EntryPoints& provider = entryPoints();
  // Both lists are emptied before the entry point is tested, so they are
  // empty afterwards even when it is missing.
  freePopulateLists();
  resetPopulateLists(false);
  scc::Long result = scc::SCC_E_NONSPECIFICERROR;
  if (provider.has(scc::Entry::populateList)) {
    wire::PopulateList m;
    m.context = providerContext;
    m.command = command;
    m.count = count;
    m.names.value = fileNames;
    m.callbackProc = populateListCallback;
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
  releaseNames(keepList, keepCount);
  releaseNames(removeList, removeCount);
  keepList = removeList = nullptr;
  traceAtLevel("<--Free populate list", kLevelFiles);
}

void SccInterface::resetPopulateLists(bool resetCapacities) {
  keepCount = 0;
  removeCount = 0;
  if (resetCapacities) {
    keepCapacity = kInitialListSlots;
    removeCapacity = kInitialListSlots;
  }
  keepList = newSlots(keepCapacity);
  removeList = newSlots(removeCapacity);
}

scc::Bool PLATFORM_CDECL SccInterface::populateListCallback(void* callerData, scc::Bool keep,
                                                            scc::Long /*status*/,
                                                            const char* fileName) {
  auto* record = static_cast<SccInterface*>(callerData);
  // A null name has nothing to record; the provider goes on.
  if (record == nullptr || fileName == nullptr) return 1;
  std::int32_t* count = keep != 0 ? &record->keepCount : &record->removeCount;
  std::int32_t* capacity = keep != 0 ? &record->keepCapacity : &record->removeCapacity;
  char*** list = keep != 0 ? &record->keepList : &record->removeList;
  if (*count >= *capacity) record->growList(capacity, list, *count);
  if (*list == nullptr || *count >= *capacity) return 1;
  std::size_t size = std::strlen(fileName) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy == nullptr) return 1;
  std::memcpy(copy, fileName, size);
  (*list)[(*count)++] = copy;
  return 1;
}

void SccInterface::growList(std::int32_t* capacity, char*** list, std::int32_t count) {
  // Doubling keeps a pass of many names linear in their number.
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  if (*capacity == kLargest) return;
  std::int32_t grown = *capacity < 1              ? kInitialListSlots
                       : *capacity > kLargest / 2 ? kLargest
                                                  : *capacity * 2;
  char** slots = newSlots(grown);
  if (slots == nullptr) return;
  if (*list != nullptr) {
    std::memcpy(slots, *list, static_cast<std::size_t>(count) * sizeof(char*));
    std::free(*list);
  }
  *list = slots;
  *capacity = grown;
  ++listGrowths;
}

std::int32_t SccInterface::getListNumber(std::int32_t which) {
  std::int32_t count = which != 0 ? keepCount : removeCount;
  if (traceLevel >= kLevelFiles) {
    trace(formatText("getListNumber(%ld)=%ld", static_cast<long>(which), static_cast<long>(count))
              .c_str());
  }
  return count;
}

char** SccInterface::getList(std::int32_t which) {
  char** list = which != 0 ? keepList : removeList;
  std::int32_t count = which != 0 ? keepCount : removeCount;
  if (traceLevel >= kLevelFiles) {
    trace("-->getList");
    trace(formatText("getList(%ld) size=%ld", static_cast<long>(which), static_cast<long>(count))
              .c_str());
    if (list != nullptr) {
      for (std::int32_t i = 0; i < count; ++i) {
        trace(formatText("  %ld: %s", static_cast<long>(i) + 1, list[i]).c_str());
      }
    }
    trace("<--getList");
  }
  return list;
}
