// SPDX-License-Identifier: Apache-2.0
// The bridge's own locale for its multibyte conversions.
//
// It starts as "C" and is replaced by the user's default locale, as
// setlocale(LC_ALL, "") would select it, on every selectUserDefaultLocale().
// The locale of the hosting process is never changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text_buffer.h"

namespace platform {

constexpr std::size_t kConversionFailed = static_cast<std::size_t>(-1);

void selectUserDefaultLocale();

// MB_CUR_MAX of the bridge's locale.
std::size_t maxCharBytes();

// The conversions of one call, with wcstombs and mbstowcs semantics in the
// bridge's locale.  Text of ASCII characters alone is copied unit by unit
// where the locale writes them as themselves (checked when the locale is
// selected); other text is converted with the locale made current on the
// calling thread from the first such text until the object ends, so one
// call switches the locale at most once.  Not to be shared between threads.
class Conversions {
 public:
  Conversions() = default;
  ~Conversions();
  Conversions(const Conversions&) = delete;
  Conversions& operator=(const Conversions&) = delete;

  // Appends the multibyte form of exactly `count` UTF-16 units (ending early
  // at a U+0000) and its terminator to `out`, however many bytes a character
  // takes.  False, with `out` as it was, for a character the encoding cannot
  // hold or a surrogate without its partner.
  bool appendMultibyte(TextBuffer<char>& out, const std::uint16_t* units, std::size_t count);

  // Replaces `out` with the UTF-16 units of at most `maxChars` characters of
  // the NUL-terminated `text`; false for an invalid multibyte sequence.
  bool toUnits(TextBuffer<std::uint16_t>& out, const char* text, std::size_t maxChars);

 private:
  // The platform side's record of the bridge's locale, taken at the call's
  // first text, so that all texts of one call use the same.
  const void* chosen();
  void enter();

  const void* chosen_ = nullptr;
  bool entered_ = false;
  void* previous_ = nullptr;  // the thread's locale before, where it is switched
  TextBuffer<wchar_t> wide_;
};

// One conversion into a caller's buffer, for checks and tools: the text of
// appendMultibyte cut at `dstSize` bytes (terminated when it fits).  Returns
// the bytes written without terminator, or kConversionFailed.
std::size_t unitsToMultibyte(char* dst, std::size_t dstSize, const std::uint16_t* units,
                             std::size_t count);

// toUnits into a caller's buffer with room for 2 * maxChars units.  Returns
// the units written, or kConversionFailed for an invalid multibyte sequence.
std::size_t multibyteToUnits(std::uint16_t* dst, const char* src, std::size_t maxChars);

}  // namespace platform
