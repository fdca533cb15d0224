// SPDX-License-Identifier: Apache-2.0
// The out-of-process form of a provider's entry points: a client of one
// provider host (revhost) that sends each call over the host's channel,
// waits for its answer and runs the callbacks that the provider calls in
// the host (text-out, populate-list) here, while the host waits; those
// handed over as fixed (wire::OpenProject::textOutFixed,
// PopulateList::callbackFixed) the host answers itself, and they are run
// here from its batches, in the order the provider called them, before the
// call returns.
//
// When the host ends during a call, breaks the rules of the channel, or
// does not take the call and answer it in time (REVBRIDGE_HOST_TIMEOUT_MS
// for the whole call: sending it, the provider's work, every callback and
// the reply; no limit when unset),
// the call returns SCC_E_NONSPECIFICERROR, the fault is reported once, the
// host is collected, and every later call returns SCC_E_NONSPECIFICERROR at
// once.  A callback may call the provider again: that call is served while
// the provider waits in the callback, as in process.
//
// Once the client has ended its host (end(), after SccUninitialize), it
// holds none of the host's memory; SccGetVersion, which needs no context,
// is still the provider's answer, asked of a host started for it once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/channel_states.h"
#include "core/entry_points.h"
#include "core/wire_messages.h"
#include "platform/host_process.h"
#include "platform/mutex.h"

class HostClient final : public EntryPoints {
 public:
  using FaultReport = std::function<void(const std::string&)>;

  // How a host failed: in which step (an entry point's name, or "start"
  // while it loads the library), what the client saw, and how the host ended.
  struct Fault {
    std::string entry;
    std::string what;
    std::string how;
    bool timedOut = false;
    // The host speaks another version of the channel, `hostVersion`
    // (`what` names the host, both versions and the fix).
    bool otherVersion = false;
    std::uint32_t hostVersion = 0;
  };

  // Starts the host for libraries of `machine` and has it load the library;
  // null when the host cannot be started or the library does not load, with
  // the host's fault in `why` when it failed.
  static std::unique_ptr<HostClient> start(platform::Machine machine, const char* libraryPath,
                                           Fault* why = nullptr);
  // The same with the host program at `program`.
  static std::unique_ptr<HostClient> startProgram(const char* program, const char* libraryPath,
                                                  Fault* why = nullptr);
  // A start as a diagnostic tool needs it: the load and every call limited to
  // timeoutMs, and, when there is no client, why.
  struct Attempt {
    std::unique_ptr<HostClient> client;
    bool hostStarted = false;
    std::string loadError;  // the loader's text when the library did not load
    Fault fault;            // when the host failed while it loaded the library
  };
  static Attempt attempt(platform::Machine machine, const char* libraryPath, int timeoutMs);
  // REVBRIDGE_HOST_TIMEOUT_MS, or -1 (no limit) when it is unset or no
  // positive number.
  static int environmentTimeout();

  ~HostClient() override;
  HostClient(const HostClient&) = delete;
  HostClient& operator=(const HostClient&) = delete;

  // Where faults are reported: a text that says what happened.
  void reportFaultsTo(FaultReport report) { report_ = std::move(report); }
  // Whether the host still serves calls.
  bool running() const { return host_ != nullptr; }
  // Where the channel stands.
  channel::BridgeState state() const { return turns_.state(); }
  // The fault that ended the host; null while there has been none.
  const Fault* fault() const { return fault_.entry.empty() ? nullptr : &fault_; }
  // Batches of callbacks the host answered itself, received so far.
  std::uint64_t batches() const { return batches_; }
  // Calls whose names were taken where a NamesLoan's borrower wrote them.
  std::uint64_t namesInPlace() const { return namesInPlace_; }

  bool has(scc::Entry entry) const override;
  void end() override;
  // The shared memory from where the call's names go in its frame, while the
  // host has that memory and the call is not made from a callback (whose
  // outer call's frame lies there); taken in turn, as a call is.
  NamesLoan lendNames(scc::Entry entry) override;
#define REVBRIDGE_ENTRY_METHOD(entry, exported, Message, required, capability) \
  scc::Long entry(wire::Message& m) override;
  REVBRIDGE_ENTRY_POINTS(REVBRIDGE_ENTRY_METHOD)
#undef REVBRIDGE_ENTRY_METHOD

