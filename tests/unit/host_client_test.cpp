// SPDX-License-Identifier: Apache-2.0
// The bridge's client of a provider host against a host double that breaks
// the rules of the channel: every broken frame ends that host and fails the
// call with -15, once reported; the bridge goes on, and no child is left.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "core/host_client.h"

namespace {

// Drives a HostClient against the HOST_DOUBLE program, whose mode argument chooses how it behaves
// on the channel. Small helpers pack plain arguments into the wire messages and call the client
// through EntryPoints, as the bridge would. The fixture's start() connects a client and collects
// its fault reports, while this list collects the texts the host sends back through the callback.
// The tests then compare results, the caller's arrays, the reports and the remaining child
// processes; the list is shared by the tests and cleared before each one.
std::vector<std::string> texts;

// Joins type and text, so type 1 with "working" is kept as "1 working"; a null text is kept as
// "<null>" instead of being read.
scc::Long PLATFORM_CDECL collectText(const char* text, scc::Long type) {
  texts.push_back(std::to_string(type) + " " + (text != nullptr ? text : "<null>"));
  return 0;
}

// The calls the tests make, each with its message.
scc::Long getVersion(EntryPoints& points) {
  wire::GetVersion m;
  return points.getVersion(m);
}

scc::Long openProject(EntryPoints& points, char* user, char* name, char* path, char* aux,
                      scc::TextOutProc textOut) {
  wire::OpenProject m = wire::OpenProject::of(nullptr, user, name, path, aux, "", textOut, 1);
  return points.openProject(m);
}

scc::Long checkout(EntryPoints& points, scc::Long count, char** names, const char* comment) {
  wire::CommentedFiles m;
  m.count = count;
  m.names.value = names;
  m.comment.value = comment;
  return points.checkout(m);
}

// The statuses go both ways: callers fill them beforehand, so a test can tell whether a reply
// wrote to them.
scc::Long queryInfo(EntryPoints& points, scc::Long count, char** names, scc::Long* statuses) {
  wire::QueryInfo m;
  m.count = count;
  m.names.value = names;
  m.statuses.value = statuses;
  return points.queryInfo(m);
}

// With WNOHANG, waitpid gives 0 for a child still running and a process id for one that ended
// unreaped; only -1 with ECHILD means there is none. A check that finds an ended child also reaps
// it, so a second check would pass.
bool noChildLeft() {
  int status = 0;
  return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

class HostClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texts.clear();
    // Set before a host is started; the expected reports below quote these 500 ms, so both must
    // change together.
    setenv("REVBRIDGE_HOST_TIMEOUT_MS", "500", 1);
  }
  void TearDown() override { unsetenv("REVBRIDGE_HOST_TIMEOUT_MS"); }

  // Gives null when the host did not start, and then nothing is ever reported. The client keeps
  // the pointer to reports, so the tests declare that list before the client, which makes it
  // outlive the client.
  static std::unique_ptr<HostClient> start(const char* mode, std::vector<std::string>* reports) {
    std::unique_ptr<HostClient> client = HostClient::startProgram(HOST_DOUBLE, mode);
    if (client != nullptr) {
      client->reportFaultsTo([reports](const std::string& text) { reports->push_back(text); });
    }
    return client;
  }
};

TEST_F(HostClientTest, AHostThatServesByTheRulesAnswersAndCallsBack) {
  std::vector<std::string> reports;
  std::unique_ptr<HostClient> client = start("good", &reports);
  ASSERT_NE(nullptr, client);
  for (int i = 0; i < scc::kEntryCount; ++i) EXPECT_TRUE(client->has(static_cast<scc::Entry>(i)));
  EXPECT_EQ(42, getVersion(*client));
  char user[261] = "u";
  char name[261] = "p";
  char path[261] = "l";
  char aux[261] = "a";
  EXPECT_EQ(0, openProject(*client, user, name, path, aux, collectText));
  char first[] = "a.txt";
  char* names[] = {first};
  EXPECT_EQ(5, checkout(*client, 1, names, "c"));
  EXPECT_EQ(std::vector<std::string>{"1 working"}, texts);
  EXPECT_TRUE(client->running());
  // Destroying the client must end and reap the host, and the empty reports below show that an
  // ordinary end is not taken for a fault.
  client.reset();
  EXPECT_TRUE(noChildLeft());
  EXPECT_EQ(std::vector<std::string>{}, reports);
}

