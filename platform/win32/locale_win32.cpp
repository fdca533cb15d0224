// SPDX-License-Identifier: Apache-2.0
// The bridge's locale is a _locale_t of its own, used through the _l forms of
// the conversions, so setlocale of the process is never touched.  wchar_t is
// a UTF-16 unit here, so Java's characters pass through as they are.
#include <locale.h>
#include <stdlib.h>
#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/kept_locales.h"
#include "platform/locale.h"
#include "platform/utf16.h"

namespace platform {
namespace {

_locale_t handleOf(const KeptLocale& locale) { return static_cast<_locale_t>(locale.handle); }

}  // namespace

namespace locale_side {

void* create(const char* name) { return _create_locale(LC_ALL, name); }

void release(void* handle) { _free_locale(static_cast<_locale_t>(handle)); }

// The names of every category of a locale and its code page.
std::string nameOf(void* handle) {
  auto locale = static_cast<_locale_t>(handle);
  std::string name = std::to_string(locale->locinfo->lc_codepage);
  for (const auto& category : locale->locinfo->lc_category) {
    name += ';';
    name += category.locale != nullptr ? category.locale : "C";
  }
  return name;
}

std::size_t toMultibyte(void* handle, char* out, const wchar_t* text, std::size_t size) {
  return _wcstombs_l(out, text, size, static_cast<_locale_t>(handle));
}

std::size_t toWide(void* handle, wchar_t* out, const char* text, std::size_t size) {
  return _mbstowcs_l(out, text, size, static_cast<_locale_t>(handle));
}

bool usesUtf8Encoder(void*) { return false; }

}  // namespace locale_side

std::size_t maxCharBytes() {
  _locale_t locale = handleOf(currentLocale());
  if (locale == nullptr) return 1;
  return static_cast<std::size_t>(locale->locinfo->mb_cur_max);
}

Conversions::~Conversions() = default;

const void* Conversions::chosen() {
  if (chosen_ == nullptr) chosen_ = &currentLocale();
  return chosen_;
}

void Conversions::enter() { entered_ = true; }

bool Conversions::appendMultibyte(TextBuffer<char>& out, const std::uint16_t* units,
                                  std::size_t count) {
  const auto& bridge = *static_cast<const KeptLocale*>(chosen());
  std::size_t start = out.size();
  out.reserve(start + count + 1);
  if (bridge.keepsAscii && appendAscii(out, units, count)) return true;
  // A lone surrogate is no character; the C runtime might write a
  // replacement for it instead of failing.
  if (hasLoneSurrogate(units, count)) return false;
  wide_.reserve(count + 1);
  std::size_t n = 0;
  for (; n < count && units[n] != 0; ++n) wide_.data()[n] = static_cast<wchar_t>(units[n]);
  wide_.data()[n] = L'\0';
  enter();
  // The bytes are measured first: a character may take more than
  // MB_CUR_MAX bytes where a letter and a combining mark are written for it.
  std::size_t bytes = _wcstombs_l(nullptr, wide_.data(), 0, handleOf(bridge));
  if (bytes == kConversionFailed) return false;
  out.reserve(start + bytes + 1);
  std::size_t written = _wcstombs_l(out.data() + start, wide_.data(), bytes + 1, handleOf(bridge));
  if (written == kConversionFailed) return false;
  out.data()[start + written] = '\0';
  out.resize(start + written + 1);
  return true;
}

bool Conversions::toUnits(TextBuffer<std::uint16_t>& out, const char* text, std::size_t maxChars) {
  const auto& bridge = *static_cast<const KeptLocale*>(chosen());
  out.clear();
  if (bridge.keepsAscii && asciiToUnits(out, text, maxChars)) return true;
  enter();
  wide_.reserve(maxChars + 1);
  std::size_t chars = _mbstowcs_l(wide_.data(), text, maxChars, handleOf(bridge));
  if (chars == kConversionFailed) return false;
  out.reserve(chars);
  for (std::size_t i = 0; i < chars; ++i) {
    out.data()[i] = static_cast<std::uint16_t>(wide_.data()[i]);
  }
  out.resize(chars);
  return true;
}

}  // namespace platform
