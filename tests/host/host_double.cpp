// SPDX-License-Identifier: Apache-2.0
// A provider host for the tests of the bridge's client side: one that
// serves by the rules, and many that break them on purpose.  It answers the
// bridge's hello, and then the calls, as the mode (sent as the library path,
// or in REVTEST_HOST_MODE) says:
//
//   good             says it has the shared memory, as revhost does, takes
//                    each call from where the bridge put it and writes its
//                    reply over a call that lay in the shared memory; serves
//                    SccGetVersion (42), SccOpenProject, SccCheckout (5)
//                    with one text-out callback, and SccQueryInfo, whose
//                    result says how the call came: 1 for in the shared
//                    memory, plus 2 for announced first
//
// The other modes break the reply to the first call, which the tests make
// SccQueryInfo.
//   hello-version    answers hello with the next version
//   hello-truncated  sends half of its hello and ends
//   oversized        a frame header longer than any frame may be
//   empty-frame      a frame of no bytes
//   truncated        half a reply, then ends
//   truncated-wait   half a reply, then waits for the channel to close
//   trailing         a reply with a byte too many
//   other-reply      the reply of another entry point
//   unknown-kind     a frame of a kind that does not exist
//   huge-text        a text-out callback whose text is longer than allowed
//   huge-count       a reply whose words field counts more than it holds
//   callback-only    a callback while no call runs: before the hello
//   silent           never answers the call
//   deaf             stops reading the channel after its hello, for 30 s
//   shared-unoffered a reply marked as lying in shared memory, from a host
//                    that did not say it has that memory
//   shared-beyond    says it has the shared memory; a reply marked as lying
//                    there that is longer than the memory
//   shared-callback  the same; a callback written there
//
// A host that says it has the shared memory reads the call from there.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/entry_points.h"
#include "core/host_end.h"
#include "core/wire_messages.h"
#include "platform/host_process.h"

