// UTF-16 surrogates, as both sides of the locale conversions meet them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline bool isHighSurrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool isLowSurrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Whether the units up to the first U+0000 (or `count`) hold a surrogate
// without its partner: such a unit is no character in any encoding.
inline bool hasLoneSurrogate(const std::uint16_t* units, std::size_t count) {
  for (std::size_t i = 0; i < count && units[i] != 0; ++i) {
    if (isHighSurrogate(units[i]) && i + 1 < count && isLowSurrogate(units[i + 1])) {
      ++i;
    } else if (isHighSurrogate(units[i]) || isLowSurrogate(units[i])) {
      return true;
    }
  }
  return false;
}

}  // namespace platform
