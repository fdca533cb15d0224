// The bridge's locales, shared by both sides of the locale conversions: each
// locale made current once is kept, by name, and never freed, because
// another thread may still be converting with it.  Only the calls below
// differ between the sides; a locale handle is a locale_t or a _locale_t.
#pragma once

#include <cstddef>
#include <string>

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
