// The populate lists of a record: what the callback stores, how the lists
// grow, and which capacities a new pass starts from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "bridge/provider/scc_interface.h"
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

  static std::vector<std::string> listed(char** list, std::int32_t count) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < count; ++i) names.emplace_back(list[i]);
    return names;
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

TEST_F(PopulateListsTest, ConstructionLeavesBothListsEmptyWithOneHundredSlots) {
  SccInterface record("Software\\Test\\Nothing");
  ASSERT_EQ(nullptr, record.providerLibrary);
  EXPECT_EQ(0, record.keepCount);
  EXPECT_EQ(0, record.removeCount);
  EXPECT_EQ(100, record.keepCapacity);
  EXPECT_EQ(100, record.removeCapacity);
  EXPECT_NE(nullptr, record.keepList);
  EXPECT_NE(nullptr, record.removeList);
  EXPECT_EQ(0, record.getListNumber(1));
  EXPECT_EQ(0, record.getListNumber(0));
}

TEST_F(PopulateListsTest, KeepListGrowsAtEachFullCapacity) {
  struct Step {
    int names;
    std::int32_t capacity;
  };
  // After storing `names` keep names the list has `capacity` slots.
  const Step steps[] = {{1, 100},     {100, 100},   {101, 200},   {200, 200},   {201, 400},
                        {400, 400},   {401, 800},   {800, 800},   {801, 1600},  {1600, 1600},
                        {1601, 2600}, {2600, 2600}, {2601, 3600}, {3600, 3600}, {3601, 4600}};
  SccInterface record("Software\\Test\\Nothing");
  int stored = 0;
  for (const Step& step : steps) {
    report(record, 1, step.names - stored, stored + 1);
    stored = step.names;
    EXPECT_EQ(step.names, record.keepCount);
    EXPECT_EQ(step.capacity, record.keepCapacity) << "after " << step.names << " names";
    EXPECT_EQ(100, record.removeCapacity) << "after " << step.names << " names";
  }
  // Growing copies the stored pointers: every name is still there, in order.
  EXPECT_EQ(numbered("keep-", stored), listed(record.keepList, record.keepCount));
  EXPECT_EQ(0, record.removeCount);
}

TEST_F(PopulateListsTest, RemoveListGrowsOnItsOwn) {
  SccInterface record("Software\\Test\\Nothing");
  report(record, 0, 401);
  report(record, 1, 7);
  EXPECT_EQ(401, record.removeCount);
  EXPECT_EQ(800, record.removeCapacity);
  EXPECT_EQ(7, record.keepCount);
  EXPECT_EQ(100, record.keepCapacity);
  EXPECT_EQ(numbered("remove-", 401), listed(record.removeList, record.removeCount));
  EXPECT_EQ(numbered("keep-", 7), listed(record.keepList, record.keepCount));
}

TEST_F(PopulateListsTest, GrowthDoublesUpToOneThousandThenAddsOneThousand) {
  struct Case {
    std::int32_t from;
    std::int32_t to;
  };
  const Case cases[] = {{1, 2},       {7, 14},      {500, 1000},  {999, 1998},
                        {1000, 2000}, {1001, 2001}, {1600, 2600}, {2000, 3000}};
  for (const Case& c : cases) {
    SccInterface record("Software\\Test\\Nothing");
    for (scc::Bool keep : {1, 0}) {
      std::int32_t& capacity = keep != 0 ? record.keepCapacity : record.removeCapacity;
      std::int32_t& count = keep != 0 ? record.keepCount : record.removeCount;
      newPass(record);
      capacity = c.from;
      newPass(record);
      report(record, keep, c.from);
      EXPECT_EQ(c.from, capacity) << "keep " << keep << " from " << c.from;
      report(record, keep, 1, c.from + 1);
      EXPECT_EQ(c.to, capacity) << "keep " << keep << " from " << c.from;
      EXPECT_EQ(c.from + 1, count);
      char** list = keep != 0 ? record.keepList : record.removeList;
      EXPECT_EQ(numbered(keep != 0 ? "keep-" : "remove-", c.from + 1), listed(list, count));
    }
  }
}

