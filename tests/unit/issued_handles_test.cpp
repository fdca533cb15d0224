// SPDX-License-Identifier: Apache-2.0
// The set of issued handles: every issued record is found, nothing else is,
// and lookups from several threads stay right while handles are issued and
// the table grows.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "bridge/binding/handles.h"
#include "tests/unit/allocation_count.h"

namespace {

// Stand-ins for records: the set only compares addresses, it never reads a
// record.
constexpr std::size_t kStride = 16;

SccInterface* fakeRecord(std::vector<unsigned char>& block, std::size_t i) {
  return reinterpret_cast<SccInterface*>(block.data() + i * kStride);
}

TEST(IssuedHandles, EveryIssuedHandleIsFoundAndNothingElse) {
  constexpr std::size_t kCount = 5000;
  static std::vector<unsigned char> block((kCount + 1) * kStride);
  for (std::size_t i = 0; i < kCount; i += 2) {
    jlong handle = issueHandle(fakeRecord(block, i));
    ASSERT_NE(0, handle);
    EXPECT_EQ(fakeRecord(block, i), recordFor(handle));
  }
  // Issuing a record again changes nothing.
  EXPECT_NE(0, issueHandle(fakeRecord(block, 0)));
  for (std::size_t i = 0; i < kCount; ++i) {
    auto handle = static_cast<jlong>(reinterpret_cast<std::intptr_t>(fakeRecord(block, i)));
    EXPECT_EQ(i % 2 == 0 ? fakeRecord(block, i) : nullptr, recordFor(handle)) << i;
    EXPECT_EQ(nullptr, recordFor(handle + 1)) << i;
  }
  EXPECT_EQ(nullptr, recordFor(0));
}

TEST(IssuedHandles, LookupsWhileHandlesAreIssued) {
  constexpr std::size_t kCount = 20000;
  static std::vector<unsigned char> block((kCount + 1) * kStride);
  std::atomic<std::size_t> issued{0};
  std::thread issuer([&] {
    for (std::size_t i = 0; i < kCount; ++i) {
      ASSERT_NE(0, issueHandle(fakeRecord(block, i)));
      issued.store(i + 1, std::memory_order_release);
    }
  });
  std::atomic<std::size_t> misses{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      SccInterface* never = fakeRecord(block, kCount);
      std::size_t seen = 0;
      while (seen < kCount) {
        seen = issued.load(std::memory_order_acquire);
        for (std::size_t i = seen > 64 ? seen - 64 : 0; i < seen; ++i) {
          SccInterface* record = fakeRecord(block, i);
          if (recordFor(static_cast<jlong>(reinterpret_cast<std::intptr_t>(record))) != record) {
            misses.fetch_add(1);
          }
        }
        if (recordFor(static_cast<jlong>(reinterpret_cast<std::intptr_t>(never))) != nullptr) {
          misses.fetch_add(1);
        }
      }
    });
  }
  issuer.join();
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(0u, misses.load());
}

// A handle stays valid for the life of the process, so the table keeps one
// slot for every record ever issued; it grows by a few words per handle,
// its superseded tables included, and by nothing else.
TEST(IssuedHandles, TheTableGrowsByAFewWordsPerHandle) {
  constexpr std::size_t kCount = 100000;
  static std::vector<unsigned char> block((kCount + 1) * kStride);
  CountedAllocations counted;
  for (std::size_t i = 0; i < kCount; ++i) ASSERT_NE(0, issueHandle(fakeRecord(block, i)));
  // Half full at most, doubling: at most four slots of a pointer each, and
  // as much again for the tables it replaced.
  EXPECT_LE(counted.bytes(), static_cast<std::int64_t>(kCount * 8 * sizeof(void*)));
  // Two allocations per table (64 slots to 2^18: 13 tables), and the lock's.
  EXPECT_LE(counted.count(), 2 * 13 + 2);
}

}  // namespace
