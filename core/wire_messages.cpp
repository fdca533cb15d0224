// SPDX-License-Identifier: Apache-2.0
#include "core/wire_messages.h"

namespace wire {

// Puts host exit codes into words, and judges a frame body by running its message's own field list
// over it, keeping only the verdict.
const char* hostExitWords(int code) {
  switch (static_cast<HostExit>(code)) {
    case HostExit::noChannel:
      return "the host was started without a channel";
    case HostExit::brokenRules:
      return "the host was sent a message against the rules of the channel";
    case HostExit::otherVersion:
      return "the host speaks another version of the channel";
    case HostExit::noMemory:
      return "the host ran out of memory";
  }
  return nullptr;
}

bool wellFormed(const std::uint8_t* body, std::size_t size, bool fromHost) {
  Reader reader(body, size);
  reader.checkOnly();
  if (reader.failed()) return false;
  if (reader.kind() == Kind::batch) {
    // withMessage refuses batches, so they are walked here; one from the bridge or without entries
    // fails.
    return fromHost && reader.code() == 0 && forEachInBatch(reader, [](auto&) {});
  }
  bool ok = false;
  bool known = withMessage(reader.kind(), reader.code(), fromHost,
                           [&](auto message, Side side) { ok = decode(message, reader, side); });
  // A reply said to come from the bridge leaves both false, as no decode runs.
  return known && ok;
}

}  // namespace wire
