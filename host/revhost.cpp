// SPDX-License-Identifier: Apache-2.0
// revhost: loads one provider library and serves its entry points to one
// bridge over the channel the bridge started it with.  The provider's
// context and option blocks stay here; the bridge holds handles for them.
// The text-out and populate-list callbacks the provider calls are sent to
// the bridge, and the provider waits for the bridge's answer, serving any
// call the bridge makes from the callback meanwhile; those the bridge handed
// over as fixed are answered here, and what they carried goes to the bridge
// in batches, in order, before any callback that crosses and before the
// reply.  The host ends when the
// channel closes, or with a code of its own (wire::HostExit): at the first
// frame that breaks the rules, at a hello of another version (answered with
// its own), when memory it needs cannot be had.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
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

constexpr int kNoChannel = static_cast<int>(wire::HostExit::noChannel);
constexpr int kBrokenRules = static_cast<int>(wire::HostExit::brokenRules);
constexpr int kOtherVersion = static_cast<int>(wire::HostExit::otherVersion);
constexpr int kNoMemory = static_cast<int>(wire::HostExit::noMemory);
// Handles at once, at most.
constexpr std::uint32_t kMostHandles = 1u << 16;
constexpr std::size_t kKeptFrameBytes = 1u << 20;
// Entries of a batch between two looks at its age.
constexpr std::uint32_t kClockEvery = 16;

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
  // pointers[i - 1]; 0 for null.  holders[i - 1] counts the slots that hold
  // it (a context from SccInitialize until its SccUninitialize, the option
  // slot of each command); one no slot holds is forgotten, and its number
  // is given out again.
  std::vector<void*> pointers;
  std::vector<std::uint32_t> holders;
  std::vector<std::uint32_t> unused;
  std::unordered_map<void*, std::uint32_t> handles;
  std::unordered_map<scc::Long, std::uint32_t> optionSlots;
  // The callbacks reach the bridge only while one of its calls runs here.
  std::atomic<bool> inCall{false};
  // Set while the library is being loaded, which runs its code.
  std::atomic<bool> loading{false};
  bool populating = false;
  // Calls from callbacks the host is in (0: the bridge's call alone).
  std::size_t depth = 0;
  void* callerData = nullptr;  // what SccPopulateList handed the provider
  // The bridge's callbacks answer fixed answers (wire::kFixedTextOutAnswer,
  // kFixedPopulateAnswer): the text-out of the last SccOpenProject, the
  // populate-list callback of the SccPopulateList running.
  bool textOutFixed = false;
  bool populateFixed = false;
  // The callbacks answered here and not yet sent, in order, while there are
  // any; the memory of the last batch, for the next; when its first entry came.
  std::unique_ptr<wire::Writer> batch;
  wire::Storage batchSpare;
  std::chrono::steady_clock::time_point batchSince;
  std::uint32_t batchEntries = 0;
  // Where the channel stands (core/channel_states.h): a frame it does not
  // allow breaks the rules.
  channel::Turns<channel::HostState> turns{channel::HostState::greeting};

  std::uint32_t handleOf(void* pointer) override;
  void* pointerOf(std::uint32_t handle) override;
  // The handle of `pointer`, made when it has none; 0 when the table is full.
  std::uint32_t made(void* pointer);
  void hold(std::uint32_t handle);
  void letGo(std::uint32_t handle);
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

std::uint32_t Host::made(void* pointer) {
  if (pointer == nullptr) return 0;
  auto known = handles.find(pointer);
  if (known != handles.end()) return known->second;
  std::uint32_t handle = 0;
  if (!unused.empty()) {
    handle = unused.back();
    unused.pop_back();
    pointers[handle - 1] = pointer;
  } else if (pointers.size() < kMostHandles) {
    pointers.push_back(pointer);
    holders.push_back(0);
    handle = static_cast<std::uint32_t>(pointers.size());
  } else {
    return 0;
  }
  handles.emplace(pointer, handle);
  return handle;
}

// Every handle a reply carries was made, and is held, by the call's invoke.
std::uint32_t Host::handleOf(void* pointer) { return made(pointer); }

void Host::hold(std::uint32_t handle) {
  if (handle != 0) ++holders[handle - 1];
}

