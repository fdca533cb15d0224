// SPDX-License-Identifier: Apache-2.0
// The bridge's client against the real provider host serving the recording
// provider: calls from a callback, the host's table of handles, a host of
// another protocol version, a host out of memory, and what a client keeps
// once its host has ended.
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/host_client.h"
#include "core/wire_messages.h"
#include "platform/host_process.h"
#include "platform/module.h"
#include "tests/support/host_driver.h"
#include "tests/unit/scratch_folder.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define REVHOST_TEST_SANITIZED 1
#endif

namespace {

std::vector<std::string> lines(const std::string& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The entry point of each journal line.
std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> out;
  for (const std::string& line : lines(folder + "/journal")) {
    out.push_back(line.substr(0, line.find('\t')));
  }
  return out;
}

// The value of `key` in a journal line.
std::string field(const std::string& line, const std::string& key) {
  std::size_t at = line.find("\t" + key + "=");
  if (at == std::string::npos) return "<none>";
  at += key.size() + 2;
  return line.substr(at, line.find('\t', at) - at);
}

using host_driver::askVersionWhileCalledBack;
using host_driver::checkout;
using host_driver::getCommandOptions;
using host_driver::getVersion;
using host_driver::queryInfo;
using host_driver::uninitialize;

scc::Long openProject(EntryPoints& points, void* context, scc::TextOutProc textOut,
                      bool fixed = false) {
  return host_driver::openProject(points, context, "/l", textOut, fixed);
}

class RevhostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    setenv("REVBRIDGE_HOST_TIMEOUT_MS", "20000", 1);
  }
  void TearDown() override { unsetenv("REVBRIDGE_HOST_TIMEOUT_MS"); }

  void configure(const std::string& config) { folder_.write("config", config); }

  std::unique_ptr<HostClient> start(const char* program = REVHOST) {
    std::unique_ptr<HostClient> client = HostClient::startProgram(program, RECORDING_PROVIDER);
    if (client != nullptr) {
      client->reportFaultsTo([this](const std::string& text) { reports_.push_back(text); });
    }
    return client;
  }

  // SccInitialize on the client; the context it handed out.
  static void* initialize(HostClient& client) {
    void* context = nullptr;
    EXPECT_EQ(0, host_driver::initialize(client, &context));
    return context;
  }

  ScratchFolder folder_{{"SCCTEST_DIR"}};
  std::vector<std::string> reports_;
};

// What the callbacks of a pass saw, in order.
std::vector<std::string> seen;
int seenCallerData;

scc::Long PLATFORM_CDECL seeText(const char* text, scc::Long type) {
  seen.push_back("text " + std::to_string(type) + " " + (text != nullptr ? text : "<null>"));
  return wire::kFixedTextOutAnswer;
}

scc::Bool PLATFORM_CDECL seeName(void* callerData, scc::Bool keep, scc::Long status,
                                 const char* name) {
  seen.push_back("name " + std::string(callerData == &seenCallerData ? "ours " : "other ") +
                 std::to_string(keep) + " " + std::to_string(status) + " " +
                 (name != nullptr ? name : "<null>"));
  return wire::kFixedPopulateAnswer;
}

// SccPopulateList over `points` with the callbacks above, fixed or not;
// what they saw.
std::vector<std::string> interleavedPass(EntryPoints& points, void* context, bool textOutFixed,
                                         bool populateFixed) {
  seen.clear();
  EXPECT_EQ(0, openProject(points, context, seeText, textOutFixed));
  char first[] = "a.txt";
  char* names[] = {first};
  scc::Long statuses[1] = {};
  wire::PopulateList m;
  m.context = context;
  m.command = 3;
  m.count = 1;
  m.names.value = names;
  m.statuses.value = statuses;
  m.callbackProc = seeName;
  m.callbackFixed = populateFixed;
  m.callerPointer = &seenCallerData;
  EXPECT_EQ(0, points.populateList(m));
  return seen;
}

