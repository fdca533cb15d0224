// SPDX-License-Identifier: Apache-2.0
// revhost: loads one provider library and serves its entry points to one
// bridge over the channel the bridge started it with.  The provider's
// context and option blocks stay here; the bridge holds handles for them.
// The text-out and populate-list callbacks the provider calls are sent to
// the bridge, and the provider waits for the bridge's answer.  The host ends
// when the channel closes, or at the first frame that breaks the rules.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/channel_states.h"
#include "core/entry_points.h"
#include "core/host_end.h"
#include "core/wire_messages.h"
#include "platform/host_process.h"
#include "platform/module.h"

namespace {

using scc::Entry;

// Exit codes of the host itself.
constexpr int kNoChannel = 2;
constexpr int kBrokenRules = 3;
constexpr std::uint32_t kMostHandles = 1u << 16;
constexpr std::size_t kKeptFrameBytes = 1u << 20;

struct Host : wire::Handles {
  platform::HostChannel* channel = nullptr;
  InProcessEntryPoints provider;
  std::vector<std::uint8_t> frame;
  // The memory of the last frame sent, for the next one (a reply of 10,000
  // statuses is 40 KB).
  wire::Storage spare;
  bool shared = false;      // call frames may lie in shared memory
  bool callShared = false;  // this one does, and so may its reply
  // Handles of the context and option blocks: handle i stands for
  // pointers[i - 1]; 0 for null.
  std::vector<void*> pointers;
  std::unordered_map<void*, std::uint32_t> handles;
  // The callbacks reach the bridge only while one of its calls runs here.
  std::atomic<bool> inCall{false};
  // Set while the library is being loaded, which runs its code.
  std::atomic<bool> loading{false};
  bool populating = false;
  void* callerData = nullptr;  // what SccPopulateList handed the provider
  // Where the channel stands (core/channel_states.h): a frame it does not
  // allow breaks the rules.
  channel::Turns<channel::HostState> turns{channel::HostState::greeting};

  std::uint32_t handleOf(void* pointer) override;
  void* pointerOf(std::uint32_t handle) override;
};

Host host;
int callerDataMarker;

[[noreturn]] void brokenRules() { std::_Exit(kBrokenRules); }

// A frame from the bridge, false at the end of the channel; its fields are
// checked as they are decoded.  Only a call may lie in shared memory.
bool receiveFrame(std::vector<std::uint8_t>* storage, bool call, wire::Body* body) {
  switch (wire::receiveFromBridge(host.channel, storage, call && host.shared, body)) {
    case wire::Received::frame:
      return true;
    case wire::Received::closed:
      return false;
    case wire::Received::broken:
      break;
  }
  brokenRules();
}

// Sends a frame; a reply goes into the shared memory when it fits there,
// over the call it answers (whose fields the message holds copies of by
// now), and only its header crosses the channel.
template <typename M>
void send(wire::Kind kind, std::uint8_t code, M& message, wire::Side side) {
  std::size_t areaSize = 0;
  std::uint8_t* area = kind == wire::Kind::reply && host.callShared
                           ? platform::sharedFromBridge(host.channel, &areaSize)
                           : nullptr;
  wire::Writer frame(kind, code, std::move(host.spare), area, areaSize);
  if (!wire::encode(message, frame, side, host) ||
      !platform::sendToBridge(host.channel, frame.channelBytes(), frame.channelSize())) {
    brokenRules();
  }
  host.spare = frame.release(kKeptFrameBytes);
}

void* Host::pointerOf(std::uint32_t handle) {
  return handle != 0 && handle <= pointers.size() ? pointers[handle - 1] : nullptr;
}

std::uint32_t Host::handleOf(void* pointer) {
  if (pointer == nullptr) return 0;
  auto known = handles.find(pointer);
  if (known != handles.end()) return known->second;
  if (pointers.size() >= kMostHandles) brokenRules();
  pointers.push_back(pointer);
  auto handle = static_cast<std::uint32_t>(pointers.size());
  handles.emplace(pointer, handle);
  return handle;
}

// Sends a callback to the bridge and waits for its answer.
template <typename M>
scc::Long callBack(wire::Callback callback, M& message) {
  auto code = static_cast<std::uint8_t>(callback);
  if (!host.turns.take(channel::Event::sendCallback)) brokenRules();
  send(wire::Kind::callback, code, message, wire::Side::request);
  std::vector<std::uint8_t> answer;
  wire::Body body;
  if (!receiveFrame(&answer, false, &body)) std::_Exit(0);
  wire::Reader in(body.bytes, body.size);
  if (in.kind() != wire::Kind::callbackReply || in.code() != code ||
      !host.turns.take(channel::Event::receiveCallbackReply) ||
      !wire::decode(message, in, wire::Side::response, host)) {
    brokenRules();
  }
  return message.answer;
}

scc::Long PLATFORM_CDECL textOutToBridge(const char* text, scc::Long type) {
  if (!host.inCall) return scc::SCC_MSG_RTN_OK;
  wire::TextOut message;
  message.text.value = text;
  message.type = type;
  return callBack(wire::Callback::textOut, message);
}

scc::Bool PLATFORM_CDECL populateToBridge(void* callerData, scc::Bool keep, scc::Long status,
                                          const char* fileName) {
  if (!host.populating) return 1;
  wire::Populate message;
  message.ours = callerData == host.callerData;
  message.keep = keep;
  message.status = status;
  message.fileName.value = fileName;
  return callBack(wire::Callback::populate, message);
}

void serveCall(wire::Reader& in) {
  auto entry = static_cast<Entry>(in.code());
  bool known = wire::withCall(in.code(), [&](auto m) {
    using M = decltype(m);
    if (!host.provider.has(entry) || !wire::decode(m, in, wire::Side::request, host)) {
      brokenRules();
    }
    // The callbacks the provider gets are the host's, which ask the bridge.
    if constexpr (std::is_same_v<M, wire::OpenProject>) {
      m.textOutProc = m.textOut ? textOutToBridge : nullptr;
    }
    if constexpr (std::is_same_v<M, wire::PopulateList>) {
      // The provider sees the bridge's caller data where a pointer here can
      // hold it, and a marker of ours where it cannot.
      auto address = static_cast<std::uintptr_t>(m.callerData);
      host.callerData = address == m.callerData ? reinterpret_cast<void*>(address)
                                                : static_cast<void*>(&callerDataMarker);
      m.callerPointer = host.callerData;
      m.callbackProc = m.callback ? populateToBridge : nullptr;
      host.populating = true;
    }
    m.result = callEntry(host.provider, entry, m);
    host.populating = false;
    // The call is over before its reply is sent: a bridge that ends the
    // host right after the reply must see the library unloaded in order.
    host.inCall = false;
    if (!host.turns.take(channel::Event::sendReply)) brokenRules();
    send(wire::Kind::reply, in.code(), m, wire::Side::response);
  });
  if (!known) brokenRules();
}

}  // namespace

