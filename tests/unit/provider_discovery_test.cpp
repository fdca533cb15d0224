// SPDX-License-Identifier: Apache-2.0
// The core's reading of the registry (the detailed result per view and
// what the bridge takes from it) and its one decision between loading a
// provider here and serving it from a host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/provider_loading.h"
#include "core/provider_registry.h"
#include "tests/unit/scratch_folder.h"

namespace {

using platform::Machine;
using platform::RegistryStatus;

// Ends in a blank line. Both section lines below end in a line break, so value lines can be
// appended to them directly.
const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string kInstalled =
    "[HKEY_LOCAL_MACHINE\\Software\\SourceCodeControlProvider\\InstalledSCCProviders]\r\n";
const std::string kRoot = "[HKEY_LOCAL_MACHINE\\Software\\SourceCodeControlProvider]\r\n";

TEST(Placement, OneDecisionFromTheLibraryTheKeyAndTheEnvironment) {
  // The first four fields are what placeProvider is given, the last three what it must answer.
  struct Case {
    Machine library;
    Machine own;
    bool outOfProcessValue;
    const char* everyProvider;
    bool outOfProcess;
    bool foreign;
    Machine host;
  };
  // A library for another machine is foreign and goes to a host of its own machine, even when the
  // environment says "0". An unknown library counts as a match; when a host is asked for anyway,
  // it is of this process's machine. Of the environment values only "1" asks for a host, so "yes"
  // acts like no value. When the provider is loaded here, the host machine is unknown.
  const Case cases[] = {
      {Machine::x64, Machine::x64, false, nullptr, false, false, Machine::unknown},
      {Machine::unknown, Machine::x64, false, nullptr, false, false, Machine::unknown},
      {Machine::x86, Machine::x64, false, nullptr, true, true, Machine::x86},
      {Machine::x64, Machine::x86, false, "0", true, true, Machine::x64},
      {Machine::other, Machine::x64, false, nullptr, true, true, Machine::other},
      {Machine::x64, Machine::x64, true, nullptr, true, false, Machine::x64},
      {Machine::unknown, Machine::x64, false, "1", true, false, Machine::x64},
      {Machine::x64, Machine::x64, false, "0", false, false, Machine::unknown},
      {Machine::x64, Machine::x64, false, "yes", false, false, Machine::unknown},
      {Machine::x86, Machine::x64, true, "1", true, true, Machine::x86},
  };
  int index = 0;
  for (const Case& c : cases) {
    Placement placement = placeProvider(c.library, c.own, c.outOfProcessValue, c.everyProvider);
    EXPECT_EQ(c.outOfProcess, placement.outOfProcess) << "case " << index;
    EXPECT_EQ(c.foreign, placement.foreign) << "case " << index;
    EXPECT_EQ(c.host, placement.hostMachine) << "case " << index;
    ++index;
  }
}

class Discovery : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }
  // Writes the same file each time and adds the header itself, so the text given must start with a
  // section.
  void registry(const std::string& text) { folder_.write("r.reg", kHeader + text); }
  ScratchFolder folder_{{"REVBRIDGE_REGISTRY"}};
};

TEST_F(Discovery, EveryNameWithItsKeyAndTheDefault) {
  // Backslashes are escaped twice, once for C++ and once for the registry file: four in this
  // source are two in the file and one in the value read.
  registry(kRoot + "\"ProviderRegKey\"=\"Software\\\\B\"\r\n\r\n" + kInstalled +
           "\"First\"=\"Software\\\\A\"\r\n\"Second\"=\"Software\\\\B\"\r\n\"Number\"=dword:1\r\n");
  ProviderDiscovery discovery = discoverProviders();
  EXPECT_FALSE(discovery.otherView);
  EXPECT_EQ(Listing::listed, discovery.own.listing);
  EXPECT_EQ(Listing::absent, discovery.other.listing);
  ASSERT_EQ(3u, discovery.own.registrations.size());
  EXPECT_EQ("First", discovery.own.registrations[0].name);
  EXPECT_EQ("Software\\A", discovery.own.registrations[0].key.text);
  EXPECT_EQ(RegistryStatus::ok, discovery.own.registrations[1].key.status);
  EXPECT_EQ("Software\\B", discovery.own.registrations[1].key.text);
  EXPECT_TRUE(discovery.listed);
  // Number holds a dword and not a key path, yet its name is listed like the others, in file
  // order.
  EXPECT_EQ((std::vector<std::string>{"First", "Second", "Number"}), discovery.names);
  EXPECT_EQ("Software\\B", discovery.defaultKey);
  EXPECT_EQ(platform::RegistryView::own, discovery.defaultView);

  // The bridge's own call must agree with the names of the detailed result.
  std::vector<std::string> names;
  EXPECT_TRUE(installedProviders(&names));
  EXPECT_EQ(discovery.names, names);
}

