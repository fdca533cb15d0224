// SPDX-License-Identifier: Apache-2.0
#include "core/wire_messages.h"

namespace wire {
bool wellFormed(const std::uint8_t* body, std::size_t size, bool fromHost) {
  Reader reader(body, size);
  reader.checkOnly();
  if (reader.failed()) return false;
  bool ok = false;
  bool known = withMessage(reader.kind(), reader.code(), fromHost,
                           [&](auto message, Side side) { ok = decode(message, reader, side); });
  return known && ok;
}

}  // namespace wire
