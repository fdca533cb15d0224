// SPDX-License-Identifier: Apache-2.0
// The provider host of this build (revhost32.exe / revhost64.exe) under
// Wine, serving the recording provider: frames written by hand (an
// announcement left alone, a hello of another version) and the bridge's
// client (a call from a callback, the table of handles, the version once
// the host has ended, large calls in the shared memory one after another).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/host_client.h"
#include "core/wire_messages.h"
#include "platform/host_process.h"
#include "tests/support/host_driver.h"
#include "tests/windows/check.h"
#include "tests/windows/support.h"

using host_driver::askVersionWhileCalledBack;
using host_driver::checkout;
using host_driver::getCommandOptions;
using host_driver::getVersion;
using host_driver::openProject;
using host_driver::queryInfo;
using host_driver::receiveFrame;
using host_driver::uninitialize;
using support::Provider;

namespace {

std::string hostProgram() {
  return support::binDir() + (sizeof(void*) == 8 ? "\\revhost64.exe" : "\\revhost32.exe");
}

std::string recordingProvider() { return support::providerPath("recording_provider"); }

std::unique_ptr<HostClient> start(std::vector<std::string>* reports) {
  std::unique_ptr<HostClient> client =
      HostClient::startProgram(hostProgram().c_str(), recordingProvider().c_str());
  if (client != nullptr) {
    client->reportFaultsTo([reports](const std::string& text) { reports->push_back(text); });
  }
  return client;
}

void* initialize(HostClient& client) {
  void* context = nullptr;
  CHECK_EQ(host_driver::initialize(client, &context), 0);
  return context;
}

platform::HostProcess* greeted(std::uint32_t version, std::vector<std::uint8_t>* answer) {
  return host_driver::greeted(hostProgram().c_str(), recordingProvider().c_str(), version, answer);
}

}  // namespace

// A call announced twice (the first one was not made after all) is served.
TEST_CASE(host_takes_a_repeated_announcement) {
  Provider::reset();
  std::vector<std::uint8_t> answer;
  platform::HostProcess* host = greeted(wire::kVersion, &answer);
  REQUIRE(host != nullptr);
  std::size_t size = 0;
  std::uint8_t* area = platform::sharedWithHost(host, &size);
  REQUIRE(area != nullptr);
  std::uint8_t coming[wire::kHeaderSize];
  wire::callComingHeader(coming);
  wire::GetVersion m;
  wire::Writer frame(wire::Kind::call, static_cast<std::uint8_t>(scc::Entry::getVersion),
                     wire::Storage(), area, size);
  REQUIRE(wire::encode(m, frame, wire::Side::request));
  CHECK(frame.inArea());
  CHECK(platform::sendToHost(host, coming, sizeof coming, 20000) == platform::ChannelStatus::ok);
  CHECK(platform::sendToHost(host, coming, sizeof coming, 20000) == platform::ChannelStatus::ok);
  CHECK(platform::sendToHost(host, frame.channelBytes(), frame.channelSize(), 20000) ==
        platform::ChannelStatus::ok);
  std::vector<std::uint8_t> reply;
  CHECK(receiveFrame(host, &reply));
  if (!reply.empty()) {
    wire::Reader in(reply.data(), reply.size());
    CHECK(in.kind() == wire::Kind::reply);
    wire::GetVersion answered;
    CHECK(wire::decode(answered, in, wire::Side::response));
    CHECK_EQ(answered.result, 0x00010003);
  }
  CHECK_EQ(platform::endHost(host, 5000), std::string("exit code 0"));
}

// A hello of another version is answered with the host's own, and the
// host ends with its code for it.
TEST_CASE(host_answers_another_version_with_its_own) {
  Provider::reset();
  std::vector<std::uint8_t> answer;
  platform::HostProcess* host = greeted(wire::kVersion + 7, &answer);
  REQUIRE(host != nullptr);
  wire::Reader in(answer.data(), answer.size());
  CHECK(in.kind() == wire::Kind::hello);
  CHECK_EQ(in.u32(), wire::kMagic);
  CHECK_EQ(in.u32(), wire::kVersion);
  CHECK_EQ(platform::endHost(host, 5000), std::string("exit code 122"));
  CHECK(Provider::events().empty());
}

