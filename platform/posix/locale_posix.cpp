// SPDX-License-Identifier: Apache-2.0
// The bridge's locale is a locale_t of its own, made current on the calling
// thread only while a call converts text (uselocale), so the global locale of
// the JVM and of every other library stays as it was.
#include "platform/kept_locales.h"
#include "platform/locale.h"
#include "platform/utf16.h"

#include <langinfo.h>
#include <locale.h>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace platform {
namespace {

// UTF-16 units up to the first U+0000 as UTF-8 at `at`, with room for three
// bytes a unit and the terminator; the bytes written without the terminator,
// or kConversionFailed for a surrogate without its partner.
std::size_t encodeUtf8(char* at, const std::uint16_t* units, std::size_t count) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < count && units[i] != 0; ++i) {
    char32_t c = units[i];
    if (isHighSurrogate(c) && i + 1 < count && isLowSurrogate(units[i + 1])) {
      c = combineSurrogates(c, units[++i]);
    } else if (isSurrogate(c)) {
      return kConversionFailed;
    }
    n += putUtf8(at + n, c);
  }
  at[n] = '\0';
  return n;
}

// The thread's locale switched to the bridge's for one scope.
class UseBridgeLocale {
 public:
  UseBridgeLocale() : previous_(uselocale(static_cast<locale_t>(currentLocale().handle))) {}
  ~UseBridgeLocale() { uselocale(previous_); }
  UseBridgeLocale(const UseBridgeLocale&) = delete;
  UseBridgeLocale& operator=(const UseBridgeLocale&) = delete;

 private:
  locale_t previous_;
};

}  // namespace

namespace locale_side {

void* create(const char* name) {
  return newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
}

void release(void* handle) { freelocale(static_cast<locale_t>(handle)); }

std::string nameOf(void* handle) {
  std::string name;
  for (int category : {LC_CTYPE, LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY, LC_MESSAGES}) {
    name += nl_langinfo_l(NL_LOCALE_NAME(category), static_cast<locale_t>(handle));
    name += ';';
  }
  return name;
}

std::size_t toMultibyte(void* handle, char* out, const wchar_t* text, std::size_t size) {
  locale_t previous = uselocale(static_cast<locale_t>(handle));
  std::size_t result = std::wcstombs(out, text, size);
  uselocale(previous);
  return result;
}

std::size_t toWide(void* handle, wchar_t* out, const char* text, std::size_t size) {
  locale_t previous = uselocale(static_cast<locale_t>(handle));
  std::size_t result = std::mbstowcs(out, text, size);
  uselocale(previous);
  return result;
}

// glibc writes UTF-8 exactly as encodeUtf8 does (a surrogate code point is
// no character to it either), and encodeUtf8 is faster.
bool usesUtf8Encoder(void* handle) {
  return std::strcmp(nl_langinfo_l(CODESET, static_cast<locale_t>(handle)), "UTF-8") == 0;
}

}  // namespace locale_side

std::size_t maxCharBytes() {
  UseBridgeLocale scope;
  return MB_CUR_MAX;
}

Conversions::~Conversions() {
  if (entered_) uselocale(static_cast<locale_t>(previous_));
}

const void* Conversions::chosen() {
  if (chosen_ == nullptr) chosen_ = &currentLocale();
  return chosen_;
}

void Conversions::enter() {
  if (entered_) return;
  locale_t locale = static_cast<locale_t>(static_cast<const KeptLocale*>(chosen())->handle);
  // uselocale with a null locale would only report the current one.
  previous_ = uselocale(locale != static_cast<locale_t>(nullptr) ? locale : LC_GLOBAL_LOCALE);
  entered_ = true;
}

bool Conversions::appendMultibyte(TextBuffer<char>& out, const std::uint16_t* units,
                                  std::size_t count) {
  std::size_t start = out.size();
  out.reserve(start + count + 1);
  const auto& bridge = *static_cast<const KeptLocale*>(chosen());
  if (bridge.keepsAscii && appendAscii(out, units, count)) return true;
  if (bridge.utf8) {
    out.reserve(start + 3 * count + 1);
    std::size_t written = encodeUtf8(out.data() + start, units, count);
    if (written == kConversionFailed) return false;
    out.resize(start + written + 1);
    return true;
  }
  // wchar_t is UTF-32 here: the surrogate pairs are combined.
  wide_.reserve(count + 1);
  wchar_t* wide = wide_.data();
  std::size_t characters = 0;
  for (std::size_t i = 0; i < count && units[i] != 0; ++i) {
    char32_t c = units[i];
    if (isHighSurrogate(units[i]) && i + 1 < count && isLowSurrogate(units[i + 1])) {
      c = combineSurrogates(units[i], units[i + 1]);
      ++i;
    } else if (isSurrogate(units[i])) {
      return false;
    }
    wide[characters++] = static_cast<wchar_t>(c);
  }
  wide[characters] = L'\0';
  enter();
  // MB_CUR_MAX bytes a character is only a first guess: some encodings write
  // a letter and a combining mark for one character.  The conversion goes on
  // where it stopped for want of room, until it has written the terminator.
  out.reserve(start + characters * MB_CUR_MAX + 1);
  std::mbstate_t state{};
  const wchar_t* next = wide;
  std::size_t used = start;
  for (;;) {
    std::size_t written = std::wcsrtombs(out.data() + used, &next, out.capacity() - used, &state);
    if (written == kConversionFailed) {
      out.resize(start);
      return false;
    }
    used += written;
    out.resize(used);
    if (next == nullptr) {
      out.resize(used + 1);
      return true;
    }
    out.reserve(out.capacity() + 1);
  }
}

bool Conversions::toUnits(TextBuffer<std::uint16_t>& out, const char* text, std::size_t maxChars) {
  out.clear();
  if (static_cast<const KeptLocale*>(chosen())->keepsAscii && asciiToUnits(out, text, maxChars)) {
    return true;
  }
  enter();
  wide_.reserve(maxChars + 1);
  std::size_t characters = std::mbstowcs(wide_.data(), text, maxChars);
  if (characters == kConversionFailed) return false;
  out.reserve(2 * characters);
  std::uint16_t* units = out.data();
  std::size_t n = 0;
  for (std::size_t i = 0; i < characters; ++i) {
    n += putUtf16(units + n, static_cast<char32_t>(wide_.data()[i]));
  }
  out.resize(n);
  return true;
}

}  // namespace platform
