// SPDX-License-Identifier: Apache-2.0
#include "tests/unit/allocation_count.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

thread_local std::int64_t allocations = 0;
thread_local std::int64_t liveBytes = 0;
thread_local int counting = 0;

// Every block carries its size and whether it was counted in front of what
// new hands out, so that freeing a counted block takes its bytes off again;
// the header keeps the alignment malloc gives.
struct alignas(std::max_align_t) Header {
  std::size_t size;
  bool counted;
};

void* allocateOrNull(std::size_t size) noexcept {
  auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (header == nullptr) return nullptr;
  header->size = size;
  header->counted = counting > 0;
  if (header->counted) {
    ++allocations;
    liveBytes += static_cast<std::int64_t>(size);
  }
  return header + 1;
}

void* allocate(std::size_t size) {
  void* memory = allocateOrNull(size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void release(void* memory) noexcept {
  if (memory == nullptr) return;
  Header* header = static_cast<Header*>(memory) - 1;
  // A block counted on another thread is taken off this thread's bytes:
  // the tests that read bytes() allocate and free on one thread.
  if (header->counted) liveBytes -= static_cast<std::int64_t>(header->size);
  std::free(header);
}

}  // namespace

CountedAllocations::CountedAllocations() : start_(allocations), startBytes_(liveBytes) {
  ++counting;
}
CountedAllocations::~CountedAllocations() { --counting; }
std::int64_t CountedAllocations::count() const { return allocations - start_; }
std::int64_t CountedAllocations::bytes() const { return liveBytes - startBytes_; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
// The nothrow forms too, so that every form of new and delete here pairs
// with the others.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }
