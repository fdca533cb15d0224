// SPDX-License-Identifier: Apache-2.0
// The single conversions into fixed buffers, over the Conversions of one call.
#include <algorithm>
#include <cstring>

#include "platform/locale.h"

namespace platform {

// Both functions run one conversion into a growing buffer and copy to the caller's array only once
// it has succeeded, so a failed conversion leaves that array untouched.
std::size_t unitsToMultibyte(char* dst, std::size_t dstSize, const std::uint16_t* units,
                             std::size_t count) {
  Conversions conversions;
  TextBuffer<char> text;
  if (!conversions.appendMultibyte(text, units, count)) return kConversionFailed;
  std::size_t bytes = std::min(text.size(), dstSize);
  if (bytes > 0) std::memcpy(dst, text.data(), bytes);
  // The buffer's size counts the terminator: "abc" has size 4, so dstSize 3 copies three bytes
  // unterminated, dstSize 4 adds the terminator, and both return 3.
  return std::min(text.size() - 1, dstSize);
}

std::size_t multibyteToUnits(std::uint16_t* dst, const char* src, std::size_t maxChars) {
  Conversions conversions;
  TextBuffer<std::uint16_t> units;
  if (!conversions.toUnits(units, src, maxChars)) return kConversionFailed;
  if (units.size() > 0) std::memcpy(dst, units.data(), units.size() * sizeof(std::uint16_t));
  return units.size();
}

}  // namespace platform
