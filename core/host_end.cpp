// SPDX-License-Identifier: Apache-2.0
#include "core/host_end.h"

#include "core/wire_messages.h"

namespace wire {

Received receiveFromBridge(platform::HostChannel* channel, std::vector<std::uint8_t>* storage,
                           bool shared, Body* body) {
  std::uint8_t header[kHeaderSize];
  if (!platform::receiveFromBridge(channel, header, sizeof header)) return Received::closed;
  // A large call is being written: its header comes soon.  An announcement
  // may follow one whose call was not made after all.
  bool announced = false;
  while (shared && callComing(header)) {
    announced = true;
    if (!platform::receiveFromBridge(channel, header, sizeof header, platform::kComingSpinUs)) {
      return Received::broken;
    }
  }
  std::uint32_t length = 0;
  bool inShared = false;
  if (!bodyLength(header, &length, &inShared)) return Received::broken;
  if (inShared) {
    std::size_t areaSize = 0;
    std::uint8_t* area = platform::sharedFromBridge(channel, &areaSize);
    if (!shared || area == nullptr || length > areaSize - kHeaderSize) return Received::broken;
    *body = {area + kHeaderSize, length, true, announced};
    return Received::frame;
  }
  storage->resize(length);
  if (!platform::receiveFromBridge(channel, storage->data(), length)) return Received::broken;
  *body = {storage->data(), length, false, announced};
  return Received::frame;
}

}  // namespace wire
