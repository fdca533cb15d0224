#include "core/host_client.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/wire.h"

namespace {

using scc::Entry;

// How long a host that is asked to end may take to unload its library.
constexpr int kEndWaitMs = platform::kUnloadMs;
// How long a host that has failed may take to be collected before it is
// ended by force.
constexpr int kFailedWaitMs = 2000;

int timeoutFromEnvironment() {
  const char* text = std::getenv("REVBRIDGE_HOST_TIMEOUT_MS");
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value <= 0 || value > 0x7fffffffL) return -1;
  return static_cast<int>(value);
}

// Handles of the host's pointers, kept where the record keeps a pointer.
std::uint32_t handleOf(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}
void* pointerOf(std::uint32_t handle) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
}

wire::Writer callOf(Entry entry) {
  return wire::Writer(wire::Kind::call, static_cast<std::uint8_t>(entry));
}

// The reply's fields, read after its kind and code.
wire::Reader replyIn(const std::vector<std::uint8_t>& frame) {
  return wire::Reader(frame.data(), frame.size());
}

// Copies a words field of a reply back into the caller's array, which has
// room for `count` entries.
void copyWords(wire::Reader& in, scc::Long* values, scc::Long count) {
  std::vector<std::int32_t> words;
  bool present = false;
  in.words(&words, &present);
  if (values == nullptr || count <= 0) return;
  std::size_t n = words.size() < static_cast<std::size_t>(count) ? words.size()
                                                                 : static_cast<std::size_t>(count);
  if (n > 0) std::memcpy(values, words.data(), n * sizeof(scc::Long));
}

}  // namespace

HostClient::HostClient(platform::HostProcess* host)
    : host_(host), timeoutMs_(timeoutFromEnvironment()) {}

HostClient::~HostClient() { end(); }

std::unique_ptr<HostClient> HostClient::start(platform::Machine machine, const char* libraryPath) {
  return greet(platform::startHost(machine, timeoutFromEnvironment()), libraryPath);
}

std::unique_ptr<HostClient> HostClient::startProgram(const char* program, const char* libraryPath) {
  return greet(platform::startHostProgram(program, timeoutFromEnvironment()), libraryPath);
}

HostClient::Attempt HostClient::attempt(platform::Machine machine, const char* libraryPath,
                                        int timeoutMs) {
  Attempt attempt;
  platform::HostProcess* host = platform::startHost(machine, timeoutMs);
  attempt.hostStarted = host != nullptr;
  attempt.client = greet(host, libraryPath, timeoutMs, &attempt);
  return attempt;
}

std::unique_ptr<HostClient> HostClient::greet(platform::HostProcess* host,
                                              const char* libraryPath) {
  return greet(host, libraryPath, timeoutFromEnvironment(), nullptr);
}

std::unique_ptr<HostClient> HostClient::greet(platform::HostProcess* host, const char* libraryPath,
                                              int timeoutMs, Attempt* attempt) {
  if (host == nullptr) return nullptr;
  std::unique_ptr<HostClient> client(new (std::nothrow) HostClient(host));
  if (client == nullptr) {
    platform::endHost(host, 0);
    return nullptr;
  }
  client->timeoutMs_ = timeoutMs;
  wire::Writer hello(wire::Kind::hello, 0);
  hello.u32(wire::kMagic);
  hello.u32(wire::kVersion);
  hello.text(libraryPath);
  client->startTheClock();
  if (!hello.finish() || !client->send("start", hello.bytes()) || !client->receive("start")) {
    if (attempt != nullptr) attempt->fault = client->fault_;
    return nullptr;
  }
  wire::Reader in = replyIn(client->frame_);
  bool loaded = in.kind() == wire::Kind::hello && in.u32() == wire::kMagic &&
                in.u32() == wire::kVersion && in.u8() != 0;
  client->exported_ = in.u32();
  if (!loaded) {
    std::string error;
    bool present = false;
    in.text(&error, &present);
    if (attempt != nullptr) attempt->loadError = error;
    return nullptr;
  }
  return client;
}

