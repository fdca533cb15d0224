// SPDX-License-Identifier: Apache-2.0
// The host's end of the channel: the frames that come from the bridge,
// whose bodies cross the channel or lie in the memory the bridge shares
// with the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host_process.h"

namespace wire {

enum class Received {
  frame,   // `body` and `size` are set
  closed,  // the channel ended before a header
  broken,  // a header or body against the rules, or a channel cut in a frame
};

struct Body {
  std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  bool shared = false;     // it lies in the shared memory
  bool announced = false;  // the bridge announced it first (core/channel_states.h)
};

// Reads one frame: into `storage` when it crosses the channel, where it lies
// when `shared` allows a frame in shared memory and one came.  The body
// stays valid until the next read into the same storage (and, in shared
// memory, until the bridge's next call).
Received receiveFromBridge(platform::HostChannel* channel, std::vector<std::uint8_t>* storage,
                           bool shared, Body* body);

}  // namespace wire
