// SPDX-License-Identifier: Apache-2.0
#include "core/wire_frames.h"

namespace wire {

// Packs and checks four-byte frame headers; this overload keeps the shared bit in the length, so a
// marked header exceeds kMaxFrame and is refused.
bool bodyLength(const std::uint8_t (&header)[kHeaderSize], std::uint32_t* length) {
  *length = get32(header);
  return *length >= 2 && *length <= kMaxFrame;
}

bool bodyLength(const std::uint8_t (&header)[kHeaderSize], std::uint32_t* length, bool* shared) {
  std::uint32_t word = get32(header);
  *shared = (word & kSharedBody) != 0;
  *length = word & ~kSharedBody;
  // The bare announcement 0x80000000 leaves a length of 0 and fails here, so it has to be
  // recognised with callComing.
  return *length >= 2 && *length <= kMaxFrame;
}

void sharedHeader(std::uint32_t length, std::uint8_t (&header)[kHeaderSize]) {
  put32(header, length | kSharedBody);
}

void callComingHeader(std::uint8_t (&header)[kHeaderSize]) { put32(header, kCallComing); }

bool callComing(const std::uint8_t (&header)[kHeaderSize]) { return get32(header) == kCallComing; }

}  // namespace wire
