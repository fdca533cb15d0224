// SPDX-License-Identifier: Apache-2.0
#include "core/host_client.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <type_traits>

#include "core/wire_messages.h"

namespace {

using scc::Entry;

// How long a host that is asked to end may take to unload its library.
constexpr int kEndWaitMs = platform::kUnloadMs;
// How long a host that has failed may take to be collected before it is
// ended by force.
constexpr int kFailedWaitMs = 2000;
// The largest frame whose memory is kept for the next call.
constexpr std::size_t kKeptFrameBytes = 16u << 20;
// Bytes of the shared memory that stay with the processes after a call;
// what a larger one reached is given back.
constexpr std::size_t kKeptSharedBytes = 1u << 20;

// Returns the limit in milliseconds, or -1 for no limit when the variable is unset, empty or not a
// plain positive decimal number. "5000" gives 5000, while "5000ms" stops strtol at the "m" and "0"
// fails the range check, so both give -1.
int timeoutFromEnvironment() {
  const char* text = std::getenv("REVBRIDGE_HOST_TIMEOUT_MS");
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 0x7fffffffL) return -1;
  return static_cast<int>(value);
}

}  // namespace

int HostClient::environmentTimeout() { return timeoutFromEnvironment(); }

// Takes over `host`: from here on end() or fail() gives it back to the platform.
HostClient::HostClient(platform::HostProcess* host)
    : host_(host), timeoutMs_(timeoutFromEnvironment()) {}

HostClient::~HostClient() { end(); }

std::unique_ptr<HostClient> HostClient::start(platform::Machine machine, const char* libraryPath,
                                              Fault* why) {
  return startProgram(platform::hostProgramPath(machine).c_str(), libraryPath, why);
}

std::unique_ptr<HostClient> HostClient::startProgram(const char* program, const char* libraryPath,
                                                     Fault* why) {
  int timeoutMs = timeoutFromEnvironment();
  Attempt attempt;
  std::unique_ptr<HostClient> client = greet(platform::startHostProgram(program, timeoutMs),
                                             program, libraryPath, timeoutMs, &attempt);
  if (why != nullptr) *why = attempt.fault;
  return client;
}

HostClient::Attempt HostClient::attempt(platform::Machine machine, const char* libraryPath,
                                        int timeoutMs) {
  Attempt attempt;
  std::string program = platform::hostProgramPath(machine);
  platform::HostProcess* host = platform::startHostProgram(program.c_str(), timeoutMs);
  attempt.hostStarted = host != nullptr;
  attempt.client = greet(host, program, libraryPath, timeoutMs, &attempt);
  return attempt;
}

std::unique_ptr<HostClient> HostClient::greet(platform::HostProcess* host,
                                              const std::string& program, const char* libraryPath,
                                              int timeoutMs, Attempt* attempt) {
  if (host == nullptr) return nullptr;
  std::unique_ptr<HostClient> client(new (std::nothrow) HostClient(host));
  if (client == nullptr) {
    platform::endHost(host, 0);
    return nullptr;
  }
  client->timeoutMs_ = timeoutMs;
  client->program_ = program;
  client->library_ = libraryPath != nullptr ? libraryPath : "";
  wire::Hello hello;
  hello.library.value = libraryPath;
  wire::Writer frame(wire::Kind::hello, 0);
  client->startTheClock();
  client->turns_.take(channel::Event::sendHello);
  if (!wire::encode(hello, frame, wire::Side::request) ||
      !client->send("start", frame.data(), frame.size()) || !client->receive("start")) {
    if (attempt != nullptr) attempt->fault = client->fault_;
    return nullptr;
  }
  wire::Reader in(client->frame_.data(), client->frame_.size());
  if (in.kind() != wire::Kind::hello) return nullptr;
  // Every version's hello starts with the magic and the version.
  wire::Reader start(client->frame_.data(), client->frame_.size());
  std::uint32_t magic = start.u32();
  std::uint32_t version = start.u32();
  if (!start.failed() && magic == wire::kMagic && version != wire::kVersion) {
    client->fail("start",
                 program + " speaks version " + std::to_string(version) +
                     " of the provider host's channel and this bridge version " +
                     std::to_string(wire::kVersion) +
                     ": install the provider host of the same build as the bridge beside it",
                 kFailedWaitMs);
    client->fault_.otherVersion = true;
    client->fault_.hostVersion = version;
    if (attempt != nullptr) attempt->fault = client->fault_;
    return nullptr;
  }
  if (!wire::decode(hello, in, wire::Side::response) || hello.magic != wire::kMagic ||
      hello.version != wire::kVersion || !client->turns_.take(channel::Event::receiveHello)) {
    return nullptr;
  }
  client->exported_ = hello.exported;
  if (hello.shared) client->shared_ = platform::sharedWithHost(host, &client->sharedSize_);
  if (!hello.loaded) {
    if (attempt != nullptr && hello.error.value != nullptr) attempt->loadError = hello.error.value;
    return nullptr;
  }
  return client;
}