TEST_F(Discovery, AnUnreadableNameFailsTheBridgesListingAndIsShownInTheDetail) {
  // One character too many: a 260-byte buffer holds 259 and the terminator.
  const std::string longName(260, 'N');
  registry(kInstalled + "\"Before\"=\"Software\\\\A\"\r\n\"" + longName +
           "\"=\"Software\\\\B\"\r\n\"After\"=\"Software\\\\C\"\r\n");
  ProviderDiscovery discovery = discoverProviders();
  EXPECT_EQ(Listing::failed, discovery.own.listing);
  // Unreadable names are recorded by their index among the values, here 1, and reading goes on
  // after them.
  EXPECT_EQ((std::vector<std::uint32_t>{1}), discovery.own.unreadable);
  ASSERT_EQ(2u, discovery.own.registrations.size());
  EXPECT_EQ("Before", discovery.own.registrations[0].name);
  EXPECT_EQ("After", discovery.own.registrations[1].name);
  EXPECT_EQ("Software\\C", discovery.own.registrations[1].key.text);
  EXPECT_FALSE(discovery.listed);
  EXPECT_TRUE(discovery.names.empty());

  std::vector<std::string> names{"left over"};
  EXPECT_FALSE(installedProviders(&names));
  std::string key;
  // A lookup by name does not depend on the listing, so a provider can still be found when the
  // listing has failed.
  EXPECT_TRUE(providerKey("After", &key));
  EXPECT_EQ("Software\\C", key);
}

TEST_F(Discovery, ADefaultThatCannotBeReadIsNone) {
  // The value is 309 characters long: 9 for Software and its backslash, then 300 of k.
  registry(kRoot + "\"ProviderRegKey\"=\"Software\\\\" + std::string(300, 'k') + "\"\r\n");
  ProviderDiscovery discovery = discoverProviders();
  EXPECT_EQ(RegistryStatus::moreData, discovery.own.defaultKey.status);
  // The default becomes empty instead of a shortened path, which could name some other key.
  EXPECT_EQ("", discovery.defaultKey);
  char key[scc::kTextSize];
  EXPECT_FALSE(defaultProviderKey(key));
}

TEST_F(Discovery, WhatAProviderKeyHolds) {
  registry(
      "[HKEY_LOCAL_MACHINE\\Software\\Full]\r\n\"SCCServerPath\"=\"/opt/p.so\"\r\n"
      "\"OutOfProcess\"=dword:00000001\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Word]\r\n\"SCCServerPath\"=\"/opt/q.so\"\r\n"
      "\"OutOfProcess\"=dword:00000002\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Bare]\r\n\"Other\"=\"x\"\r\n");
  ProviderKeyFacts full = examineProviderKey("Software\\Full");
  EXPECT_EQ(ProviderKeyFacts::State::found, full.state);
  EXPECT_EQ(platform::RegistryView::own, full.view);
  EXPECT_EQ("/opt/p.so", full.serverPath.text);
  EXPECT_TRUE(full.outOfProcess);
  // Only a dword of 1 asks for a host; 2 does not count as set.
  EXPECT_FALSE(examineProviderKey("Software\\Word").outOfProcess);

  ProviderKeyFacts bare = examineProviderKey("Software\\Bare");
  EXPECT_EQ(ProviderKeyFacts::State::found, bare.state);
  // A key without a server path is still found, and the missing path shows only in its own status.
  // That is why readProviderEntry, which needs the path, refuses this key below.
  EXPECT_EQ(RegistryStatus::notFound, bare.serverPath.status);
  EXPECT_EQ(ProviderKeyFacts::State::absent, examineProviderKey("Software\\None").state);
  // A null or overlong path is invalid rather than absent, so a caller can tell a bad question
  // from a key that does not exist.
  EXPECT_EQ(ProviderKeyFacts::State::invalid, examineProviderKey(nullptr).state);
  const std::string tooLong(260, 'k');
  EXPECT_EQ(ProviderKeyFacts::State::invalid, examineProviderKey(tooLong.c_str()).state);

  ProviderEntry entry;
  EXPECT_TRUE(readProviderEntry("Software\\Full", &entry));
  EXPECT_STREQ("/opt/p.so", entry.serverPath);
  EXPECT_TRUE(entry.outOfProcess);
  EXPECT_FALSE(readProviderEntry("Software\\Bare", &entry));
  EXPECT_FALSE(readProviderEntry("Software\\None", &entry));
}

}  // namespace