void Host::letGo(std::uint32_t handle) {
  if (handle == 0 || holders[handle - 1] == 0 || --holders[handle - 1] != 0) return;
  handles.erase(pointers[handle - 1]);
  pointers[handle - 1] = nullptr;
  unused.push_back(handle);
}

// Sends the callbacks answered here so far, if any.
void sendBatch() {
  if (host.batch == nullptr) return;
  if (!host.turns.take(channel::Event::sendBatch) || !host.batch->finish() ||
      !platform::sendToBridge(host.channel, host.batch->data(), host.batch->size())) {
    brokenRules();
  }
  host.batchSpare = host.batch->release(kKeptFrameBytes);
  host.batch.reset();
}

// Answers a callback here: what it carried joins the batch, which goes once
// it is large or has waited long enough.
template <typename M>
void batched(wire::Callback callback, M& message) {
  if (host.batch == nullptr) {
    host.batch.reset(new wire::Writer(wire::Kind::batch, 0, std::move(host.batchSpare)));
    host.batchSince = std::chrono::steady_clock::now();
    host.batchEntries = 0;
  }
  wire::addToBatch(*host.batch, callback, message, host);
  // The clock is asked every few entries only: its cost would be a good part
  // of an entry's.
  if (host.batch->size() >= wire::kBatchBytes ||
      (++host.batchEntries % kClockEvery == 0 &&
       std::chrono::steady_clock::now() - host.batchSince >=
           std::chrono::milliseconds(wire::kBatchMs))) {
    sendBatch();
  }
}

void serveCall(wire::Reader& in);

// The memory a call's message reads into, one for each depth of calls from
// callbacks, kept from call to call, so that reading a call's names and
// statuses takes no fresh memory once a call as large has been served.
wire::FieldMemory& memoryForCall() {
  static std::vector<std::unique_ptr<wire::FieldMemory>> byDepth;
  while (byDepth.size() <= host.depth) byDepth.push_back(std::make_unique<wire::FieldMemory>());
  return *byDepth[host.depth];
}

// A call the bridge makes from a callback, while the provider waits in it:
// served as in process, from inside the callback.  It never lies in the
// shared memory, where the call that is waiting lies.
void serveNestedCall(wire::Reader& in) {
  bool callShared = host.callShared;
  bool populating = host.populating;
  bool populateFixed = host.populateFixed;
  void* callerData = host.callerData;
  // Its turns start from idle, and the callback's come back after it.
  channel::Turns<channel::HostState> outerTurns = host.turns;
  host.turns = channel::Turns<channel::HostState>(channel::HostState::idle);
  if (!host.turns.take(channel::Event::receiveCall)) brokenRules();
  host.callShared = false;
  host.inCall = true;
  ++host.depth;
  serveCall(in);
  --host.depth;
  host.turns = outerTurns;
  host.inCall = true;
  host.callShared = callShared;
  host.populating = populating;
  host.populateFixed = populateFixed;
  host.callerData = callerData;
}

// Sends a callback to the bridge and waits for its answer.
template <typename M>
scc::Long callBack(wire::Callback callback, M& message) {
  auto code = static_cast<std::uint8_t>(callback);
  // What was answered here came first.
  sendBatch();
  if (!host.turns.take(channel::Event::sendCallback)) brokenRules();
  send(wire::Kind::callback, code, message, wire::Side::request);
  std::vector<std::uint8_t> answer;
  wire::Body body;
  for (;;) {
    if (!receiveFrame(&answer, false, &body)) std::_Exit(0);
    wire::Reader in(body.bytes, body.size);
    if (in.kind() == wire::Kind::call) {
      serveNestedCall(in);
      continue;
    }
    if (in.kind() != wire::Kind::callbackReply || in.code() != code ||
        !host.turns.take(channel::Event::receiveCallbackReply) ||
        !wire::decode(message, in, wire::Side::response, host)) {
      brokenRules();
    }
    return message.answer;
  }
}

scc::Long PLATFORM_CDECL textOutToBridge(const char* text, scc::Long type) {
  if (!host.inCall) return scc::SCC_MSG_RTN_OK;
  wire::TextOut message;
  message.text.value = text;
  message.type = type;
  if (host.textOutFixed) {
    batched(wire::Callback::textOut, message);
    return wire::kFixedTextOutAnswer;
  }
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
  if (host.populateFixed) {
    batched(wire::Callback::populate, message);
    return wire::kFixedPopulateAnswer;
  }
  return callBack(wire::Callback::populate, message);
}