// Each entry point is one bit, numbered by its place in the enum. Entry::get is 6, so an exported_
// of 0x40 has it and lacks checkout, which is bit 7. The bits stay as they are after the host has
// ended, so this does not tell whether a call can still be made.
bool HostClient::has(Entry entry) const {
  return (exported_ >> static_cast<unsigned>(entry) & 1u) != 0;
}

void HostClient::end() {
  platform::ScopedLock turn(turn_);
  if (host_ == nullptr) return;
  platform::endHost(host_, kEndWaitMs);
  host_ = nullptr;
  shared_ = nullptr;
  turns_.end();
  ended_ = true;
  // Nothing of the calls' memory is needed any more.
  std::vector<std::uint8_t>().swap(frame_);
  spare_ = wire::Storage();
}

NamesLoan HostClient::lendNames(Entry entry) {
  // A call from a callback: the outer call's frame lies in the memory.
  if (turnHolder_.load() == std::this_thread::get_id()) return NamesLoan();
  std::size_t at = 0;
  wire::withCall(static_cast<std::uint8_t>(entry), [&](auto m) { at = wire::namesBlockAt(m); });
  if (at == 0) return NamesLoan();
  turn_.lock();
  if (host_ == nullptr || shared_ == nullptr || at >= sharedSize_) {
    turn_.unlock();
    return NamesLoan();
  }
  turnHolder_ = std::this_thread::get_id();
  lent_ = true;
  lentRoom_ = reinterpret_cast<const char*>(shared_ + at);
  placedEntries_ = nullptr;
  return lend(reinterpret_cast<char*>(shared_ + at), sharedSize_ - at);
}

void HostClient::namesPlaced(char* const* entries, std::int32_t count, std::size_t bytes) {
  placedEntries_ = entries;
  placedCount_ = count;
  placedBytes_ = bytes;
}

void HostClient::loanEnded() {
  lent_ = false;
  lentRoom_ = nullptr;
  placedEntries_ = nullptr;
  turnHolder_ = std::thread::id();
  turn_.unlock();
}

scc::Long HostClient::keptVersion() {
  if (!versionKept_) {
    // As in process, where the library stays loaded: SccGetVersion takes no
    // context, and the provider answers it.
    std::unique_ptr<HostClient> again = startProgram(program_.c_str(), library_.c_str());
    if (again != nullptr && again->has(Entry::getVersion)) {
      wire::GetVersion m;
      version_ = again->getVersion(m);
      versionKept_ = again->running();
    }
  }
  return versionKept_ ? version_ : scc::SCC_E_NONSPECIFICERROR;
}

void HostClient::fail(const char* entry, const std::string& what, int waitMs, bool timedOut) {
  if (host_ == nullptr) return;
  std::string how = platform::endHost(host_, waitMs);
  host_ = nullptr;
  shared_ = nullptr;
  turns_.end();
  // A host that ended says why by its exit code when the code is its own.
  static const char kExited[] = "exit code ";
  const char* words = how.compare(0, sizeof kExited - 1, kExited) == 0
                          ? wire::hostExitWords(std::atoi(how.c_str() + sizeof kExited - 1))
                          : nullptr;
  fault_ = {entry,
            !what.empty()      ? what
            : words != nullptr ? words
                               : "the host ended",
            how, timedOut};
  if (report_) {
    report_(std::string("Provider host failed in ") + entry + ": " + fault_.what + " (" + how +
            ")");
  }
}

// Sets one deadline that the sends and receives after it share, rather than giving each of them
// the full limit.
void HostClient::startTheClock() {
  if (timeoutMs_ >= 0) {
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
  }
}

