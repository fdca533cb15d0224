// SPDX-License-Identifier: Apache-2.0
// The one table of entry points against everything made from it: the names
// the in-process form looks up, the dispatch by number that the host makes,
// the messages of the channel, and the recording provider, which exports
// every entry point the bridge calls.
#include <gtest/gtest.h>

#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "core/entry_points.h"
#include "core/wire_messages.h"
#include "platform/module.h"
#include "tests/unit/test_providers.h"

namespace {

// Entry points that say which method was called.
class Called final : public EntryPoints {
 public:
  bool has(scc::Entry) const override { return true; }
#define REVBRIDGE_ENTRY_METHOD(entry, exported, Message, required, capability) \
  scc::Long entry(wire::Message&) override {                                   \
    last = scc::Entry::entry;                                                  \
    return 100 + static_cast<scc::Long>(scc::Entry::entry);                    \
  }
  REVBRIDGE_ENTRY_POINTS(REVBRIDGE_ENTRY_METHOD)
#undef REVBRIDGE_ENTRY_METHOD
  scc::Entry last = scc::Entry::initialize;
};

TEST(EntryTable, EveryRowHasItsOwnExportedNameAndAPlaceInTheEnum) {
  std::set<std::string> names;
  for (int i = 0; i < scc::kEntryCount; ++i) {
    const scc::EntryRow& row = scc::kEntryRows[i];
    EXPECT_EQ(i, static_cast<int>(row.entry)) << row.name;
    EXPECT_EQ(0, std::strncmp(row.name, "Scc", 3)) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_STREQ(row.name, scc::entryName(row.entry));
    // Only an optional entry point is announced by a capability.
    if (row.required) {
      EXPECT_EQ(0u, row.capability) << row.name;
    }
  }
  EXPECT_STREQ("SccCheckout", scc::entryName(scc::Entry::checkout));
  EXPECT_STREQ("", scc::entryName(static_cast<scc::Entry>(scc::kEntryCount)));
}

TEST(EntryTable, ACallByNumberReachesTheMethodOfItsEntryWithItsMessage) {
  Called points;
  for (const scc::EntryRow& row : scc::kEntryRows) {
    auto code = static_cast<std::uint8_t>(row.entry);
    scc::Long result = -1;
    bool known = wire::withCall(code, [&](auto m) { result = callEntry(points, row.entry, m); });
    ASSERT_TRUE(known) << row.name;
    EXPECT_EQ(100 + code, result) << row.name;
    EXPECT_EQ(row.entry, points.last) << row.name;
  }
  // Another entry's message reaches nothing.
  wire::Files files;
  EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR, callEntry(points, scc::Entry::checkout, files));
  EXPECT_FALSE(wire::withCall(scc::kEntryCount, [](auto) {}));
}

TEST(EntryTable, TheRecordingProviderExportsEveryRowAndTheInProcessFormFindsThem) {
  std::string path = testProviderPath("recording_provider");
  platform::Module* library = platform::loadModule(path.c_str());
  ASSERT_NE(nullptr, library) << path;
  InProcessEntryPoints points;
  points.resolve(library);
  for (const scc::EntryRow& row : scc::kEntryRows) EXPECT_TRUE(points.has(row.entry)) << row.name;
  platform::freeModule(library);

  InProcessEntryPoints none;
  none.resolve(nullptr);
  for (const scc::EntryRow& row : scc::kEntryRows) EXPECT_FALSE(none.has(row.entry)) << row.name;
}

}  // namespace
