// The bridge's own locale for its multibyte conversions.
//
// It starts as "C" and is replaced by the user's default locale, as
// setlocale(LC_ALL, "") would select it, on every selectUserDefaultLocale().
// The locale of the hosting process is never changed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr std::size_t kConversionFailed = static_cast<std::size_t>(-1);

void selectUserDefaultLocale();

// MB_CUR_MAX of the bridge's locale.
std::size_t maxCharBytes();

// wcstombs(dst, units, dstSize) on exactly `count` UTF-16 units (no
// terminator needed; stops at a U+0000).  Returns the bytes written without
// terminator, or kConversionFailed for a character the encoding cannot hold.
std::size_t unitsToMultibyte(char* dst, std::size_t dstSize, const std::uint16_t* units,
                             std::size_t count);

// mbstowcs(dst, src, maxChars) giving UTF-16: at most maxChars characters
// are converted; dst has room for 2 * maxChars units.  Returns the units
// written, or kConversionFailed for an invalid multibyte sequence.
std::size_t multibyteToUnits(std::uint16_t* dst, const char* src, std::size_t maxChars);

}  // namespace platform