// -1 means no limit, as in timeoutMs_. A deadline already passed gives 0 and never a negative
// number, which would read as no limit: with 5000 ms allowed and 5200 ms gone, the difference of
// -200 becomes 0.
int HostClient::msLeft() const {
  if (timeoutMs_ < 0) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                  deadline_ - std::chrono::steady_clock::now())
                  .count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool HostClient::failed(const char* entry, platform::ChannelStatus status) {
  switch (status) {
    case platform::ChannelStatus::ok:
      return false;
    case platform::ChannelStatus::closed:
      fail(entry, "", kFailedWaitMs);
      break;
    case platform::ChannelStatus::timedOut:
      fail(entry, "no answer within " + std::to_string(timeoutMs_) + " ms", 0, true);
      break;
    case platform::ChannelStatus::failed:
      fail(entry, "the channel broke", kFailedWaitMs);
      break;
  }
  return true;
}

bool HostClient::send(const char* entry, const std::uint8_t* bytes, std::size_t size) {
  if (host_ == nullptr) return false;
  return !failed(entry, platform::sendToHost(host_, bytes, size, msLeft()));
}

bool HostClient::receive(const char* entry, bool shared) {
  if (host_ == nullptr) return false;
  std::uint8_t header[wire::kHeaderSize];
  platform::ChannelStatus status =
      platform::receiveFromHost(host_, header, sizeof header, msLeft());
  std::uint32_t length = 0;
  bool inShared = false;
  if (status == platform::ChannelStatus::ok) {
    if (!wire::bodyLength(header, &length, &inShared) ||
        (inShared && (!shared || shared_ == nullptr || length > sharedSize_ - wire::kHeaderSize))) {
      fail(entry, "a message of a wrong length", 0);
      return false;
    }
  }
  if (status == platform::ChannelStatus::ok && inShared) {
    sharedReached_ = std::max<std::size_t>(sharedReached_, wire::kHeaderSize + length);
    frame_.resize(length);
    std::memcpy(frame_.data(), shared_ + wire::kHeaderSize, length);
    if (frame_[0] != static_cast<std::uint8_t>(wire::Kind::reply)) {
      fail(entry, "a message out of turn", 0);
      return false;
    }
  } else if (status == platform::ChannelStatus::ok) {
    // Taken in steps that double, so that a header promising more than
    // arrives costs no more memory than what did arrive.
    std::size_t have = 0;
    while (have < length && status == platform::ChannelStatus::ok) {
      std::size_t step =
          std::min<std::size_t>(length - have, std::max<std::size_t>(have, 1u << 20));
      frame_.resize(have + step);
      status = platform::receiveFromHost(host_, frame_.data() + have, step, msLeft());
      have += step;
    }
    frame_.resize(length);
  }
  if (failed(entry, status)) return false;
  // A batch is checked entry by entry as it is run (replayBatch): those
  // before a broken entry run, as callbacks before a broken frame would.
  bool batch = frame_.size() >= 2 && frame_[0] == static_cast<std::uint8_t>(wire::Kind::batch);
  if (!batch && !wire::wellFormed(frame_.data(), frame_.size(), true)) {
    fail(entry, "a malformed message", 0);
    return false;
  }
  return true;
}

bool HostClient::exchange(Entry entry, const wire::Writer& call) {
  const char* name = scc::entryName(entry);
  turns_.take(channel::Event::sendCall);
  if (!send(name, call.channelBytes(), call.channelSize())) return false;
  // The reply may lie where the call did, unless this call is made from a
  // callback of another, whose frame still lies there.
  bool replyShared = call.inArea();
  for (;;) {
    if (!receive(name, replyShared)) return false;
    wire::Reader in(frame_.data(), frame_.size());
    if (in.kind() == wire::Kind::reply) {
      if (in.code() != static_cast<std::uint8_t>(entry)) {
        fail(name, "a reply to another call", 0);
        return false;
      }
      turns_.take(channel::Event::receiveReply);
      return true;
    }
    if (in.kind() == wire::Kind::batch) {
      if (!turns_.take(channel::Event::receiveBatch)) {
        fail(name, "a message out of turn", 0);
        return false;
      }
      if (!replayBatch()) {
        fail(name, "a malformed message", 0);
        return false;
      }
      continue;
    }
    if (in.kind() != wire::Kind::callback || !turns_.take(channel::Event::receiveCallback)) {
      fail(name, "a message out of turn", 0);
      return false;
    }
    if (!serveCallback(name)) return false;
  }
}

bool HostClient::serveCallback(const char* entry) {
  // The callback may call the provider, whose frames come into frame_: the
  // callback's own stays here meanwhile.
  std::vector<std::uint8_t> frame;
  frame.swap(frame_);
  bool answered = answerCallback(entry, frame);
  if (frame_.empty()) frame_.swap(frame);
  return answered;
}

