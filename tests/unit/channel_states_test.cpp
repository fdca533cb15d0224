// SPDX-License-Identifier: Apache-2.0
// The turns of the provider host's channel: each end's table of states, and
// both ends stepped together through the exchanges the protocol has, where
// what one end sends the other receives.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/channel_states.h"

namespace {

using channel::BridgeState;
using channel::Event;
using channel::HostState;

// Each row is checked by itself through next(), with no state carried from row to row. Rows
// leading to ended cover events that are out of turn, and ended itself leads nowhere else.
TEST(ChannelStates, EachEndMovesAsItsTableSaysAndEndsOnAnythingElse) {
  // In the greeting the bridge stays put when it sends its hello and becomes idle only on the
  // host's answer. A batch leaves a calling bridge calling, so any number may come before the
  // reply, but one that arrives while a callback is being answered ends the channel.
  const struct {
    BridgeState from;
    Event event;
    BridgeState to;
  } bridge[] = {
      {BridgeState::greeting, Event::sendHello, BridgeState::greeting},
      {BridgeState::greeting, Event::receiveHello, BridgeState::idle},
      {BridgeState::greeting, Event::receiveReply, BridgeState::ended},
      {BridgeState::greeting, Event::receiveCallback, BridgeState::ended},
      {BridgeState::idle, Event::sendCall, BridgeState::calling},
      {BridgeState::idle, Event::sendAnnouncement, BridgeState::announced},
      {BridgeState::idle, Event::receiveReply, BridgeState::ended},
      {BridgeState::idle, Event::receiveCallback, BridgeState::ended},
      {BridgeState::announced, Event::sendCall, BridgeState::calling},
      {BridgeState::announced, Event::receiveReply, BridgeState::ended},
      {BridgeState::calling, Event::receiveCallback, BridgeState::answering},
      {BridgeState::calling, Event::receiveReply, BridgeState::idle},
      {BridgeState::calling, Event::sendCall, BridgeState::ended},
      {BridgeState::calling, Event::receiveHello, BridgeState::ended},
      {BridgeState::answering, Event::sendCallbackReply, BridgeState::calling},
      {BridgeState::calling, Event::receiveBatch, BridgeState::calling},
      {BridgeState::idle, Event::receiveBatch, BridgeState::ended},
      {BridgeState::answering, Event::receiveBatch, BridgeState::ended},
      {BridgeState::answering, Event::receiveReply, BridgeState::ended},
      {BridgeState::answering, Event::sendCall, BridgeState::ended},
      {BridgeState::ended, Event::sendCall, BridgeState::ended},
      {BridgeState::ended, Event::receiveHello, BridgeState::ended},
  };
  for (const auto& row : bridge) {
    EXPECT_EQ(row.to, channel::next(row.from, row.event))
        << static_cast<int>(row.from) << " " << static_cast<int>(row.event);
  }
  // The host mirrors the bridge: receiving the hello does not move it, sending its own makes it
  // idle. While it is calling back it may neither reply nor send a batch; it has to get the
  // callback's reply first, which returns it to serving.
  const struct {
    HostState from;
    Event event;
    HostState to;
  } host[] = {
      {HostState::greeting, Event::receiveHello, HostState::greeting},
      {HostState::greeting, Event::sendHello, HostState::idle},
      {HostState::greeting, Event::receiveCall, HostState::ended},
      {HostState::idle, Event::receiveCall, HostState::serving},
      {HostState::idle, Event::receiveAnnouncement, HostState::announced},
      {HostState::idle, Event::sendReply, HostState::ended},
      {HostState::idle, Event::sendCallback, HostState::ended},
      {HostState::idle, Event::receiveCallbackReply, HostState::ended},
      {HostState::announced, Event::receiveCall, HostState::serving},
      {HostState::serving, Event::sendCallback, HostState::callingBack},
      {HostState::serving, Event::sendReply, HostState::idle},
      {HostState::serving, Event::sendBatch, HostState::serving},
      {HostState::idle, Event::sendBatch, HostState::ended},
      {HostState::callingBack, Event::sendBatch, HostState::ended},
      {HostState::serving, Event::receiveCall, HostState::ended},
      {HostState::callingBack, Event::receiveCallbackReply, HostState::serving},
      {HostState::callingBack, Event::receiveCall, HostState::ended},
      {HostState::callingBack, Event::sendReply, HostState::ended},
      {HostState::ended, Event::receiveHello, HostState::ended},
  };
  for (const auto& row : host) {
    EXPECT_EQ(row.to, channel::next(row.from, row.event))
        << static_cast<int>(row.from) << " " << static_cast<int>(row.event);
  }
}

// What the other end sees of a frame one end sends.
Event received(Event sent) {
  // Only the six sends used in the sessions below are mapped. Another event would come back
  // unchanged, so a session with batches needs its own case here first.
  switch (sent) {
    case Event::sendHello:
      return Event::receiveHello;
    case Event::sendAnnouncement:
      return Event::receiveAnnouncement;
    case Event::sendCall:
      return Event::receiveCall;
    case Event::sendCallback:
      return Event::receiveCallback;
    case Event::sendCallbackReply:
      return Event::receiveCallbackReply;
    case Event::sendReply:
      return Event::receiveReply;
    default:
      return sent;
  }
}

// Each step is taken twice, once by the sender as a send and once by the other end as the matching
// receive, so a disagreement between the two tables shows up at the step where it occurs.
TEST(ChannelStates, BothEndsKeepStepThroughEveryExchange) {
  // Each step: which end sends (true: the bridge) what.
  using Steps = std::vector<std::pair<bool, Event>>;
  const Steps hello = {{true, Event::sendHello}, {false, Event::sendHello}};
  // The call takes the bridge from idle to calling and the host from idle to serving; the reply
  // brings both back to idle.
  const Steps call = {{true, Event::sendCall}, {false, Event::sendReply}};
  // The bridge sends twice in a row here: an announcement gets no answer, and both ends wait in
  // announced until the call follows.
  const Steps announced = {
      {true, Event::sendAnnouncement}, {true, Event::sendCall}, {false, Event::sendReply}};
  // Two callbacks inside one call show that the ends return to calling and serving after each one.
  // The bridge goes calling, answering, calling, answering, calling, and idle on the reply.
  const Steps callback = {{true, Event::sendCall},          {false, Event::sendCallback},
                          {true, Event::sendCallbackReply}, {false, Event::sendCallback},
                          {true, Event::sendCallbackReply}, {false, Event::sendReply}};
  // Each session opens with the hello because both ends start in greeting, where a call would end
  // the host. The later exchanges can be put in any order, as each starts and finishes with both
  // ends idle.
  const std::vector<std::pair<const char*, std::vector<Steps>>> sessions = {
      {"one call", {hello, call}},
      {"calls and callbacks", {hello, call, callback, announced, call, callback}},
      {"announced calls", {hello, announced, announced, call}},
  };
  for (const auto& session : sessions) {
    channel::Turns<BridgeState> bridge(BridgeState::greeting);
    channel::Turns<HostState> host(HostState::greeting);
    for (const Steps& steps : session.second) {
      for (const auto& step : steps) {
        bool fromBridge = step.first;
        // The assertion leaves the test at the first refused step, since an ended side would
        // refuse the steps after it as well and bury the cause.
        ASSERT_TRUE(fromBridge ? bridge.take(step.second) : host.take(step.second))
            << session.first << ": sending " << static_cast<int>(step.second);
        Event seen = received(step.second);
        ASSERT_TRUE(fromBridge ? host.take(seen) : bridge.take(seen))
            << session.first << ": receiving " << static_cast<int>(seen);
      }
    }
    // Idle on both sides means that no call, callback or announcement is left open when the
    // session stops.
    EXPECT_EQ(BridgeState::idle, bridge.state()) << session.first;
    EXPECT_EQ(HostState::idle, host.state()) << session.first;
  }
}

TEST(ChannelStates, AnEndThatEndedStaysEnded) {
  channel::Turns<BridgeState> bridge(BridgeState::idle);
  // A reply without a call is out of turn for an idle bridge, so take() returns false and the
  // state becomes ended.
  EXPECT_FALSE(bridge.take(Event::receiveReply));
  EXPECT_TRUE(bridge.ended());
  // An idle bridge may send a call, so this refusal comes from the earlier failure and not from
  // the event.
  EXPECT_FALSE(bridge.take(Event::sendCall));
  channel::Turns<HostState> host(HostState::serving);
  // Here the end is closed directly and not by a wrong event. A serving host could otherwise send
  // its reply, so the refusal below is due to end() alone.
  host.end();
  EXPECT_FALSE(host.take(Event::sendReply));
  EXPECT_EQ(HostState::ended, host.state());
}

}  // namespace
