// SPDX-License-Identifier: Apache-2.0
// The states of the provider host's channel, for each of its two ends, and
// the frames that move an end from one to the next: the protocol's turns in
// one place.  The bridge speaks first (hello), then sends one call at a time;
// while a call runs the host may send callbacks, each answered before the
// host goes on, and batches of the callbacks it answered itself, and then
// its reply; before a large call the bridge may announce it.  A callback may
// make a call of its own: it takes turns of its own, from idle, and the
// callback's come back when it has returned.  A frame the table does not
// allow in an end's state breaks the rules: that end ends the channel.
//
// The bridge's end is core/host_client.* (HostClient), the host's end
// host/revhost.cpp over core/host_end.*; each keeps its state in a Turns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace channel {

// What an end does or sees: a frame by its kind, sent or received.
enum class Event : std::uint8_t {
  sendHello,
  receiveHello,
  sendAnnouncement,  // the header that says a large call is coming
  receiveAnnouncement,
  sendCall,
  receiveCall,
  sendCallback,
  receiveCallback,
  sendCallbackReply,
  receiveCallbackReply,
  sendReply,
  receiveReply,
  sendBatch,  // callbacks the host answered itself, for the bridge to replay
  receiveBatch,
};

enum class BridgeState : std::uint8_t {
  greeting,   // the hello is sent, or about to be; its answer is awaited
  idle,       // between calls
  announced,  // a large call was announced and is being written
  calling,    // a call was sent; a callback or the reply is awaited
  answering,  // a callback came and is being answered
  ended,      // the host has gone, or broke the rules
};

enum class HostState : std::uint8_t {
  greeting,     // the bridge's hello is awaited, then answered
  idle,         // between calls
  announced,    // a large call was announced; its frame is awaited
  serving,      // a call runs in the provider
  callingBack,  // a callback was sent; its answer is awaited
  ended,
};

template <typename State>
struct Transition {
  State from;
  Event event;
  State to;
};

// clang-format off
constexpr Transition<BridgeState> kBridgeTransitions[] = {
    {BridgeState::greeting,  Event::sendHello,            BridgeState::greeting},
    {BridgeState::greeting,  Event::receiveHello,         BridgeState::idle},
    {BridgeState::idle,      Event::sendAnnouncement,     BridgeState::announced},
    // A call refused after its announcement leaves the bridge announced.
    {BridgeState::announced, Event::sendAnnouncement,     BridgeState::announced},
    {BridgeState::idle,      Event::sendCall,             BridgeState::calling},
    {BridgeState::announced, Event::sendCall,             BridgeState::calling},
    {BridgeState::calling,   Event::receiveCallback,      BridgeState::answering},
    {BridgeState::answering, Event::sendCallbackReply,    BridgeState::calling},
    {BridgeState::calling,   Event::receiveBatch,         BridgeState::calling},
    {BridgeState::calling,   Event::receiveReply,         BridgeState::idle},
};

constexpr Transition<HostState> kHostTransitions[] = {
    {HostState::greeting,    Event::receiveHello,         HostState::greeting},
    {HostState::greeting,    Event::sendHello,            HostState::idle},
    {HostState::idle,        Event::receiveAnnouncement,  HostState::announced},
    // The bridge's again, after a call it did not make.
    {HostState::announced,   Event::receiveAnnouncement,  HostState::announced},
    {HostState::idle,        Event::receiveCall,          HostState::serving},
    {HostState::announced,   Event::receiveCall,          HostState::serving},
    {HostState::serving,     Event::sendCallback,         HostState::callingBack},
    {HostState::callingBack, Event::receiveCallbackReply, HostState::serving},
    {HostState::serving,     Event::sendBatch,            HostState::serving},
    {HostState::serving,     Event::sendReply,            HostState::idle},
};
// clang-format on

// The state after `event` in `from`; State::ended for an event the table
// does not allow there.
template <typename State, std::size_t N>
constexpr State next(const Transition<State> (&table)[N], State from, Event event) {
  for (const Transition<State>& row : table) {
    if (row.from == from && row.event == event) return row.to;
  }
  return State::ended;
}

constexpr BridgeState next(BridgeState from, Event event) {
  return next(kBridgeTransitions, from, event);
}
constexpr HostState next(HostState from, Event event) {
  return next(kHostTransitions, from, event);
}

// The state of one end.  take() moves it by the table; an event the table
// does not allow, or end(), leaves it ended for good.
template <typename State>
class Turns {
 public:
  explicit Turns(State first) : state_(first) {}
  State state() const { return state_; }
  bool ended() const { return state_ == State::ended; }
  // False when the event breaks the rules in this state (or the end has
  // ended): the caller ends the channel.
  bool take(Event event) {
    if (state_ != State::ended) state_ = channel::next(state_, event);
    return state_ != State::ended;
  }
  void end() { state_ = State::ended; }

 private:
  State state_;
};

}  // namespace channel