bool HostClient::has(Entry entry) const {
  return (exported_ >> static_cast<unsigned>(entry) & 1u) != 0;
}

void HostClient::end() {
  if (host_ == nullptr) return;
  platform::endHost(host_, kEndWaitMs);
  host_ = nullptr;
}

void HostClient::fail(const char* entry, const std::string& what, int waitMs, bool timedOut) {
  if (host_ == nullptr) return;
  std::string how = platform::endHost(host_, waitMs);
  host_ = nullptr;
  fault_ = {entry, what, how, timedOut};
  if (report_) {
    report_(std::string("Provider host failed in ") + entry + ": " + what + " (" + how + ")");
  }
}

void HostClient::startTheClock() {
  if (timeoutMs_ >= 0) {
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
  }
}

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
      fail(entry, "the host ended", kFailedWaitMs);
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

bool HostClient::send(const char* entry, const std::vector<std::uint8_t>& bytes) {
  if (host_ == nullptr) return false;
  return !failed(entry, platform::sendToHost(host_, bytes.data(), bytes.size(), msLeft()));
}

bool HostClient::receive(const char* entry) {
  if (host_ == nullptr) return false;
  std::uint8_t header[wire::kHeaderSize];
  platform::ChannelStatus status =
      platform::receiveFromHost(host_, header, sizeof header, msLeft());
  std::uint32_t length = 0;
  if (status == platform::ChannelStatus::ok) {
    if (!wire::bodyLength(header, &length, true)) {
      fail(entry, "a message of a wrong length", 0);
      return false;
    }
    frame_.resize(length);
    status = platform::receiveFromHost(host_, frame_.data(), length, msLeft());
  }
  if (failed(entry, status)) return false;
  if (!wire::wellFormed(frame_.data(), frame_.size(), true)) {
    fail(entry, "a malformed message", 0);
    return false;
  }
  return true;
}

bool HostClient::exchange(Entry entry, wire::Writer& call) {
  if (host_ == nullptr) return false;
  const char* name = scc::entryName(entry);
  if (!call.finish()) {
    // Too large to send: the call is not made, and the host goes on.
    if (report_) {
      report_(std::string("Provider host not called for ") + name +
              ": the call is larger than the channel takes");
    }
    return false;
  }
  startTheClock();
  if (!send(name, call.bytes())) return false;
  for (;;) {
    if (!receive(name)) return false;
    wire::Reader in = replyIn(frame_);
    scc::Long answer = 0;
    switch (in.kind()) {
      case wire::Kind::reply:
        if (in.code() == static_cast<std::uint8_t>(entry)) return true;
        fail(name, "a reply to another call", 0);
        return false;
      case wire::Kind::textOut: {
        std::string text;
        bool present = false;
        in.text(&text, &present);
        scc::Long type = in.i32();
        answer = textOut_ != nullptr ? textOut_(present ? text.c_str() : nullptr, type)
                                     : scc::SCC_MSG_RTN_OK;
        break;
      }
      case wire::Kind::populate: {
        bool ours = in.u8() != 0;
        scc::Bool keep = in.i32();
        scc::Long status = in.i32();
        std::string fileName;
        bool present = false;
        in.text(&fileName, &present);
        // Only the caller data of this call reaches the callback: any other
        // value the provider made up is not an address in this process.
        answer = populate_ != nullptr ? populate_(ours ? callerData_ : nullptr, keep, status,
                                                  present ? fileName.c_str() : nullptr)
                                      : 1;
        break;
      }
      default:
        fail(name, "a message out of turn", 0);
        return false;
    }
    wire::Writer reply(wire::Kind::callbackReply, 0);
    reply.i32(answer);
    if (!reply.finish()) {
      fail(name, "a callback's answer too large", 0);
      return false;
    }
    if (!send(name, reply.bytes())) return false;
  }
}

