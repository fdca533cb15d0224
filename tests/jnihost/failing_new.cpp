// SPDX-License-Identifier: Apache-2.0
// The process's operator new, replaced so that the JNI host can make the
// natives' Nth allocation fail (Jvm::failAllocation) as a full heap would:
// it throws std::bad_alloc, or gives null for the nothrow forms.  What the
// host allocates for itself inside a JNI function never fails.
#include <cstdlib>
#include <new>

#include "tests/windows/jni_host.h"

namespace {

void* allocate(std::size_t size) {
  if (host::nativeAllocating() && host::nativeAllocationFails()) throw std::bad_alloc();
  void* block = std::malloc(size > 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* allocateOrNull(std::size_t size) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrNull(size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
