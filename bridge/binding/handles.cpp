#include "bridge/binding/handles.h"

#include <cstdint>
#include <unordered_set>

namespace {

// Records are never freed, so the set only grows.  Calls that issue and look
// up handles never overlap, so it needs no lock.
std::unordered_set<SccInterface*>& issued() {
  static std::unordered_set<SccInterface*> records;
  return records;
}

}  // namespace

jlong issueHandle(SccInterface* record) {
  try {
    issued().insert(record);
  } catch (...) {
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<std::intptr_t>(record));
}

SccInterface* recordFor(jlong handle) {
  // Where addresses are 32 bits wide only the low 32 bits of the handle count.
  auto* record = reinterpret_cast<SccInterface*>(static_cast<std::intptr_t>(handle));
  return issued().count(record) != 0 ? record : nullptr;
}