scc::Long HostClient::resultOf(Entry entry, wire::Writer& call) {
  if (!exchange(entry, call)) return scc::SCC_E_NONSPECIFICERROR;
  return replyIn(frame_).i32();
}

scc::Long HostClient::initialize(void** context, const char* callerName, char* providerName,
                                 scc::Long* capabilities, char* auxPathLabel,
                                 scc::Long* checkoutCommentLength, scc::Long* commentLength) {
  wire::Writer call = callOf(Entry::initialize);
  call.u32(handleOf(*context));
  call.text(callerName);
  call.buffer(providerName);
  call.i32(*capabilities);
  call.buffer(auxPathLabel);
  call.i32(*checkoutCommentLength);
  call.i32(*commentLength);
  if (!exchange(Entry::initialize, call)) return scc::SCC_E_NONSPECIFICERROR;
  wire::Reader in = replyIn(frame_);
  scc::Long result = in.i32();
  *context = pointerOf(in.u32());
  in.buffer(providerName);
  *capabilities = in.i32();
  in.buffer(auxPathLabel);
  *checkoutCommentLength = in.i32();
  *commentLength = in.i32();
  return result;
}

scc::Long HostClient::uninitialize(void* context) {
  wire::Writer call = callOf(Entry::uninitialize);
  call.u32(handleOf(context));
  return resultOf(Entry::uninitialize, call);
}

scc::Long HostClient::getVersion() {
  wire::Writer call = callOf(Entry::getVersion);
  return resultOf(Entry::getVersion, call);
}

scc::Long HostClient::openProject(void* context, char* user, char* projectName, char* localPath,
                                  char* auxProjPath, const char* comment, scc::TextOutProc textOut,
                                  scc::Long flags) {
  textOut_ = textOut;
  wire::Writer call = callOf(Entry::openProject);
  call.u32(handleOf(context));
  for (char* buffer : {user, projectName, localPath, auxProjPath}) call.buffer(buffer);
  call.text(comment);
  call.u8(textOut != nullptr ? 1 : 0);
  call.i32(flags);
  if (!exchange(Entry::openProject, call)) return scc::SCC_E_NONSPECIFICERROR;
  wire::Reader in = replyIn(frame_);
  scc::Long result = in.i32();
  for (char* buffer : {user, projectName, localPath, auxProjPath}) in.buffer(buffer);
  return result;
}

scc::Long HostClient::closeProject(void* context) {
  wire::Writer call = callOf(Entry::closeProject);
  call.u32(handleOf(context));
  return resultOf(Entry::closeProject, call);
}

scc::Long HostClient::getProjPath(void* context, char* user, char* projectName, char* localPath,
                                  char* auxProjPath, scc::Bool allowChangePath, scc::Bool* isNew) {
  wire::Writer call = callOf(Entry::getProjPath);
  call.u32(handleOf(context));
  for (char* buffer : {user, projectName, localPath, auxProjPath}) call.buffer(buffer);
  call.i32(allowChangePath);
  call.u8(isNew != nullptr ? 1 : 0);
  call.i32(isNew != nullptr ? *isNew : 0);
  if (!exchange(Entry::getProjPath, call)) return scc::SCC_E_NONSPECIFICERROR;
  wire::Reader in = replyIn(frame_);
  scc::Long result = in.i32();
  for (char* buffer : {user, projectName, localPath, auxProjPath}) in.buffer(buffer);
  scc::Bool written = in.i32();
  if (isNew != nullptr) *isNew = written;
  return result;
}

scc::Long HostClient::files(Entry entry, void* context, scc::Long count, char** names,
                            scc::Long flags, scc::Options options) {
  wire::Writer call = callOf(entry);
  call.u32(handleOf(context));
  call.i32(count);
  call.names(names, count);
  call.i32(flags);
  call.u32(handleOf(options));
  return resultOf(entry, call);
}