 protected:
  void namesPlaced(char* const* entries, std::int32_t count, std::size_t bytes) override;
  void loanEnded() override;

 private:
  explicit HostClient(platform::HostProcess* host);
  static std::unique_ptr<HostClient> greet(platform::HostProcess* host, const std::string& program,
                                           const char* libraryPath, int timeoutMs,
                                           Attempt* attempt);

  // One call of an entry point, taken in turn: the callbacks it names are
  // kept for the frames that come back, and its words fields may take as many
  // entries in the reply as the request's count.
  template <typename M>
  scc::Long forward(scc::Entry entry, M& message);
  // Sends the call's message and reads its reply into it; false when the
  // call could not be made (too large for the channel, or the host failed).
  template <typename M>
  bool call(scc::Entry entry, M& message);
  // Sends the call and serves callbacks until its reply, which is then in
  // frame_; false when the host failed.
  bool exchange(scc::Entry entry, const wire::Writer& call);
  // Answers the callback in frame_.
  bool serveCallback(const char* entry);
  // Runs the callbacks of the batch in frame_, in order, up to an entry
  // that breaks the rules; false for such a batch.
  bool replayBatch();
  bool answerCallback(const char* entry, const std::vector<std::uint8_t>& frame);
  // SccGetVersion once the host has ended: the provider's answer.
  scc::Long keptVersion();
  // Sends and receives within what is left of the call's time.
  bool send(const char* entry, const std::uint8_t* bytes, std::size_t size);
  // A frame in shared memory (`shared`: only a reply may be) is copied out
  // before anything reads it, so that the host cannot change it meanwhile.
  bool receive(const char* entry, bool shared = false);
  bool failed(const char* entry, platform::ChannelStatus status);
  void fail(const char* entry, const std::string& what, int waitMs, bool timedOut = false);
  void startTheClock();
  int msLeft() const;

  // A host serves one call on its channel at a time: calls that overlap on
  // one record, which is the caller's mistake, must not mix their frames or
  // read one another's reply, so the second waits for the first.
  platform::Mutex turn_;
  // The thread whose call holds turn_, while one does.
  std::atomic<std::thread::id> turnHolder_{};
  platform::HostProcess* host_;
  // The host program and the library it serves, for a host started again
  // to answer SccGetVersion once this one has ended.
  std::string program_;
  std::string library_;
  bool ended_ = false;  // by end(), not by a fault
  bool versionKept_ = false;
  scc::Long version_ = 0;
  // Where the channel stands (core/channel_states.h); ended once host_ is
  // gone.
  channel::Turns<channel::BridgeState> turns_{channel::BridgeState::greeting};
  std::uint32_t exported_ = 0;
  int timeoutMs_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  std::vector<std::uint8_t> frame_;
  // The memory of the last call's frame, for the next one.
  wire::Storage spare_;
  // Memory the host reads call frames from and may write their replies to,
  // when its hello said so.  A call holds turn_ until its reply, its
  // callbacks included, so no other call's frame is written there meanwhile;
  // a callback that calls the provider again is served inside the call
  // (calling_), its frames through the channel, not there.
  std::uint8_t* shared_ = nullptr;
  std::size_t sharedSize_ = 0;
  // How far into that memory the running call and its reply reached.
  std::size_t sharedReached_ = 0;
  bool calling_ = false;
  // A NamesLoan is out (it holds turn_, for the thread in turnHolder_), and
  // what its borrower placed in it, for the one call it serves.
  bool lent_ = false;
  const char* lentRoom_ = nullptr;
  char* const* placedEntries_ = nullptr;
  std::int32_t placedCount_ = 0;
  std::size_t placedBytes_ = 0;
  FaultReport report_;
  Fault fault_;
  // The text-out callback of the last SccOpenProject, which the provider
  // may call during any later call.
  scc::TextOutProc textOut_ = nullptr;
  // The populate-list callback and caller data of the SccPopulateList
  // running, if any.
  scc::PopulateListProc populate_ = nullptr;
  void* callerData_ = nullptr;
  std::uint64_t batches_ = 0;
  std::uint64_t namesInPlace_ = 0;
};