TEST_F(PopulateListsTest, NextPassStartsWithTheGrownCapacities) {
  SccInterface record("Software\\Test\\Nothing");
  report(record, 1, 1601);
  report(record, 0, 201);
  ASSERT_EQ(2600, record.keepCapacity);
  ASSERT_EQ(400, record.removeCapacity);

  // The record has no provider: the pass calls nothing, but still empties
  // both lists, and keeps their capacities.
  EXPECT_EQ(-15, record.populateList(0, 0, nullptr, nullptr, 0));
  EXPECT_EQ(0, record.keepCount);
  EXPECT_EQ(0, record.removeCount);
  EXPECT_EQ(2600, record.keepCapacity);
  EXPECT_EQ(400, record.removeCapacity);
  ASSERT_NE(nullptr, record.keepList);
  ASSERT_NE(nullptr, record.removeList);

  // The next pass fills 2600 and 400 names without growing.
  report(record, 1, 2600);
  report(record, 0, 400);
  EXPECT_EQ(2600, record.keepCapacity);
  EXPECT_EQ(400, record.removeCapacity);
  EXPECT_EQ(numbered("keep-", 2600), listed(record.keepList, record.keepCount));
  EXPECT_EQ(numbered("remove-", 400), listed(record.removeList, record.removeCount));

  // And grows on from there.
  report(record, 1, 1, 2601);
  EXPECT_EQ(3600, record.keepCapacity);
}

TEST_F(PopulateListsTest, ConstructionAndResetWithCapacitiesStartAtOneHundred) {
  {
    SccInterface grown("Software\\Test\\Nothing");
    report(grown, 1, 801);
    report(grown, 0, 101);
    ASSERT_EQ(1600, grown.keepCapacity);
    ASSERT_EQ(200, grown.removeCapacity);

    grown.freePopulateLists();
    grown.resetPopulateLists(true);
    EXPECT_EQ(100, grown.keepCapacity);
    EXPECT_EQ(100, grown.removeCapacity);
    EXPECT_EQ(0, grown.keepCount);
    EXPECT_EQ(0, grown.removeCount);
    report(grown, 1, 101);
    EXPECT_EQ(200, grown.keepCapacity);
  }
  SccInterface fresh("Software\\Test\\Nothing");
  EXPECT_EQ(100, fresh.keepCapacity);
  EXPECT_EQ(100, fresh.removeCapacity);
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
  EXPECT_EQ((std::vector<std::string>{"a", "c", "d", ""}),
            listed(record.keepList, record.keepCount));
  EXPECT_EQ((std::vector<std::string>{"b", "e", "f g"}),
            listed(record.removeList, record.removeCount));
}

TEST_F(PopulateListsTest, NullNameRecordsNothingAndLetsTheProviderGoOn) {
  SccInterface record("Software\\Test\\Nothing");
  report(record, 1, 100);
  for (scc::Bool keep : {1, 0}) {
    EXPECT_EQ(1, SccInterface::populateListCallback(&record, keep, 0, nullptr));
  }
  // A full list does not grow for a name that is not stored.
  EXPECT_EQ(100, record.keepCount);
  EXPECT_EQ(100, record.keepCapacity);
  EXPECT_EQ(0, record.removeCount);
  report(record, 0, 1);
  EXPECT_EQ(std::vector<std::string>{"remove-1"}, listed(record.removeList, record.removeCount));
  // Releasing the lists meets no null slot.
  newPass(record);
  EXPECT_EQ(0, record.keepCount);
  EXPECT_EQ(0, record.removeCount);
}

TEST_F(PopulateListsTest, NonzeroSelectorReadsTheKeepList) {
  SccInterface record("Software\\Test\\Nothing");
  report(record, 1, 3);
  report(record, 0, 2);
  for (std::int32_t which : {1, -1, 2, 0x7fffffff, static_cast<std::int32_t>(0x80000000)}) {
    EXPECT_EQ(3, record.getListNumber(which)) << which;
    EXPECT_EQ(record.keepList, record.getList(which)) << which;
  }
  EXPECT_EQ(2, record.getListNumber(0));
  EXPECT_EQ(record.removeList, record.getList(0));
  EXPECT_EQ(numbered("remove-", 2), listed(record.getList(0), record.getListNumber(0)));
}

TEST_F(PopulateListsTest, ReleasedListsReadAsNoArray) {
  SccInterface record("Software\\Test\\Nothing");
  report(record, 1, 5);
  record.freePopulateLists();
  EXPECT_EQ(nullptr, record.getList(1));
  EXPECT_EQ(nullptr, record.getList(0));
  record.resetPopulateLists(false);
  EXPECT_NE(nullptr, record.getList(1));
  EXPECT_EQ(0, record.getListNumber(1));
}

}  // namespace
