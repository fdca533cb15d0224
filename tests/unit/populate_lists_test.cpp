// SPDX-License-Identifier: Apache-2.0
// The populate lists of a record: what the callback stores, how the lists
// grow, and what a new pass discards.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "bridge/provider/scc_interface.h"
#include "tests/unit/allocation_count.h"
#include "tests/unit/scratch_folder.h"

namespace {

// A record with no provider behind it: the registry it reads is an empty
// folder, so the key names nothing and no library is loaded.
class PopulateListsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  static std::string nameOf(const char* prefix, int i) { return prefix + std::to_string(i); }

  // Reports `count` names through the callback, numbered from `first`.
  static void report(SccInterface& record, scc::Bool keep, int count, int first = 1) {
    const char* prefix = keep != 0 ? "keep-" : "remove-";
    for (int i = first; i < first + count; ++i) {
      std::string name = nameOf(prefix, i);
      ASSERT_EQ(1, SccInterface::populateListCallback(&record, keep, 0, name.c_str()));
    }
  }

  static std::vector<std::string> listed(const std::vector<std::string>* list) {
    return list != nullptr ? *list : std::vector<std::string>{};
  }

  static std::vector<std::string> numbered(const char* prefix, int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back(nameOf(prefix, i));
    return names;
  }

  // Starts a pass the way populateList does, with the capacities kept.
  static void newPass(SccInterface& record) {
    record.freePopulateLists();
    record.resetPopulateLists(false);
  }

  ScratchFolder folder_{{"REVBRIDGE_REGISTRY"}};
};

TEST_F(PopulateListsTest, ConstructionLeavesBothListsEmpty) {
  SccInterface record("Software\\Test\\Nothing");
  ASSERT_FALSE(record.connected());
  EXPECT_NE(nullptr, record.getList(1));
  EXPECT_NE(nullptr, record.getList(0));
  EXPECT_EQ(0, record.getListNumber(1));
  EXPECT_EQ(0, record.getListNumber(0));
}

TEST_F(PopulateListsTest, ListsKeepEveryNameInOrderAsTheyGrow) {
  SccInterface record("Software\\Test\\Nothing");
  int stored = 0;
  for (int names : {1, 100, 101, 1000, 1001, 2600, 2601, 20000}) {
    report(record, 1, names - stored, stored + 1);
    stored = names;
    EXPECT_EQ(names, record.getListNumber(1));
    EXPECT_EQ(numbered("keep-", names), listed(record.getList(1)));
  }
  EXPECT_EQ(0, record.getListNumber(0));
}

TEST_F(PopulateListsTest, RemoveListGrowsOnItsOwn) {
  SccInterface record("Software\\Test\\Nothing");
  report(record, 0, 401);
  report(record, 1, 7);
  EXPECT_EQ(401, record.getListNumber(0));
  EXPECT_EQ(7, record.getListNumber(1));
  EXPECT_EQ(numbered("remove-", 401), listed(record.getList(0)));
  EXPECT_EQ(numbered("keep-", 7), listed(record.getList(1)));
}

TEST_F(PopulateListsTest, GrowthReallocatesLogarithmicallyOften) {
  // Doubling: a million names need a few dozen allocations, not a thousand
  // (names this short are held in the strings themselves).
  struct Case {
    int names;
    std::int64_t mostAllocations;
  };
  const Case cases[] = {{100, 0}, {101, 1}, {1000, 4}, {100000, 10}, {1000000, 14}};
  for (const Case& c : cases) {
    for (scc::Bool keep : {1, 0}) {
      SccInterface record("Software\\Test\\Nothing");
      CountedAllocations allocations;
      for (int i = 0; i < c.names; ++i) {
        ASSERT_EQ(1, SccInterface::populateListCallback(&record, keep, 0, "n"));
      }
      EXPECT_LE(allocations.count(), c.mostAllocations) << c.names << " names, keep " << keep;
      EXPECT_EQ(c.names, record.getListNumber(keep));
    }
  }
}

TEST_F(PopulateListsTest, NewPassDiscardsTheNamesAndKeepsTheRoom) {
  SccInterface record("Software\\Test\\Nothing");
  report(record, 1, 1601);
  report(record, 0, 201);

  // The record has no provider: the pass calls nothing, but still empties
  // both lists.
  EXPECT_EQ(-15, record.populateList(0, 0, nullptr, nullptr, 0));
  EXPECT_EQ(0, record.getListNumber(1));
  EXPECT_EQ(0, record.getListNumber(0));
  ASSERT_NE(nullptr, record.getList(1));
  ASSERT_NE(nullptr, record.getList(0));

  // The next pass of as many names needs no more room.
  {
    CountedAllocations allocations;
    report(record, 1, 1601);
    report(record, 0, 201);
    EXPECT_EQ(0, allocations.count());
  }
  EXPECT_EQ(numbered("keep-", 1601), listed(record.getList(1)));
  EXPECT_EQ(numbered("remove-", 201), listed(record.getList(0)));
}

