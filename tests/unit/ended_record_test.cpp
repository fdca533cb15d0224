// SPDX-License-Identifier: Apache-2.0
// What a record holds once its provider is uninitialized: only what the
// natives still answer (the provider's name and capabilities, the trace
// settings, the last populate lists, the version through its connection).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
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
// when the last call on the record leaves.  Here the provider is still in
// SccOpenProject when the record ends, and the open then writes the
// project's identity back into the session.
TEST_F(EndedRecordTest, ACallOverlappingTheEndNeverReachesWhatItFreed) {
  std::unique_ptr<SccInterface> record = started();
  std::FILE* config = std::fopen((folder_.path() + "/config").c_str(), "wb");
  ASSERT_NE(nullptr, config);
  std::fputs("shell.SccOpenProject=sleep 0.5\n", config);
  std::fclose(config);
  std::atomic<bool> inside{false};
  scc::Long opened = -1;
  std::thread caller([&] {
    SccInterface::Visit visit(*record);
    inside = true;
    opened = record->openProject("u", "p", "/l", "x");
    char identity[4][scc::kTextSize] = {};
    record->returnProjectPath(identity[0], identity[1], identity[2], identity[3]);
    // An open the end came before was refused, and the identity is gone.
    EXPECT_STREQ(opened == scc::SCC_OK ? "u" : "", identity[0]);
  });
  while (!inside.load()) std::this_thread::yield();
  // Most often while the provider runs the open (it takes half a second);
  // on a busy machine perhaps before it, when the open is refused.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(scc::SCC_OK, record->uninitializeProvider());
  caller.join();
  EXPECT_TRUE(opened == scc::SCC_OK || opened == scc::SCC_E_NONSPECIFICERROR) << opened;
  // The last call has left: the session is gone, and the record refuses.
  EXPECT_TRUE(record->uninitialized());
  char identity[4][scc::kTextSize] = {{'z'}, {'z'}, {'z'}, {'z'}};
  record->returnProjectPath(identity[0], identity[1], identity[2], identity[3]);
  EXPECT_STREQ("", identity[0]);
  EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR, record->openProject("u", "p", "/l", "x"));
}

}  // namespace