// The handles of what the provider handed out in a call: made for its
// reply and held by their slots; `given` is the option block the call was
// handed.  Past the table's limit the call fails and the slot stays.
template <typename M>
void keepHandles(scc::Entry entry, M& m, void* given) {
  if constexpr (std::is_same_v<M, wire::Initialize>) {
    std::uint32_t handle = host.made(m.context);
    if (handle == 0 && m.context != nullptr) {
      // No handle can stand for it: the bridge could never hand it back.
      m.result = scc::SCC_E_NONSPECIFICERROR;
      m.context = nullptr;
    }
    host.hold(handle);
  }
  if constexpr (std::is_same_v<M, wire::ContextOnly>) {
    auto known = host.handles.find(m.context);
    if (entry == Entry::uninitialize && known != host.handles.end()) host.letGo(known->second);
  }
  if constexpr (std::is_same_v<M, wire::GetCommandOptions>) {
    if (!m.hasSlot) return;
    std::uint32_t handle = host.made(m.options);
    if (handle == 0 && m.options != nullptr) {
      m.result = scc::SCC_E_NONSPECIFICERROR;
      m.options = given;
      return;
    }
    // The command's slot now holds the new block, and no longer the old one.
    std::uint32_t& slot = host.optionSlots[m.command];
    if (slot == handle) return;
    host.hold(handle);
    host.letGo(slot);
    slot = handle;
  }
  (void)entry;
  (void)given;
}

void serveCall(wire::Reader& in) {
  auto entry = static_cast<Entry>(in.code());
  bool known = wire::withCall(in.code(), [&](auto m) {
    using M = decltype(m);
    wire::FieldMemory& memory = memoryForCall();
    wire::lendMemory(m, memory);
    if (!host.provider.has(entry) || !wire::decode(m, in, wire::Side::request, host)) {
      brokenRules();
    }
    // The callbacks the provider gets are the host's, which ask the bridge.
    if constexpr (std::is_same_v<M, wire::OpenProject>) {
      m.textOutProc = m.textOut ? textOutToBridge : nullptr;
      // The provider may call it during any later call.
      host.textOutFixed = m.textOut && m.textOutFixed;
    }
    if constexpr (std::is_same_v<M, wire::PopulateList>) {
      // The provider sees the bridge's caller data where a pointer here can
      // hold it, and a marker of ours where it cannot.
      auto address = static_cast<std::uintptr_t>(m.callerData);
      host.callerData = address == m.callerData ? reinterpret_cast<void*>(address)
                                                : static_cast<void*>(&callerDataMarker);
      m.callerPointer = host.callerData;
      m.callbackProc = m.callback ? populateToBridge : nullptr;
      host.populateFixed = m.callbackFixed;
      host.populating = true;
    }
    void* given = nullptr;
    if constexpr (std::is_same_v<M, wire::GetCommandOptions>) given = m.options;
    m.result = callEntry(host.provider, entry, m);
    keepHandles(entry, m, given);
    sendBatch();
    host.populating = false;
    host.populateFixed = false;
    // The call is over before its reply is sent: a bridge that ends the
    // host right after the reply must see the library unloaded in order.
    host.inCall = false;
    if (!host.turns.take(channel::Event::sendReply)) brokenRules();
    send(wire::Kind::reply, in.code(), m, wire::Side::response);
    wire::takeMemory(m, memory);
  });
  if (!known) brokenRules();
}

}  // namespace

int main(int argc, char** argv) {
  platform::prepareHostProcess();
  // Whatever needs memory that cannot be had (a huge call's names, a
  // provider's own operator new) ends the host so, for the bridge to say.
  std::set_new_handler([] { std::_Exit(kNoMemory); });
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
      !host.turns.take(channel::Event::receiveHello)) {
    brokenRules();
  }
  // Every version's hello starts with the magic and the version: a bridge
  // of another one is told this host's, and the host ends.
  {
    wire::Reader start(body.bytes, body.size);
    if (start.u32() == wire::kMagic && start.u32() != wire::kVersion) {
      wire::Hello mine;
      mine.error.value = "";
      host.loading = false;
      send(wire::Kind::hello, 0, mine, wire::Side::response);
      return kOtherVersion;
    }
  }
  if (!wire::decode(hello, in, wire::Side::request, host) || hello.magic != wire::kMagic) {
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