// The provider calls the populate-list and text-out callbacks in turn: out
// of process they see what they see in process, in the same order, whether
// the host answers both, one (the other crossing each time) or neither; the
// host sends what it answered in batches of at most about 64 KiB.
TEST_F(RevhostTest, CallbacksAnsweredByTheHostReachTheBridgeInOrder) {
  constexpr int kRounds = 5000;
  configure("populate.interleave=" + std::to_string(kRounds) + "\n");
  platform::Module* library = platform::loadModule(RECORDING_PROVIDER);
  ASSERT_NE(nullptr, library);
  InProcessEntryPoints inProcess;
  inProcess.resolve(library);
  std::vector<std::string> expected =
      interleavedPass(inProcess, reinterpret_cast<void*>(0x5eed0), true, true);
  // A name and a message a round, a null name every fifth: the provider's.
  ASSERT_EQ(static_cast<std::size_t>(2 * kRounds), expected.size());
  EXPECT_EQ("name ours 1 0 name-1", expected[0]);
  EXPECT_EQ("text 1 message 1 .", expected[1]);
  EXPECT_EQ("name ours 1 0 <null>", expected[8]);
  platform::freeModule(library);

  std::unique_ptr<HostClient> client = start();
  ASSERT_NE(nullptr, client);
  void* context = initialize(*client);
  for (bool textOutFixed : {true, false}) {
    for (bool populateFixed : {true, false}) {
      SCOPED_TRACE(std::string("text-out ") + (textOutFixed ? "fixed" : "asked") + ", populate " +
                   (populateFixed ? "fixed" : "asked"));
      std::uint64_t before = client->batches();
      EXPECT_EQ(expected, interleavedPass(*client, context, textOutFixed, populateFixed));
      std::uint64_t batches = client->batches() - before;
      if (textOutFixed && populateFixed) {
        // About 480 KB of callbacks: several batches by their size, and far
        // fewer than callbacks (a slow machine may add some by their age).
        EXPECT_GE(batches, 4u);
        EXPECT_LT(batches, static_cast<std::uint64_t>(kRounds) / 10);
      } else if (!textOutFixed && !populateFixed) {
        EXPECT_EQ(0u, batches);
      } else {
        // Sent before every callback that crosses.
        EXPECT_GE(batches, static_cast<std::uint64_t>(kRounds) - 1);
      }
    }
  }
  EXPECT_TRUE(client->running());
  EXPECT_EQ(std::vector<std::string>{}, reports_);
}

// A callback of the provider that calls the provider again is served, as
// it is in process: the inner call's answer, then the outer one's.
// The room a text-out callback is lent.
char* lentRoom = nullptr;

scc::Long PLATFORM_CDECL lendWhileCalledBack(const char*, scc::Long) {
  lentRoom = host_driver::calling->lendNames(scc::Entry::queryInfo).room();
  return 0;
}

TEST_F(RevhostTest, ACallFromACallbackIsServed) {
  configure("message.SccCheckout.1=1 working\n");
  std::unique_ptr<HostClient> client = start();
  ASSERT_NE(nullptr, client);
  void* context = initialize(*client);
  ASSERT_EQ(0, openProject(*client, context, askVersionWhileCalledBack));
  host_driver::calling = client.get();
  host_driver::heard.clear();
  char first[] = "a.txt";
  char* names[] = {first};
  EXPECT_EQ(0, checkout(*client, context, 1, names));
  host_driver::calling = nullptr;
  EXPECT_EQ((std::vector<std::string>{"working", std::to_string(0x00010003)}), host_driver::heard);
  EXPECT_TRUE(client->running());
  EXPECT_EQ(std::vector<std::string>{}, reports_);
  EXPECT_EQ(0x00010003, getVersion(*client));
}