TEST_F(HostClientTest, AHostWithSharedMemoryTakesCallsThereAndLargeOnesAnnounced) {
  std::vector<std::string> reports;
  std::unique_ptr<HostClient> client = start("good", &reports);
  ASSERT_NE(nullptr, client);
  EXPECT_EQ(channel::BridgeState::idle, client->state());
  // The double's result says how the call came: 1 in the shared memory,
  // plus 2 announced first.  Its reply lies there too, and is copied out.
  for (std::size_t count :
       {std::size_t{2}, std::size_t{999}, std::size_t{1000}, std::size_t{5000}}) {
    std::vector<std::string> words(count, "name");
    std::vector<char*> names;
    // The pointers stay valid because words is not resized after this.
    for (std::string& word : words) names.push_back(&word[0]);
    std::vector<scc::Long> statuses(count, 7);
    // The sizes lie on both sides of the switch: 999 names give 1, 1000 names give 1 + 2 = 3.
    scc::Long expected = count >= 1000 ? 3 : 1;
    EXPECT_EQ(expected,
              queryInfo(*client, static_cast<scc::Long>(count), names.data(), statuses.data()))
        << count;
    EXPECT_EQ(std::vector<scc::Long>(count, 7), statuses) << count;
    // Back to idle after each call, the announced ones included, or the next call would start from
    // a wrong state.
    EXPECT_EQ(channel::BridgeState::idle, client->state()) << count;
  }
  EXPECT_EQ(42, getVersion(*client));
  EXPECT_EQ(std::vector<std::string>{}, reports);
  client.reset();
  EXPECT_TRUE(noChildLeft());
}

TEST_F(HostClientTest, ACallOverTheChannelsLimitIsRefusedBeforeSendingAndTheHostGoesOn) {
  std::vector<std::string> reports;
  std::unique_ptr<HostClient> client = start("good", &reports);
  ASSERT_NE(nullptr, client);
  // 1,100 names of 1 MiB (one string), more than a frame may carry.
  std::string name(1u << 20, 'n');
  // All 1100 pointers lead to the same string, so the test needs about 1 MiB while the message
  // would carry 1100 copies.
  std::vector<char*> names(1100, &name[0]);
  EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR, checkout(*client, 1100, names.data(), "c"));
  ASSERT_EQ(1u, reports.size());
  // Each name counts 1048577 bytes, one more than its length: 1100 of them make 1153434700, and
  // the other fields add 37, giving 1153434737. The sum stays below 2^32, so the unsigned
  // arithmetic does not wrap.
  EXPECT_EQ("Provider host not called for SccCheckout: the call needs " +
                std::to_string(2 + 4 + 4 + (1 + 4 + 4 + 1100u * ((1u << 20) + 1) + 4) + 6 + 4 + 4) +
                " bytes, more than the channel's limit of 1073741824 bytes",
            reports[0]);
  // Unlike a broken frame, a refused call leaves the host running, as nothing was sent that it
  // could misread.
  EXPECT_TRUE(client->running());
  // The next call is a large one, which is announced (the double has the
  // shared memory): it is served, and so is the one after it.
  std::string small = "s";
  std::vector<char*> many(wire::kAnnouncedNames, &small[0]);
  EXPECT_EQ(5, checkout(*client, static_cast<scc::Long>(many.size()), many.data(), "c"));
  EXPECT_TRUE(client->running());
  EXPECT_EQ(42, getVersion(*client));
  EXPECT_EQ(1u, reports.size());
}

// A host of another version of the channel is named as such: the host,
// both versions and the fix.
TEST_F(HostClientTest, AHostOfAnotherVersionIsNamedSo) {
  // Filled when startProgram gives null, which is the only way to learn the reason, as there is no
  // client yet to report it.
  HostClient::Fault why;
  EXPECT_EQ(nullptr, HostClient::startProgram(HOST_DOUBLE, "hello-version", &why));
  EXPECT_TRUE(why.otherVersion);
  // No entry point was being called, so the fault names "start" in its place.
  EXPECT_EQ("start", why.entry);
  EXPECT_EQ(std::string(HOST_DOUBLE) + " speaks version " + std::to_string(wire::kVersion + 1) +
                " of the provider host's channel and this bridge version " +
                std::to_string(wire::kVersion) +
                ": install the provider host of the same build as the bridge beside it",
            why.what);
  EXPECT_TRUE(noChildLeft());
}