TEST_F(PopulateListsTest, ResetWithCapacitiesAndNewRecordStartEmpty) {
  SccInterface grown("Software\\Test\\Nothing");
  report(grown, 1, 801);
  report(grown, 0, 101);
  grown.freePopulateLists();
  grown.resetPopulateLists(true);
  EXPECT_EQ(0, grown.getListNumber(1));
  EXPECT_EQ(0, grown.getListNumber(0));
  report(grown, 1, 101);
  EXPECT_EQ(numbered("keep-", 101), listed(grown.getList(1)));

  SccInterface fresh("Software\\Test\\Nothing");
  EXPECT_EQ(0, fresh.getListNumber(1));
  EXPECT_EQ(0, fresh.getListNumber(0));
}

TEST_F(PopulateListsTest, CallbackStoresCopiesInTheListOfItsFlag) {
  SccInterface record("Software\\Test\\Nothing");
  struct Call {
    scc::Bool keep;
    scc::Long status;
    const char* name;
  };
  // Any nonzero flag keeps; the status plays no part.
  const Call calls[] = {{1, 0, "a"}, {0, 0x1234, "b"}, {-1, -1, "c"}, {2, 0, "d"},
                        {0, 7, "e"}, {1, 0, ""},       {0, 0, "f g"}};
  for (const Call& call : calls) {
    std::string name = call.name;
    EXPECT_EQ(1, SccInterface::populateListCallback(&record, call.keep, call.status, name.c_str()));
    // The list holds its own copy, not the provider's buffer.
    name.assign(name.size(), 'X');
  }
  EXPECT_EQ((std::vector<std::string>{"a", "c", "d", ""}), listed(record.getList(1)));
  EXPECT_EQ((std::vector<std::string>{"b", "e", "f g"}), listed(record.getList(0)));
}

TEST_F(PopulateListsTest, NullNameRecordsNothingAndLetsTheProviderGoOn) {
  SccInterface record("Software\\Test\\Nothing");
  report(record, 1, 100);
  {
    // A full list does not grow for a name that is not stored.
    CountedAllocations allocations;
    for (scc::Bool keep : {1, 0}) {
      EXPECT_EQ(1, SccInterface::populateListCallback(&record, keep, 0, nullptr));
    }
    EXPECT_EQ(0, allocations.count());
  }
  EXPECT_EQ(100, record.getListNumber(1));
  EXPECT_EQ(0, record.getListNumber(0));
  report(record, 0, 1);
  EXPECT_EQ(std::vector<std::string>{"remove-1"}, listed(record.getList(0)));
  newPass(record);
  EXPECT_EQ(0, record.getListNumber(1));
  EXPECT_EQ(0, record.getListNumber(0));
}

TEST_F(PopulateListsTest, NonzeroSelectorReadsTheKeepList) {
  SccInterface record("Software\\Test\\Nothing");
  report(record, 1, 3);
  report(record, 0, 2);
  for (std::int32_t which : {1, -1, 2, 0x7fffffff, static_cast<std::int32_t>(0x80000000)}) {
    EXPECT_EQ(3, record.getListNumber(which)) << which;
    EXPECT_EQ(record.getList(1), record.getList(which)) << which;
  }
  EXPECT_EQ(2, record.getListNumber(0));
  EXPECT_NE(record.getList(1), record.getList(0));
  EXPECT_EQ(numbered("remove-", 2), listed(record.getList(0)));
}

TEST_F(PopulateListsTest, ReleasedListsReadAsNoArrayAndTakeNoNames) {
  SccInterface record("Software\\Test\\Nothing");
  report(record, 1, 5);
  record.freePopulateLists();
  EXPECT_EQ(nullptr, record.getList(1));
  EXPECT_EQ(nullptr, record.getList(0));
  EXPECT_EQ(1, SccInterface::populateListCallback(&record, 1, 0, "late"));
  record.resetPopulateLists(false);
  EXPECT_NE(nullptr, record.getList(1));
  EXPECT_EQ(0, record.getListNumber(1));
}

}  // namespace
