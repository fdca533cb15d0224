// SPDX-License-Identifier: Apache-2.0
// Counts the allocations operator new makes on the calling thread while a
// CountedAllocations lives: what a test asks of code that should not
// allocate, or should allocate seldom.  The unit test program replaces the
// global operator new for this (allocation_count.cpp).
#pragma once

#include <cstdint>

class CountedAllocations {
 public:
  CountedAllocations();
  ~CountedAllocations();
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;

  // The allocations since this was made.
  std::int64_t count() const;
  // The bytes of what new allocated on this thread since this was made and
  // delete has not freed yet.
  std::int64_t bytes() const;

 private:
  std::int64_t start_;
  std::int64_t startBytes_;
};