TEST_F(HostClientTest, ABrokenHelloGivesNoClient) {
  for (const char* mode : {"hello-version", "hello-truncated", "callback-only"}) {
    std::vector<std::string> reports;
    EXPECT_EQ(nullptr, start(mode, &reports)) << mode;
    EXPECT_TRUE(noChildLeft()) << mode;
  }
  // A program that does not exist gives no client either, and leaves no child behind.
  EXPECT_EQ(nullptr, HostClient::startProgram("/nonexistent/revhost", "x"));
  EXPECT_TRUE(noChildLeft());
}

// Each row pairs a mode of the double with the reason the report must give. A new host is started
// for every row, because the fault ends the one before it.
TEST_F(HostClientTest, EveryBrokenFrameEndsTheHostAndFailsTheCall) {
  const struct {
    const char* mode;
    const char* what;
  } rows[] = {
      {"oversized", "a message of a wrong length"},
      {"empty-frame", "a message of a wrong length"},
      {"truncated", "the host ended"},
      {"truncated-wait", "no answer within 500 ms"},
      {"trailing", "a malformed message"},
      {"other-reply", "a reply to another call"},
      {"unknown-kind", "a malformed message"},
      {"huge-text", "a malformed message"},
      {"huge-count", "a malformed message"},
      {"broken-batch", "a malformed message"},
      {"batch-other-code", "a malformed message"},
      {"empty-batch", "a malformed message"},
      {"silent", "no answer within 500 ms"},
      {"shared-unoffered", "a message of a wrong length"},
      {"shared-beyond", "a message of a wrong length"},
      {"shared-callback", "a message out of turn"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> reports;
    std::unique_ptr<HostClient> client = start(row.mode, &reports);
    ASSERT_NE(nullptr, client) << row.mode;
    // Values the test can recognise: 11 still in place after the call shows that a broken reply
    // did not reach the caller's array.
    scc::Long statuses[2] = {11, 12};
    char first[] = "a";
    char second[] = "b";
    char* names[] = {first, second};
    EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR, queryInfo(*client, 2, names, statuses)) << row.mode;
    EXPECT_EQ(11, statuses[0]) << row.mode;
    EXPECT_FALSE(client->running()) << row.mode;
    ASSERT_EQ(1u, reports.size()) << row.mode;
    // Only the beginning is compared, up to the opening bracket, so what the report adds inside
    // the brackets may differ by row.
    std::string expected = std::string("Provider host failed in SccQueryInfo: ") + row.what + " (";
    EXPECT_EQ(expected, reports[0].substr(0, expected.size())) << reports[0];
    // The client still exists here, so the host was reaped when the call failed and not by the
    // destructor.
    EXPECT_TRUE(noChildLeft()) << row.mode;
    // Later calls fail at once and report nothing more.
    EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR, getVersion(*client)) << row.mode;
    // Still one report: the second call failed without adding to it.
    EXPECT_EQ(1u, reports.size()) << row.mode;
  }
}

// Here the bridge is stuck sending, not waiting for a reply, and the timeout must cover that as
// well. The 40 MB stay far below the channel's limit of 1073741824 bytes, so the call is not
// refused beforehand and really is sent.
TEST_F(HostClientTest, AHostThatStopsReadingEndsTheCallAtTheTimeout) {
  std::vector<std::string> reports;
  std::unique_ptr<HostClient> client = start("deaf", &reports);
  ASSERT_NE(nullptr, client);
  // Far more than the channel holds while nobody reads it (its buffers take
  // a few MiB): 40 MB.
  std::vector<std::string> many(100000, std::string(400, 'n'));
  std::vector<char*> names;
  for (std::string& text : many) names.push_back(&text[0]);
  std::vector<scc::Long> statuses(names.size(), 7);
  EXPECT_EQ(scc::SCC_E_NONSPECIFICERROR, queryInfo(*client, static_cast<scc::Long>(names.size()),
                                                   names.data(), statuses.data()));
  EXPECT_FALSE(client->running());
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("Provider host failed in SccQueryInfo: no answer within 500 ms (ended by the bridge)",
            reports[0]);
  EXPECT_TRUE(noChildLeft());
}

}  // namespace
