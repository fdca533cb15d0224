// SPDX-License-Identifier: Apache-2.0
#include "bridge/binding/handles.h"

#include "platform/mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace {

// The issued records, an open-addressing hash set of record addresses.  A
// slot only ever changes from null to a record, so a reader needs no lock:
// it loads the published table and probes its slots.  Issuing a handle
// (rare: once per _initialize) takes a lock, fills a slot, and when the
// table is half full publishes a copy twice the size.  Records are never
// freed, and neither are superseded tables: a reader may still be probing
// one.  Their sizes double, so all of them together take less room than the
// current one.
struct Table {
  explicit Table(std::size_t size) : mask(size - 1), slots(new std::atomic<SccInterface*>[size]) {
    for (std::size_t i = 0; i < size; ++i) slots[i].store(nullptr, std::memory_order_relaxed);
  }
  std::size_t mask;
  std::size_t used = 0;
  std::atomic<SccInterface*>* slots;  // mask + 1 of them
  // The table this one replaced, kept for readers that may still probe it.
  const Table* superseded = nullptr;
};

constexpr std::size_t kFirstTableSize = 64;

std::size_t firstSlot(const SccInterface* record, std::size_t mask) {
  auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(record));
  bits = (bits >> 4) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(bits >> 32) & mask;
}

bool contains(const Table& table, const SccInterface* record) {
  for (std::size_t i = firstSlot(record, table.mask);; i = (i + 1) & table.mask) {
    SccInterface* present = table.slots[i].load(std::memory_order_acquire);
    if (present == record) return true;
    if (present == nullptr) return false;
  }
}

void place(Table& table, SccInterface* record) {
  std::size_t i = firstSlot(record, table.mask);
  while (table.slots[i].load(std::memory_order_relaxed) != nullptr) i = (i + 1) & table.mask;
  table.slots[i].store(record, std::memory_order_release);
  ++table.used;
}

platform::Mutex& issuing() {
  static auto* lock = new platform::Mutex;
  return *lock;
}

std::atomic<Table*> published{nullptr};

// Under the issuing lock: a table with room for one more record.
Table* tableWithRoom() {
  Table* current = published.load(std::memory_order_relaxed);
  if (current != nullptr && (current->used + 1) * 2 <= current->mask + 1) return current;
  std::size_t size = current != nullptr ? (current->mask + 1) * 2 : kFirstTableSize;
  auto* grown = new Table(size);
  grown->superseded = current;
  if (current != nullptr) {
    for (std::size_t i = 0; i <= current->mask; ++i) {
      if (SccInterface* record = current->slots[i].load(std::memory_order_relaxed)) {
        place(*grown, record);
      }
    }
  }
  published.store(grown, std::memory_order_release);
  return grown;
}

}  // namespace

jlong issueHandle(SccInterface* record) {
  try {
    platform::ScopedLock guard(issuing());
    Table* table = tableWithRoom();
    if (!contains(*table, record)) place(*table, record);
  } catch (...) {
    return 0;
  }
  return static_cast<jlong>(reinterpret_cast<std::intptr_t>(record));
}

SccInterface* recordFor(jlong handle) {
  // Where addresses are 32 bits wide only the low 32 bits of the handle count.
  auto* record = reinterpret_cast<SccInterface*>(static_cast<std::intptr_t>(handle));
  if (record == nullptr) return nullptr;
  const Table* table = published.load(std::memory_order_acquire);
  return table != nullptr && contains(*table, record) ? record : nullptr;
}