// A callback that calls the provider again is served from inside it.
TEST_CASE(host_serves_a_call_from_a_callback) {
  Provider::reset();
  Provider::set("message.SccCheckout.1", "1 working");
  std::vector<std::string> reports;
  std::unique_ptr<HostClient> client = start(&reports);
  REQUIRE(client != nullptr);
  void* context = initialize(*client);
  CHECK_EQ(openProject(*client, context, "C:\\l", askVersionWhileCalledBack), 0);
  host_driver::calling = client.get();
  host_driver::heard.clear();
  char first[] = "a.txt";
  char* names[] = {first};
  CHECK_EQ(checkout(*client, context, 1, names), 0);
  host_driver::calling = nullptr;
  CHECK(host_driver::heard == (std::vector<std::string>{"working", std::to_string(0x00010003)}));
  CHECK(client->running());
  CHECK(reports.empty());
}

// A new option block at every call, 70,000 times: the host forgets the
// handles no slot holds, and the slot of another command keeps its own.
TEST_CASE(host_forgets_handles_no_slot_holds) {
  Provider::reset();
  Provider::set("options.1", "0x1234");
  Provider::set("options.2", "new");
  std::vector<std::string> reports;
  std::unique_ptr<HostClient> client = start(&reports);
  REQUIRE(client != nullptr);
  void* context = initialize(*client);
  scc::Options kept = nullptr;
  CHECK_EQ(getCommandOptions(*client, context, 1, &kept), 0);
  scc::Options slot = nullptr;
  int failures = 0;
  for (int i = 0; i < 70000 && client->running(); ++i) {
    if (getCommandOptions(*client, context, 2, &slot) != 0) ++failures;
  }
  CHECK_EQ(failures, 0);
  CHECK(client->running());
  Provider::reset();
  Provider::set("options.1", "0x1234");
  scc::Options again = kept;
  CHECK_EQ(getCommandOptions(*client, context, 1, &again), 0);
  std::vector<std::string> asked = Provider::calls("SccGetCommandOptions");
  REQUIRE(asked.size() == 1u);
  CHECK_EQ(Provider::field(asked[0], "current"), std::string("0x1234"));
  CHECK(reports.empty());
}

// After the host has ended, SccGetVersion is the provider's answer still.
TEST_CASE(host_version_after_the_end) {
  Provider::reset();
  Provider::set("result.SccGetVersion", "0x00010002");
  std::vector<std::string> reports;
  std::unique_ptr<HostClient> client = start(&reports);
  REQUIRE(client != nullptr);
  void* context = initialize(*client);
  CHECK_EQ(uninitialize(*client, context), 0);
  client->end();
  Provider::reset();
  Provider::set("result.SccGetVersion", "0x00010002");
  CHECK_EQ(getVersion(*client), 0x00010002);
  CHECK(Provider::events() == (std::vector<std::string>{"Load", "SccGetVersion", "Unload"}));
  CHECK_EQ(getVersion(*client), 0x00010002);
  CHECK_EQ(Provider::events().size(), 3u);
  CHECK(reports.empty());
}

// Large calls one after another, each leaving the pages it reached in the
// shared memory to the system: every one is answered in full.
TEST_CASE(host_large_calls_after_their_pages_went_back) {
  Provider::reset();
  Provider::set("queryinfo.status", "5,6");
  std::vector<std::string> reports;
  std::unique_ptr<HostClient> client = start(&reports);
  REQUIRE(client != nullptr);
  void* context = initialize(*client);
  std::vector<std::string> many(100000);
  std::vector<char*> names;
  for (std::size_t i = 0; i < many.size(); ++i) {
    many[i] = "src\\some\\folder\\file-" + std::to_string(i) + ".txt";
    names.push_back(&many[i][0]);
  }
  for (int round = 0; round < 3; ++round) {
    std::vector<scc::Long> statuses(names.size(), -1);
    CHECK_EQ(queryInfo(*client, context, static_cast<scc::Long>(names.size()), names.data(),
                       statuses.data()),
             0);
    CHECK_EQ(statuses[0], 5);
    CHECK_EQ(statuses[1], 6);
    CHECK_EQ(statuses.back(), -1);
  }
  CHECK(client->running());
  CHECK(reports.empty());
}

int main(int argc, char** argv) { return check::runMain(argc, argv); }
