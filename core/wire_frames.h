// SPDX-License-Identifier: Apache-2.0
// The frames of the channel between the bridge and a provider host
// (revhost), either way: a 32-bit little-endian body length, then the body:
// one byte of kind, one byte of code (the entry point of a call and its
// reply, the callback of a callback and its answer), then the fields of that
// frame's message in order (core/wire_codec.h, core/wire_messages.h).
//
// A call frame from the bridge may instead be its header alone with
// kSharedBody set in the length: its body then lies in the memory the
// bridge shares with the host, after a header's room, and the host reads it
// there.  Only calls go that way, and only to a host whose hello said it has
// that memory; the host's reply to such a call may lie there too, over the
// call, and the bridge copies it out before it reads a byte of it.  Nothing
// else from the host does.  Such a host also takes a
// header of kSharedBody alone (no body), which the bridge sends before it
// writes a large call: the host, which mostly sleeps between calls, wakes
// while the frame is written rather than after; a call that is not made
// after all leaves its announcement alone, and the next one follows it.
#pragma once

#include <cstdint>
#include <cstring>

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the channel's integers are copied as they are: a little-endian machine is needed"
#endif

namespace wire {

// Body bytes of one frame, either way: what one call may carry.  A writer
// never builds a frame above it; a reader refuses a header above it.
constexpr std::uint32_t kMaxFrame = 1u << 30;
constexpr std::uint32_t kHeaderSize = 4;
// A body's first bytes: its kind and its code.
constexpr std::uint32_t kBodyHead = 2;
// What a names field that is present starts with: a byte of 1, the count of
// names and the length of their block.
constexpr std::uint32_t kNamesHead = 9;
// The bit of a header's length that says the body lies in shared memory.
constexpr std::uint32_t kSharedBody = 0x80000000u;
static_assert(kMaxFrame < kSharedBody, "a length leaves the shared bit free");
// The header that says a call frame is coming.
constexpr std::uint32_t kCallComing = kSharedBody;
// Calls with at least this many names are announced so.
constexpr std::uint64_t kAnnouncedNames = 1000;

enum class Kind : std::uint8_t {
  hello = 1,
  call = 2,
  reply = 3,
  callback = 4,
  callbackReply = 5,
  // Callbacks the host answered itself, for the bridge to replay in order
  // (core/wire_messages.h, Batch): from the host, while a call runs.
  batch = 6,
};

inline void put32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, 4); }
inline std::uint32_t get32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// The body length of a frame header, or false when it is shorter than kind
// and code or above kMaxFrame (a header marked kSharedBody among them).
bool bodyLength(const std::uint8_t (&header)[kHeaderSize], std::uint32_t* length);
// The same for a header that may be marked kSharedBody; `shared` says
// whether it is.
bool bodyLength(const std::uint8_t (&header)[kHeaderSize], std::uint32_t* length, bool* shared);
// The header of a frame of `length` body bytes that lie in shared memory.
void sharedHeader(std::uint32_t length, std::uint8_t (&header)[kHeaderSize]);
// The header kCallComing, and whether a header is it.
void callComingHeader(std::uint8_t (&header)[kHeaderSize]);
bool callComing(const std::uint8_t (&header)[kHeaderSize]);

}  // namespace wire