// Names a NamesLoan's borrower writes into its room, laid out as the frame
// holds them (each with its NUL, a null one a NUL alone), reach the
// provider as they were written, without being copied again, and so do
// names written elsewhere on a loan, or more names than the call hands
// over; a call from a callback gets no room (the outer call's frame lies
// there).  Calls of every size in turn on one host, each read into the
// host's reused memory.
TEST_F(RevhostTest, NamesWrittenWhereTheFrameHoldsThemReachTheProviderAsWritten) {
  configure("queryinfo.status=7,8\nmessage.SccCheckout.1=1 working\n");
  std::unique_ptr<HostClient> client = start();
  ASSERT_NE(nullptr, client);
  void* context = initialize(*client);
  struct Case {
    const char* what;
    std::vector<const char*> names;  // null: a null name
    scc::Long count;                 // handed over: the first `count`
    bool placed;                     // the borrower says where they are
    const char* journal;
  } cases[] = {
      {"ASCII", {"a.txt", "src/b.c", "c"}, 3, true, "[\"a.txt\",\"src/b.c\",\"c\"]"},
      {"UTF-8 bytes",
       {"r\xc3\xa9sum\xc3\xa9.txt", "\xe6\xa8\xa1.c"},
       2,
       true,
       "[\"r\\xc3\\xa9sum\\xc3\\xa9.txt\",\"\\xe6\\xa8\\xa1.c\"]"},
      {"no names", {}, 0, true, "[]"},
      {"null and empty names", {nullptr, "", "x", nullptr}, 4, true, "[null,\"\",\"x\",null]"},
      {"fewer handed over than written", {"one", "two", "three"}, 2, true, "[\"one\",\"two\"]"},
      {"not placed", {"left", "where", "written"}, 3, false, "[\"left\",\"where\",\"written\"]"},
  };
  std::vector<std::string> many;
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
      std::uint64_t inPlace = client->namesInPlace();
      std::vector<char*> entries;
      std::vector<scc::Long> statuses(c.names.size() + 1, -1);
      {
        NamesLoan loan = client->lendNames(scc::Entry::queryInfo);
        ASSERT_NE(nullptr, loan.room());
        ASSERT_GT(loan.size(), 1000u);
        std::size_t used = 0;
        std::vector<std::size_t> starts;
        for (const char* name : c.names) {
          starts.push_back(used);
          std::size_t length = name != nullptr ? std::strlen(name) : 0;
          if (length > 0) std::memcpy(loan.room() + used, name, length);
          loan.room()[used + length] = '\0';
          entries.push_back(name != nullptr ? loan.room() + used : nullptr);
          used += length + 1;
        }
        starts.push_back(used);
        entries.push_back(nullptr);
        if (c.placed) {
          loan.placed(entries.data(), c.count, starts[static_cast<std::size_t>(c.count)]);
        }
        EXPECT_EQ(0, queryInfo(*client, context, c.count, entries.data(), statuses.data()));
      }
      EXPECT_EQ(inPlace + (c.placed ? 1 : 0), client->namesInPlace());
      std::vector<std::string> journal = lines(folder_.path() + "/journal");
      ASSERT_FALSE(journal.empty());
      EXPECT_EQ(c.journal, field(journal.back(), "names"));
      if (c.count > 0) {
        EXPECT_EQ(7, statuses[0]);
      }
      if (c.count > 1) {
        EXPECT_EQ(8, statuses[1]);
      }
      EXPECT_EQ(-1, statuses[static_cast<std::size_t>(c.count)]);
    }
    // A larger call between the rounds, which the host's memory keeps room for.
    many.assign(20000, std::string(40, 'n'));
    std::vector<char*> names;
    for (std::string& name : many) names.push_back(&name[0]);
    std::vector<scc::Long> statuses(names.size(), -1);
    EXPECT_EQ(0, queryInfo(*client, context, static_cast<scc::Long>(names.size()), names.data(),
                           statuses.data()));
    EXPECT_EQ(8, statuses[1]);
  }

  // From a callback the outer call's frame lies in the memory: no room.
  ASSERT_EQ(0, openProject(*client, context, lendWhileCalledBack));
  host_driver::calling = client.get();
  lentRoom = reinterpret_cast<char*>(1);
  char first[] = "a.txt";
  char* names[] = {first};
  EXPECT_EQ(0, checkout(*client, context, 1, names));
  host_driver::calling = nullptr;
  EXPECT_EQ(nullptr, lentRoom);
  EXPECT_TRUE(client->running());
  EXPECT_EQ(std::vector<std::string>{}, reports_);
}

// Names said to be in place that break the rules of a names field (no NUL
// at the end, fewer NULs than names) are refused by the host, which ends:
// the call fails, the fault is reported once, and the client goes on failing.
TEST_F(RevhostTest, NamesInPlaceThatBreakTheRulesEndTheHost) {
  struct Case {
    const char* what;
    std::string block;
    scc::Long count;
  } cases[] = {
      {"no NUL at the end", std::string("a.txt\0b.txt", 11), 2},
      {"fewer NULs than names", std::string("a.txt\0", 6), 2},
      {"more NULs than names", std::string("a\0b\0c\0", 6), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.clear();
    std::unique_ptr<HostClient> client = start();
    ASSERT_NE(nullptr, client);
    void* context = initialize(*client);
    std::vector<char*> entries(static_cast<std::size_t>(c.count) + 1, nullptr);
    scc::Long statuses[3] = {};
    {
      NamesLoan loan = client->lendNames(scc::Entry::queryInfo);
      ASSERT_NE(nullptr, loan.room());
      std::memcpy(loan.room(), c.block.data(), c.block.size());
      for (scc::Long i = 0; i < c.count; ++i) entries[static_cast<std::size_t>(i)] = loan.room();
      loan.placed(entries.data(), c.count, c.block.size());
      EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR,
                queryInfo(*client, context, c.count, entries.data(), statuses));
    }
    EXPECT_FALSE(client->running());
    ASSERT_EQ(1u, reports_.size());
    EXPECT_NE(std::string::npos, reports_[0].find("SccQueryInfo")) << reports_[0];
    EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR, getVersion(*client));
    EXPECT_EQ(nullptr, client->lendNames(scc::Entry::queryInfo).room());
  }
}

