// SPDX-License-Identifier: Apache-2.0
#include "tests/unit/allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

thread_local std::int64_t allocations = 0;
thread_local int counting = 0;

void* allocate(std::size_t size) {
  if (counting > 0) ++allocations;
  void* memory = std::malloc(size != 0 ? size : 1);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

}  // namespace

CountedAllocations::CountedAllocations() : start_(allocations) { ++counting; }
CountedAllocations::~CountedAllocations() { --counting; }
std::int64_t CountedAllocations::count() const { return allocations - start_; }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
// The nothrow forms too, so that every form of new and delete here pairs
// malloc with free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (counting > 0) ++allocations;
  return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
