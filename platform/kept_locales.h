// SPDX-License-Identifier: Apache-2.0
// The bridge's locales, shared by both sides of the locale conversions: each
// locale made current once is kept, by name, and never freed, because
// another thread may still be converting with it.  Only the calls below
// differ between the sides; a locale handle is a locale_t or a _locale_t.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text_buffer.h"

namespace platform {

// A locale of the bridge and what is known of it when it is made.
struct KeptLocale {
  void* handle;
  // Whether every ASCII character converts to and from itself, both ways, so
  // that ASCII text can be copied unit by unit.
  bool keepsAscii;
  // Whether the side converts its text with encodeUtf8 instead of the C
  // library (POSIX, for a UTF-8 locale).
  bool utf8;
};

// The locale of the conversions now.
const KeptLocale& currentLocale();

// The user's default locale kept like the others but not made current, for
// the providers' local text; the "C" locale where the system knows none of
// that name.
void* keptUserDefaultLocale();

// The fast paths of both sides for a locale that keepsAscii: text of ASCII
// characters alone copied unit by unit.  Each gives false, and leaves the
// text to the side's conversion, when the text holds anything else.

// Appends the units up to `count` or a U+0000, and the terminator, to `out`,
// which has room for count + 1 more bytes.
inline bool appendAscii(TextBuffer<char>& out, const std::uint16_t* units, std::size_t count) {
  std::size_t start = out.size();
  char* at = out.data() + start;
  std::size_t i = 0;
  for (; i < count && units[i] != 0 && units[i] < 0x80; ++i) at[i] = static_cast<char>(units[i]);
  if (i < count && units[i] != 0) return false;
  at[i] = '\0';
  out.resize(start + i + 1);
  return true;
}

// Replaces `out` with the units of at most `maxChars` characters of `text`.
inline bool asciiToUnits(TextBuffer<std::uint16_t>& out, const char* text, std::size_t maxChars) {
  std::size_t n = 0;
  while (n < maxChars && text[n] != '\0' && static_cast<unsigned char>(text[n]) < 0x80) ++n;
  if (n < maxChars && text[n] != '\0') return false;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.data()[i] = static_cast<std::uint16_t>(text[i]);
  out.resize(n);
  return true;
}

// The calls of one side.
namespace locale_side {
// A locale of that name (the user's default for ""); null when there is none.
void* create(const char* name);
void release(void* handle);
// The names of every category (and what else tells two locales apart).
std::string nameOf(void* handle);
// wcstombs and mbstowcs in the locale.
std::size_t toMultibyte(void* handle, char* out, const wchar_t* text, std::size_t size);
std::size_t toWide(void* handle, wchar_t* out, const char* text, std::size_t size);
bool usesUtf8Encoder(void* handle);
}  // namespace locale_side

}  // namespace platform
