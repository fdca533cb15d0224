// A provider host that breaks the rules of the channel on purpose, for the
// tests of the bridge's client side.  It answers the bridge's hello, and
// then the first call, as the mode (sent as the library path) says:
//
//   good             serves SccGetVersion (42), SccOpenProject and
//                    SccCheckout (5), with one text-out callback during
//                    SccCheckout
//
// The other modes break the reply to the first call, which the tests make
// SccQueryInfo.
//   hello-version    answers hello with another version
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
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/entry_points.h"
#include "core/wire.h"
#include "platform/host_process.h"

namespace {

platform::HostChannel* channel = nullptr;

void sendBytes(const std::vector<std::uint8_t>& bytes) {
  platform::sendToBridge(channel, bytes.data(), bytes.size());
}

void send(wire::Writer& frame) {
  frame.finish();
  sendBytes(frame.bytes());
}

bool receive(std::vector<std::uint8_t>* body) {
  std::uint8_t header[wire::kHeaderSize];
  if (!platform::receiveFromBridge(channel, header, sizeof header)) return false;
  std::uint32_t length = 0;
  if (!wire::bodyLength(header, &length, false)) return false;
  body->resize(length);
  return platform::receiveFromBridge(channel, body->data(), length);
}

void waitForTheEnd() {
  std::vector<std::uint8_t> body;
  while (receive(&body)) {
  }
}

wire::Writer hello(std::uint32_t version) {
  wire::Writer frame(wire::Kind::hello, 0);
  frame.u32(wire::kMagic);
  frame.u32(version);
  frame.u8(1);
  std::uint32_t every = (1u << scc::kEntryCount) - 1;
  frame.u32(every);
  frame.text("");
  return frame;
}

std::vector<std::uint8_t> halfOf(wire::Writer& frame) {
  frame.finish();
  std::vector<std::uint8_t> bytes = frame.bytes();
  bytes.resize(bytes.size() / 2);
  return bytes;
}

// A reply by the rules to SccGetVersion, SccOpenProject, SccCheckout or
// SccQueryInfo (whose statuses it leaves out).
wire::Writer reply(scc::Entry entry, std::int32_t result) {
  wire::Writer frame(wire::Kind::reply, static_cast<std::uint8_t>(entry));
  frame.i32(result);
  if (entry == scc::Entry::openProject) {
    char buffer[wire::kBufferSize] = {};
    for (int i = 0; i < 4; ++i) frame.buffer(buffer);
  }
  if (entry == scc::Entry::queryInfo) frame.words(nullptr, 0);
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  channel = platform::inheritedChannel(argc, argv);
  if (channel == nullptr) return 2;
  std::vector<std::uint8_t> body;
  if (!receive(&body)) return 0;
  wire::Reader in(body.data(), body.size());
  in.u32();
  in.u32();
  std::string mode;
  bool present = false;
  in.text(&mode, &present);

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
    wire::Writer frame(wire::Kind::textOut, 0);
    frame.text("too early");
    frame.i32(1);
    send(frame);
    waitForTheEnd();
    return 0;
  }
  wire::Writer greeting = hello(wire::kVersion);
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
        wire::Writer text(wire::Kind::textOut, 0);
        text.text("working");
        text.i32(1);
        send(text);
        std::vector<std::uint8_t> answer;
        if (!receive(&answer)) return 1;
        wire::Writer frame = reply(entry, 5);
        send(frame);
      } else {
        wire::Writer frame = reply(entry, entry == scc::Entry::getVersion ? 42 : 0);
        send(frame);
      }
      continue;
    }
    if (mode == "oversized") {
      std::uint32_t length = wire::kMaxFrameFromHost + 1;
      std::vector<std::uint8_t> header(4);
      for (unsigned i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(length >> (8 * i));
      sendBytes(header);
    } else if (mode == "empty-frame") {
      sendBytes({0, 0, 0, 0});
    } else if (mode == "truncated" || mode == "truncated-wait") {
      wire::Writer frame = reply(entry, 1);
      sendBytes(halfOf(frame));
      if (mode == "truncated") return 0;
    } else if (mode == "trailing") {
      wire::Writer frame = reply(entry, 1);
      frame.u8(0);
      send(frame);
    } else if (mode == "other-reply") {
      wire::Writer frame = reply(scc::Entry::closeProject, 1);
      send(frame);
    } else if (mode == "unknown-kind") {
      wire::Writer frame(static_cast<wire::Kind>(99), 0);
      send(frame);
    } else if (mode == "huge-text") {
      wire::Writer frame(wire::Kind::textOut, 0);
      frame.u8(1);
      frame.u32(wire::kMaxText + 1);
      frame.i32(1);
      send(frame);
    } else if (mode == "huge-count") {
      wire::Writer frame(wire::Kind::reply, static_cast<std::uint8_t>(entry));
      frame.i32(0);
      frame.u8(1);
      frame.u32(0xffffffffu);
      send(frame);
    } else if (mode == "silent") {
      // Says nothing until the bridge gives up.
    }
    waitForTheEnd();
    return 0;
  }
  return 0;
}