int main(int argc, char** argv) {
  platform::prepareHostProcess();
  host.channel = platform::inheritedChannel(argc, argv);
  if (host.channel == nullptr) return kNoChannel;
  // A bridge that goes away while the provider's code runs for it ends the
  // host at once.
  platform::endWithTheBridge(host.channel, [] { return host.loading || host.inCall; });

  wire::Body body;
  if (!receiveFrame(&host.frame, false, &body)) return 0;
  host.loading = true;
  wire::Reader in(body.bytes, body.size);
  wire::Hello hello;
  if (in.kind() != wire::Kind::hello || in.code() != 0 ||
      !host.turns.take(channel::Event::receiveHello) ||
      !wire::decode(hello, in, wire::Side::request, host) || hello.magic != wire::kMagic ||
      hello.version != wire::kVersion) {
    brokenRules();
  }
  platform::Module* library =
      hello.library.value != nullptr ? platform::loadModule(hello.library.value) : nullptr;
  host.provider.resolve(library);
  hello.loaded = library != nullptr;
  for (int i = 0; i < scc::kEntryCount; ++i) {
    if (host.provider.has(static_cast<Entry>(i))) hello.exported |= 1u << i;
  }
  // The loader's reason, for the bridge to report, when the library did not load.
  std::string loadError = library != nullptr ? "" : platform::lastLoadError();
  hello.error.value = loadError.c_str();
  std::size_t sharedSize = 0;
  host.shared = platform::sharedFromBridge(host.channel, &sharedSize) != nullptr;
  hello.shared = host.shared;
  host.loading = false;
  host.turns.take(channel::Event::sendHello);
  send(wire::Kind::hello, 0, hello, wire::Side::response);

  while (receiveFrame(&host.frame, true, &body)) {
    host.callShared = body.shared;
    wire::Reader call(body.bytes, body.size);
    if (body.announced && !host.turns.take(channel::Event::receiveAnnouncement)) brokenRules();
    if (call.kind() != wire::Kind::call || !host.turns.take(channel::Event::receiveCall)) {
      brokenRules();
    }
    host.inCall = true;
    serveCall(call);
    host.inCall = false;
  }
  // The channel closed: the bridge is done with this provider.
  platform::freeModule(library);
  return 0;
}
