// SPDX-License-Identifier: Apache-2.0
// What a record holds once its provider is uninitialized: only what the
// natives still answer (the provider's name and capabilities, the trace
// settings, the last populate lists, the version through its connection).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/provider/scc_interface.h"
#include "platform/module.h"
#include "tests/unit/allocation_count.h"
#include "tests/unit/scratch_folder.h"
#include "tests/unit/test_providers.h"

namespace {

class EndedRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  static std::unique_ptr<SccInterface> started() {
    platform::Module* library =
        platform::loadModule(testProviderPath("recording_provider").c_str());
    EXPECT_NE(nullptr, library);
    auto record = std::make_unique<SccInterface>(Connection(library));
    EXPECT_EQ(scc::SCC_OK, record->initializeProvider());
    return record;
  }

  // A session's worth of calls, then the end of it.
  static void useAndEnd(SccInterface& record) {
    char a[] = "a.txt";
    char b[] = "b.txt";
    char* names[] = {a, b};
    EXPECT_EQ(scc::SCC_OK, record.openProject("u", "p", "/l", "x"));
    EXPECT_EQ(scc::SCC_OK, record.getCommandOptions(scc::SCC_COMMAND_CHECKOUT));
    EXPECT_EQ(scc::SCC_OK, record.checkout(2, names, "c", 0));
    EXPECT_EQ(scc::SCC_OK, record.closeProject());
    EXPECT_EQ(scc::SCC_OK, record.uninitializeProvider());
  }

  ScratchFolder folder_{{"REVBRIDGE_REGISTRY", "SCCTEST_DIR"}};
};

// A record that ended keeps a few hundred bytes, not the text buffers,
// option blocks and list room of a live connection (several kilobytes).
TEST_F(EndedRecordTest, AnEndedRecordHoldsLittle) {
  constexpr int kRecords = 1000;
  constexpr std::int64_t kMostBytes = 1024;
  std::vector<std::unique_ptr<SccInterface>> records;
  records.reserve(kRecords);
  std::int64_t bytes = 0;
  {
    CountedAllocations counted;
    for (int i = 0; i < kRecords; ++i) {
      records.push_back(started());
      useAndEnd(*records.back());
    }
    bytes = counted.bytes();
  }
  EXPECT_LE(bytes / kRecords, kMostBytes);
  // What the natives still answer is still there.
  for (const auto& record : records) {
    EXPECT_TRUE(record->uninitialized());
    EXPECT_STREQ("Recording Provider", record->providerName());
    EXPECT_EQ(0x00010003, record->providerVersion());
    EXPECT_NE(nullptr, record->getList(1));
  }
}

// A call that overlaps the end (the caller's mistake) finds either the live
// session or the ended record, never memory already freed: the session goes
// when the last call on the record leaves.
TEST_F(EndedRecordTest, CallsOverlappingTheEndNeverReachWhatItFreed) {
  // No provider: the project operations still write the record's identity
  // before they find no entry point, and read it back afterwards.
  SccInterface record("Software\\Test\\Nothing");
  ASSERT_FALSE(record.connected());
  constexpr int kCalls = 20000;
  std::atomic<int> made{0};
  std::atomic<int> wrong{0};
  std::thread caller([&] {
    for (int i = 0; i < kCalls; ++i) {
      SccInterface::Visit visit(record);
      if (record.openProject("u", "p", "/l", "x") != scc::SCC_E_NONSPECIFICERROR) ++wrong;
      char identity[4][scc::kTextSize] = {};
      record.returnProjectPath(identity[0], identity[1], identity[2], identity[3]);
      // The identity just written, or none once the record has ended.
      std::string user = identity[0];
      if (user != "u" && !(user.empty() && record.uninitialized())) ++wrong;
      made.store(i + 1);
    }
  });
  while (made.load() < 100) std::this_thread::yield();
  EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR, record.uninitializeProvider());
  caller.join();
  EXPECT_EQ(0, wrong.load());
  EXPECT_TRUE(record.uninitialized());
  char identity[4][scc::kTextSize] = {{'z'}, {'z'}, {'z'}, {'z'}};
  record.returnProjectPath(identity[0], identity[1], identity[2], identity[3]);
  EXPECT_STREQ("", identity[0]);
  EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR, record.openProject("u", "p", "/l", "x"));
}

}  // namespace