// A provider that hands out a new option block at every call: the host
// forgets the handles no slot holds any more, and keeps those that one does.
TEST_F(RevhostTest, HandlesNoSlotHoldsAreForgotten) {
  configure("options.1=0x1234\noptions.2=new\n");
  std::unique_ptr<HostClient> client = start();
  ASSERT_NE(nullptr, client);
  void* context = initialize(*client);
  scc::Options kept = nullptr;
  ASSERT_EQ(0, getCommandOptions(*client, context, 1, &kept));
  scc::Options slot = nullptr;
  int failures = 0;
  for (int i = 0; i < 70000; ++i) {
    if (getCommandOptions(*client, context, 2, &slot) != 0) ++failures;
    if (!client->running()) break;
  }
  EXPECT_EQ(0, failures);
  ASSERT_TRUE(client->running());
  // Both slots still stand for what the provider left in them.
  scc::Options again = kept;
  EXPECT_EQ(0, getCommandOptions(*client, context, 1, &again));
  EXPECT_EQ(kept, again);
  scc::Options last = slot;
  folder_.write("config", "options.1=0x1234\n");
  EXPECT_EQ(0, getCommandOptions(*client, context, 2, &last));
  std::vector<std::string> journal = lines(folder_.path() + "/journal");
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ("0x1234", field(journal[journal.size() - 2], "current"));
  EXPECT_EQ(
      "0x" +
          [] {
            char text[32];
            std::snprintf(text, sizeof text, "%llx", 0x10000000ull + 16ull * 70000);
            return std::string(text);
          }(),
      field(journal.back(), "current"));
  EXPECT_EQ(std::vector<std::string>{}, reports_);
}

// Option blocks of more commands than the table holds: past its limit the
// call is answered with an error, and the host goes on.
TEST_F(RevhostTest, PastTheLimitOfHandlesACallFailsAndTheHostGoesOn) {
  configure("options.any=new\n");
  std::unique_ptr<HostClient> client = start();
  ASSERT_NE(nullptr, client);
  void* context = initialize(*client);
  int made = 0;
  int refused = 0;
  for (scc::Long command = 0; command < 70000 && client->running(); ++command) {
    scc::Options slot = nullptr;
    scc::Long result = getCommandOptions(*client, context, command, &slot);
    if (result == 0) ++made;
    if (result == scc::SCC_E_NONSPECIFICERROR && slot == nullptr) ++refused;
  }
  EXPECT_TRUE(client->running());
  EXPECT_EQ(70000, made + refused);
  EXPECT_GT(refused, 0);
  EXPECT_GT(made, 60000);
  EXPECT_EQ(0x00010003, getVersion(*client));
  EXPECT_EQ(std::vector<std::string>{}, reports_);
}

// A hello of another protocol version is answered with the host's own
// version, and the host ends with a code of its own.
TEST_F(RevhostTest, AHelloOfAnotherVersionIsAnsweredWithTheHostsVersion) {
  std::vector<std::uint8_t> body;
  platform::HostProcess* host =
      host_driver::greeted(REVHOST, RECORDING_PROVIDER, wire::kVersion + 7, &body);
  ASSERT_NE(nullptr, host);
  wire::Reader in(body.data(), body.size());
  EXPECT_EQ(wire::Kind::hello, in.kind());
  EXPECT_EQ(wire::kMagic, in.u32());
  EXPECT_EQ(wire::kVersion, in.u32());
  EXPECT_EQ("exit code 122", platform::endHost(host, 5000));
  // Nothing of the provider ran.
  EXPECT_EQ(std::vector<std::string>{}, entries(folder_.path()));
}