bool HostClient::replayBatch() {
  ++batches_;
  // The callbacks were handed over as fixed: their answers are the host's
  // already, and they call nothing.
  wire::Reader in(frame_.data(), frame_.size());
  if (in.code() != 0) return false;
  return wire::forEachInBatch(in, [this](auto& m) {
    using M = std::decay_t<decltype(m)>;
    if constexpr (std::is_same_v<M, wire::TextOut>) {
      if (textOut_ != nullptr) textOut_(m.text.value, m.type);
    } else {
      if (populate_ != nullptr) {
        populate_(m.ours ? callerData_ : nullptr, m.keep, m.status, m.fileName.value);
      }
    }
  });
}

bool HostClient::answerCallback(const char* entry, const std::vector<std::uint8_t>& frame) {
  wire::Reader in(frame.data(), frame.size());
  auto callback = static_cast<wire::Callback>(in.code());
  wire::Writer answer(wire::Kind::callbackReply, in.code());
  // The frame was checked when it came: it decodes.
  if (callback == wire::Callback::textOut) {
    wire::TextOut m;
    wire::decode(m, in, wire::Side::request);
    m.answer = textOut_ != nullptr ? textOut_(m.text.value, m.type) : scc::SCC_MSG_RTN_OK;
    wire::encode(m, answer, wire::Side::response);
  } else {
    wire::Populate m;
    wire::decode(m, in, wire::Side::request);
    // Only the caller data of this call reaches the callback: any other
    // value the provider made up is not an address in this process.
    m.answer = populate_ != nullptr
                   ? populate_(m.ours ? callerData_ : nullptr, m.keep, m.status, m.fileName.value)
                   : 1;
    wire::encode(m, answer, wire::Side::response);
  }
  turns_.take(channel::Event::sendCallbackReply);
  return send(entry, answer.data(), answer.size());
}

template <typename M>
bool HostClient::call(Entry entry, M& message) {
  if (host_ == nullptr) return false;
  const char* name = scc::entryName(entry);
  // Both frames of the call must fit the channel's limit, which the host
  // checks too: a call over it is not made, and the host goes on.
  std::string refused;
  std::uint64_t replyBytes = wire::measure(message, wire::Side::response);
  std::uint8_t* area = calling_ ? nullptr : shared_;
  // A host that sleeps between calls is woken while a large call is
  // written, not after.  A call refused after its announcement (too large,
  // or no memory for its frame) leaves the announcement alone on the
  // channel, which the host takes (core/host_end.cpp).
  if (area != nullptr && wire::namesIn(message) >= wire::kAnnouncedNames &&
      replyBytes <= wire::kMaxFrame) {
    std::uint8_t coming[wire::kHeaderSize];
    wire::callComingHeader(coming);
    startTheClock();
    turns_.take(channel::Event::sendAnnouncement);
    if (!send(name, coming, sizeof coming)) return false;
  }
  // Names the borrower of a loan wrote in its room are taken where they lie,
  // for this call only.
  if (lent_ && area != nullptr && placedEntries_ != nullptr) {
    wire::PlaceNames place(placedEntries_, placedCount_, lentRoom_, placedBytes_);
    message.fields(place);
    placedEntries_ = nullptr;
  }
  wire::Writer frame(wire::Kind::call, static_cast<std::uint8_t>(entry), std::move(spare_), area,
                     sharedSize_);
  try {
    if (!wire::encode(message, frame, wire::Side::request)) {
      refused = "the call needs " + std::to_string(frame.needed()) + " bytes";
    } else if (replyBytes > wire::kMaxFrame) {
      refused = "its reply needs " + std::to_string(replyBytes) + " bytes";
    }
    if (!refused.empty()) {
      refused += ", more than the channel's limit of " + std::to_string(wire::kMaxFrame) + " bytes";
    }
  } catch (const std::bad_alloc&) {
    refused = "there is no memory for its " + std::to_string(frame.needed()) + " bytes";
  }
  if (!refused.empty()) {
    spare_ = frame.release(kKeptFrameBytes);
    if (report_) report_(std::string("Provider host not called for ") + name + ": " + refused);
    return false;
  }
  if (frame.tookPlacedNames()) ++namesInPlace_;
  bool outer = !calling_;
  calling_ = true;
  // A call made from a callback has what is left of the call's time, and
  // turns of its own from idle; the callback's come back after it.
  if (outer) startTheClock();
  channel::Turns<channel::BridgeState> outerTurns = turns_;
  if (!outer) turns_ = channel::Turns<channel::BridgeState>(channel::BridgeState::idle);
  if (frame.inArea()) sharedReached_ = frame.size();
  bool made = exchange(entry, frame);
  if (outer) calling_ = false;
  if (!outer && !turns_.ended()) turns_ = outerTurns;
  // The pages a large call reached in the shared memory go back to the
  // system (the call is over: neither process reads them until the next).
  if (frame.inArea() && sharedReached_ > kKeptSharedBytes) {
    platform::releaseShared(host_, kKeptSharedBytes, sharedReached_);
  }
  if (frame.inArea()) sharedReached_ = 0;
  spare_ = frame.release(kKeptFrameBytes);
  if (!made) return false;
  // Checked when it came: it decodes.
  wire::Reader in(frame_.data(), frame_.size());
  wire::decode(message, in, wire::Side::response);
  return true;
}