scc::Long HostClient::commentedFiles(Entry entry, void* context, scc::Long count, char** names,
                                     const char* comment, scc::Long flags, scc::Options options) {
  wire::Writer call = callOf(entry);
  call.u32(handleOf(context));
  call.i32(count);
  call.names(names, count);
  call.text(comment);
  call.i32(flags);
  call.u32(handleOf(options));
  return resultOf(entry, call);
}

scc::Long HostClient::add(void* context, scc::Long count, char** names, const char* comment,
                          scc::Long* fileFlags, scc::Options options) {
  wire::Writer call = callOf(Entry::add);
  call.u32(handleOf(context));
  call.i32(count);
  call.names(names, count);
  call.text(comment);
  call.words(fileFlags, count);
  call.u32(handleOf(options));
  if (!exchange(Entry::add, call)) return scc::SCC_E_NONSPECIFICERROR;
  wire::Reader in = replyIn(frame_);
  scc::Long result = in.i32();
  copyWords(in, fileFlags, count);
  return result;
}

scc::Long HostClient::diff(void* context, const char* name, scc::Long flags, scc::Options options) {
  wire::Writer call = callOf(Entry::diff);
  call.u32(handleOf(context));
  call.text(name);
  call.i32(flags);
  call.u32(handleOf(options));
  return resultOf(Entry::diff, call);
}

scc::Long HostClient::properties(void* context, const char* name) {
  wire::Writer call = callOf(Entry::properties);
  call.u32(handleOf(context));
  call.text(name);
  return resultOf(Entry::properties, call);
}

scc::Long HostClient::queryInfo(void* context, scc::Long count, char** names, scc::Long* statuses) {
  wire::Writer call = callOf(Entry::queryInfo);
  call.u32(handleOf(context));
  call.i32(count);
  call.names(names, count);
  call.words(statuses, count);
  if (!exchange(Entry::queryInfo, call)) return scc::SCC_E_NONSPECIFICERROR;
  wire::Reader in = replyIn(frame_);
  scc::Long result = in.i32();
  copyWords(in, statuses, count);
  return result;
}

scc::Long HostClient::runScc(void* context, scc::Long count, char** names) {
  wire::Writer call = callOf(Entry::runScc);
  call.u32(handleOf(context));
  call.i32(count);
  call.names(names, count);
  return resultOf(Entry::runScc, call);
}

scc::Long HostClient::getCommandOptions(void* context, scc::Long command, scc::Options* options) {
  wire::Writer call = callOf(Entry::getCommandOptions);
  call.u32(handleOf(context));
  call.i32(command);
  call.u8(options != nullptr ? 1 : 0);
  call.u32(options != nullptr ? handleOf(*options) : 0);
  if (!exchange(Entry::getCommandOptions, call)) return scc::SCC_E_NONSPECIFICERROR;
  wire::Reader in = replyIn(frame_);
  scc::Long result = in.i32();
  std::uint32_t slot = in.u32();
  if (options != nullptr) *options = pointerOf(slot);
  return result;
}

scc::Long HostClient::populateList(void* context, scc::Long command, scc::Long count, char** names,
                                   scc::PopulateListProc callback, void* callerData,
                                   scc::Long* statuses, scc::Long flags) {
  wire::Writer call = callOf(Entry::populateList);
  call.u32(handleOf(context));
  call.i32(command);
  call.i32(count);
  call.names(names, count);
  call.u8(callback != nullptr ? 1 : 0);
  call.u64(reinterpret_cast<std::uintptr_t>(callerData));
  call.words(statuses, count);
  call.i32(flags);
  populate_ = callback;
  callerData_ = callerData;
  bool made = exchange(Entry::populateList, call);
  populate_ = nullptr;
  callerData_ = nullptr;
  if (!made) return scc::SCC_E_NONSPECIFICERROR;
  wire::Reader in = replyIn(frame_);
  scc::Long result = in.i32();
  copyWords(in, statuses, count);
  return result;
}