namespace {

platform::HostChannel* channel = nullptr;

void sendBytes(const std::vector<std::uint8_t>& bytes) {
  platform::sendToBridge(channel, bytes.data(), bytes.size());
}

void send(wire::Writer& frame) {
  frame.finish();
  sendBytes(std::vector<std::uint8_t>(frame.data(), frame.data() + frame.size()));
}

// How the last frame came.
wire::Body last;

bool receive(std::vector<std::uint8_t>* body) {
  std::vector<std::uint8_t> storage;
  if (wire::receiveFromBridge(channel, &storage, true, &last) != wire::Received::frame) {
    return false;
  }
  body->assign(last.bytes, last.bytes + last.size);
  return true;
}

void sendSharedHeader(std::uint32_t length) {
  std::uint8_t header[wire::kHeaderSize];
  wire::sharedHeader(length, header);
  sendBytes(std::vector<std::uint8_t>(header, header + sizeof header));
}

void waitForTheEnd() {
  std::vector<std::uint8_t> body;
  while (receive(&body)) {
  }
}

wire::Writer hello(std::uint32_t version, bool shared = false) {
  wire::Hello message;
  message.version = version;
  message.loaded = true;
  message.shared = shared;
  message.exported = (1u << scc::kEntryCount) - 1;
  message.error.value = "";
  wire::Writer frame(wire::Kind::hello, 0);
  wire::encode(message, frame, wire::Side::response);
  return frame;
}

std::vector<std::uint8_t> halfOf(wire::Writer& frame) {
  frame.finish();
  std::vector<std::uint8_t> bytes(frame.data(), frame.data() + frame.size());
  bytes.resize(bytes.size() / 2);
  return bytes;
}

// A reply by the rules to the call in `body`, with `result`: the call's
// fields sent back where its message says so; into `area` when it is given.
wire::Writer reply(const std::vector<std::uint8_t>& body, std::int32_t result,
                   std::uint8_t* area = nullptr, std::size_t areaSize = 0) {
  wire::Reader in(body.data(), body.size());
  wire::Writer frame(wire::Kind::reply, in.code(), wire::Storage{}, area, areaSize);
  wire::withCall(in.code(), [&](auto message) {
    wire::decode(message, in, wire::Side::request);
    message.result = result;
    wire::encode(message, frame, wire::Side::response);
  });
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  channel = platform::inheritedChannel(argc, argv);
  if (channel == nullptr) return 2;
  std::vector<std::uint8_t> body;
  if (!receive(&body)) return 0;
  wire::Reader in(body.data(), body.size());
  wire::Hello greeted;
  wire::decode(greeted, in, wire::Side::request);
  // The mode may come from the environment instead, for a tool that names
  // a real library.
  const char* chosen = std::getenv("REVTEST_HOST_MODE");
  std::string mode = chosen != nullptr                  ? chosen
                     : greeted.library.value != nullptr ? greeted.library.value
                                                        : "";

  if (mode == "hello-version") {
    wire::Writer frame = hello(wire::kVersion + 1);
    send(frame);
    waitForTheEnd();
    return 0;
  }
  if (mode == "hello-truncated") {
    wire::Writer frame = hello(wire::kVersion);
    sendBytes(halfOf(frame));
    return 0;
  }
  if (mode == "callback-only") {
    wire::TextOut message;
    message.text.value = "too early";
    message.type = 1;
    wire::Writer frame(wire::Kind::callback, static_cast<std::uint8_t>(wire::Callback::textOut));
    wire::encode(message, frame, wire::Side::request);
    send(frame);
    waitForTheEnd();
    return 0;
  }
  std::size_t areaSize = 0;
  std::uint8_t* area = platform::sharedFromBridge(channel, &areaSize);
  bool shared = mode == "good" || mode == "shared-beyond" || mode == "shared-callback";
  if (shared && area == nullptr) return 4;
  wire::Writer greeting = hello(wire::kVersion, shared);
  send(greeting);
  if (mode == "deaf") {
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 0;
  }

  while (receive(&body)) {
    wire::Reader call(body.data(), body.size());
    auto entry = static_cast<scc::Entry>(call.code());
    if (mode == "good") {
      if (entry == scc::Entry::checkout) {
        wire::TextOut message;
        message.text.value = "working";
        message.type = 1;
        wire::Writer text(wire::Kind::callback, static_cast<std::uint8_t>(wire::Callback::textOut));
        wire::encode(message, text, wire::Side::request);
        send(text);
        // The reply goes where the call lay, which the answer does not change.
        bool callShared = last.shared;
        std::vector<std::uint8_t> answer;
        if (!receive(&answer)) return 1;
        last.shared = callShared;
      }
      std::int32_t result = entry == scc::Entry::getVersion ? 42
                            : entry == scc::Entry::checkout ? 5
                            : entry == scc::Entry::queryInfo
                                ? (last.shared ? 1 : 0) + (last.announced ? 2 : 0)
                                : 0;
      wire::Writer frame = last.shared ? reply(body, result, area, areaSize) : reply(body, result);
      sendBytes(std::vector<std::uint8_t>(frame.channelBytes(),
                                          frame.channelBytes() + frame.channelSize()));
      continue;
    }
    if (mode == "oversized") {
      std::uint32_t length = wire::kMaxFrame + 1;
      std::vector<std::uint8_t> header(4);
      for (unsigned i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(length >> (8 * i));
      sendBytes(header);
    } else if (mode == "empty-frame") {
      sendBytes({0, 0, 0, 0});
    } else if (mode == "truncated" || mode == "truncated-wait") {
      wire::Writer frame = reply(body, 1);
      sendBytes(halfOf(frame));
      if (mode == "truncated") return 0;
    } else if (mode == "trailing") {
      wire::Writer frame = reply(body, 1);
      frame.u8(0);
      send(frame);
    } else if (mode == "other-reply") {
      wire::ContextOnly other;
      other.result = 1;
      wire::Writer frame(wire::Kind::reply, static_cast<std::uint8_t>(scc::Entry::closeProject));
      wire::encode(other, frame, wire::Side::response);
      send(frame);
    } else if (mode == "unknown-kind") {
      wire::Writer frame(static_cast<wire::Kind>(99), 0);
      send(frame);
    } else if (mode == "huge-text") {
      wire::Writer frame(wire::Kind::callback, static_cast<std::uint8_t>(wire::Callback::textOut));
      frame.u8(1);
      frame.u32(wire::kMaxMessage + 1);
      frame.i32(1);
      send(frame);
    } else if (mode == "broken-batch" || mode == "batch-other-code" || mode == "empty-batch") {
      // A batch: one entry by the rules, then one of no callback; the same
      // of code 1; none at all.
      wire::Writer frame(wire::Kind::batch, mode == "batch-other-code" ? 1 : 0);
      if (mode != "empty-batch") {
        wire::TextOut message;
        message.text.value = "batched";
        message.type = 1;
        wire::addToBatch(frame, wire::Callback::textOut, message);
      }
      if (mode == "broken-batch") frame.u8(wire::kCallbackCount);
      send(frame);
    } else if (mode == "huge-count") {
      // SccQueryInfo's reply: result, count, then statuses.
      wire::Writer frame(wire::Kind::reply, static_cast<std::uint8_t>(entry));
      frame.i32(0);
      frame.i32(2);
      frame.u8(1);
      frame.u32(0xffffffffu);
      send(frame);
    } else if (mode == "shared-unoffered") {
      sendSharedHeader(2);
    } else if (mode == "shared-beyond") {
      sendSharedHeader(static_cast<std::uint32_t>(areaSize));
    } else if (mode == "shared-callback") {
      wire::TextOut message;
      message.text.value = "from shared memory";
      message.type = 1;
      wire::Writer frame(wire::Kind::callback, static_cast<std::uint8_t>(wire::Callback::textOut),
                         wire::Storage{}, area, areaSize);
      wire::encode(message, frame, wire::Side::request);
      sendSharedHeader(static_cast<std::uint32_t>(frame.size() - wire::kHeaderSize));
    } else if (mode == "silent") {
      // Says nothing until the bridge gives up.
    }
    waitForTheEnd();
    return 0;
  }
  return 0;
}