namespace {

// A words field of a reply is copied into the caller's array, which has
// room for the request's count of entries.
struct ReplyRoom : wire::SkipFields {
  void words(wire::Way, wire::Words& field, std::int32_t count) { field.room = count; }
};

// Calls f(callers, field) for each value of a message that goes both ways,
// with where the caller keeps it (null: in the field).
template <typename M, typename F>
void bothWays(M& m, F f) {
  if constexpr (std::is_same_v<M, wire::Initialize>) {
    f(m.contextAt, m.context);
    f(m.capabilitiesAt, m.capabilities);
    f(m.checkoutCommentLengthAt, m.checkoutCommentLength);
    f(m.commentLengthAt, m.commentLength);
  }
  if constexpr (std::is_same_v<M, wire::GetProjPath>) f(m.isNewAt, m.isNew);
  if constexpr (std::is_same_v<M, wire::GetCommandOptions>) f(m.optionsAt, m.options);
}

}  // namespace

template <typename M>
scc::Long HostClient::forward(Entry entry, M& m) {
  // A call from a callback of the call that holds the turn, on its thread,
  // is served inside that call, as in process; a call on a loan of this
  // thread has the loan's turn; any other waits for the turn.
  bool held = turnHolder_.load() == std::this_thread::get_id();
  bool nested = held && calling_;
  if (!held) {
    turn_.lock();
    turnHolder_ = std::this_thread::get_id();
  }
  struct Release {
    HostClient& client;
    bool held;
    ~Release() {
      if (held) return;
      client.turnHolder_ = std::thread::id();
      client.turn_.unlock();
    }
  } release{*this, held};
  if constexpr (std::is_same_v<M, wire::GetVersion>) {
    if (host_ == nullptr && ended_) return keptVersion();
  }
  ReplyRoom room;
  m.fields(room);
  if constexpr (std::is_same_v<M, wire::OpenProject>) {
    // The provider may call it during any later call.
    textOut_ = m.textOutProc;
    m.textOut = m.textOutProc != nullptr;
    m.textOutFixed = m.textOut && m.textOutFixed;
  }
  // Those of a call made from a callback come back when it returns.
  scc::PopulateListProc outerPopulate = populate_;
  void* outerCallerData = callerData_;
  if constexpr (std::is_same_v<M, wire::PopulateList>) {
    m.callback = m.callbackProc != nullptr;
    m.callbackFixed = m.callback && m.callbackFixed;
    m.callerData = reinterpret_cast<std::uintptr_t>(m.callerPointer);
    populate_ = m.callbackProc;
    callerData_ = m.callerPointer;
  }
  // The values that go both ways, from where the caller keeps them and back.
  bothWays(m, [](auto* callers, auto& field) {
    if (callers != nullptr) field = *callers;
  });
  bool made = call(entry, m);
  populate_ = nested ? outerPopulate : nullptr;
  callerData_ = nested ? outerCallerData : nullptr;
  if (!made) return scc::SCC_E_NONSPECIFICERROR;
  bothWays(m, [](auto* callers, auto& field) {
    if (callers != nullptr) *callers = field;
  });
  return m.result;
}

#define REVBRIDGE_ENTRY_DEFINITION(entry, exported, Message, required, capability) \
  scc::Long HostClient::entry(wire::Message& m) { return forward(Entry::entry, m); }
REVBRIDGE_ENTRY_POINTS(REVBRIDGE_ENTRY_DEFINITION)
#undef REVBRIDGE_ENTRY_DEFINITION