// A host that cannot have the memory a call needs says so by its exit code,
// which the bridge puts in words.
TEST_F(RevhostTest, AHostOutOfMemoryIsReportedSo) {
#ifdef REVHOST_TEST_SANITIZED
  GTEST_SKIP() << "a sanitizer's runtime does not run under a limit of address space";
#else
  std::string wrapper = folder_.write(
      "limited-host", std::string("#!/bin/sh\nulimit -v 120000\nexec '") + REVHOST + "' \"$@\"\n");
  ASSERT_EQ(0, chmod(wrapper.c_str(), 0755));
  std::unique_ptr<HostClient> client = start(wrapper.c_str());
  ASSERT_NE(nullptr, client);
  void* context = initialize(*client);
  // 8,000,000 names of one character: 40 MB of frame, and more than twice
  // as much for the host to hold them.
  char one[] = "n";
  std::vector<char*> names(8000000, one);
  std::vector<scc::Long> statuses(names.size(), 0);
  EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR,
            queryInfo(*client, context, static_cast<scc::Long>(names.size()), names.data(),
                      statuses.data()));
  EXPECT_FALSE(client->running());
  EXPECT_EQ((std::vector<std::string>{"Provider host failed in SccQueryInfo: the host ran out of "
                                      "memory (exit code 123)"}),
            reports_);
#endif
}

// After SccUninitialize the client answers SccGetVersion as in process: the
// provider is asked (by a host started for it), and its answer is kept.
TEST_F(RevhostTest, TheVersionAfterTheEndIsTheProviders) {
  configure("result.SccGetVersion=0x00010002\n");
  std::unique_ptr<HostClient> client = start();
  ASSERT_NE(nullptr, client);
  void* context = initialize(*client);
  EXPECT_EQ(0, uninitialize(*client, context));
  client->end();
  EXPECT_FALSE(client->running());
  folder_.write("journal", "");
  EXPECT_EQ(0x00010002, getVersion(*client));
  EXPECT_EQ((std::vector<std::string>{"Load", "SccGetVersion", "Unload"}), entries(folder_.path()));
  EXPECT_EQ(0x00010002, getVersion(*client));
  EXPECT_EQ(3u, entries(folder_.path()).size());
  EXPECT_EQ(std::vector<std::string>{}, reports_);
}

// A host that failed gives -15 for the version too: its provider is gone.
TEST_F(RevhostTest, TheVersionAfterAFaultIsAnError) {
  configure("fault.SccOpenProject=exit 9\n");
  std::unique_ptr<HostClient> client = start();
  ASSERT_NE(nullptr, client);
  void* context = initialize(*client);
  EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR, openProject(*client, context, nullptr));
  EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR, getVersion(*client));
  EXPECT_EQ(1u, reports_.size());
}

#ifndef REVHOST_TEST_SANITIZED
// Resident kilobytes of this process's mapping of the shared memory.
long sharedResidentKb() {
  std::ifstream in("/proc/self/smaps");
  bool inside = false;
  long total = 0;
  for (std::string line; std::getline(in, line);) {
    unsigned long from = 0;
    unsigned long to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {
      inside = line.find("revhost-frames") != std::string::npos;
    } else if (inside && line.compare(0, 4, "Rss:") == 0) {
      total += std::strtol(line.c_str() + 4, nullptr, 10);
    }
  }
  return total;
}

// A large call leaves its pages of the shared memory to the system, and the
// client's memory of its largest reply goes with the host.
TEST_F(RevhostTest, TheMemoryOfALargeCallIsGivenBack) {
  configure("queryinfo.status=5\n");
  std::unique_ptr<HostClient> client = start();
  ASSERT_NE(nullptr, client);
  void* context = initialize(*client);
  std::vector<std::string> many(200000);
  std::vector<char*> names;
  for (std::size_t i = 0; i < many.size(); ++i) {
    many[i] = "src/some/folder/file-" + std::to_string(i) + ".txt";
    names.push_back(&many[i][0]);
  }
  std::vector<scc::Long> statuses(names.size(), -1);
  long before = sharedResidentKb();
  EXPECT_EQ(0, queryInfo(*client, context, static_cast<scc::Long>(names.size()), names.data(),
                         statuses.data()));
  EXPECT_EQ(5, statuses[0]);
  // The frame was about 6 MB; what stays resident is at most the first MiB.
  long after = sharedResidentKb();
  EXPECT_LE(after, before + 1100) << "before " << before << " KB";
  EXPECT_EQ(0, uninitialize(*client, context));
#if __GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33)
  // What the ended client gives back (mallinfo2: glibc 2.33 and later; the
  // release builds on 2.31 check the shared memory alone).
  struct mallinfo2 used = mallinfo2();
  client->end();
  struct mallinfo2 left = mallinfo2();
  EXPECT_GE(used.uordblks + used.hblkhd, left.uordblks + left.hblkhd + 700 * 1024);
#else
  client->end();
#endif
}
#endif

}  // namespace
