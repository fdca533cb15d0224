// The bridge's locale is a _locale_t of its own, used through the _l forms of
// the conversions, so setlocale of the process is never touched.  wchar_t is
// a UTF-16 unit here, so Java's characters pass through as they are.
#include <locale.h>
#include <stdlib.h>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/locale.h"
#include "platform/mutex.h"
#include "platform/utf16.h"

namespace platform {
namespace {

struct BridgeLocale {
  _locale_t handle;
  // Whether every ASCII character converts to and from itself, both ways, so
  // that ASCII text can be copied unit by unit.
  bool keepsAscii;
};

bool keepsAscii(_locale_t locale) {
  wchar_t wide[128];
  for (int i = 1; i < 128; ++i) wide[i - 1] = static_cast<wchar_t>(i);
  wide[127] = L'\0';
  char bytes[128];
  wchar_t back[128];
  bool same = _wcstombs_l(bytes, wide, sizeof bytes, locale) == 127 &&
              _mbstowcs_l(back, bytes, 128, locale) == 127;
  for (int i = 1; same && i < 128; ++i) {
    same = bytes[i - 1] == static_cast<char>(i) && back[i - 1] == static_cast<wchar_t>(i);
  }
  return same;
}

BridgeLocale describe(_locale_t handle) {
  return {handle, handle != nullptr && keepsAscii(handle)};
}

// The locale of the conversions, published for every thread.  A locale
// that was once current is never freed: another thread may still be
// converting with it.
std::atomic<const BridgeLocale*>& published() {
  static const BridgeLocale initial = describe(_create_locale(LC_ALL, "C"));
  static std::atomic<const BridgeLocale*> current{&initial};
  return current;
}

const BridgeLocale& currentLocale() { return *published().load(std::memory_order_acquire); }

// The names of every category of a locale and its code page, which tell two
// locales apart.
std::string nameOf(_locale_t locale) {
  std::string name = std::to_string(locale->locinfo->lc_codepage);
  for (const auto& category : locale->locinfo->lc_category) {
    name += ';';
    name += category.locale != nullptr ? category.locale : "C";
  }
  return name;
}

// Every locale made current so far, by name, so that selecting the same
// user default again takes no new one.  Never destroyed, like its locales;
// the entries of a map stay where they are, so they can be published.
struct KeptLocales {
  platform::Mutex lock;
  std::map<std::string, BridgeLocale> byName;
};

KeptLocales& kept() {
  static auto* locales = new KeptLocales;
  return *locales;
}

}  // namespace

void selectUserDefaultLocale() {
  // Like setlocale(LC_ALL, ""): when no locale can be made the old one stays.
  _locale_t chosen = _create_locale(LC_ALL, "");
  if (chosen == nullptr) return;
  KeptLocales& locales = kept();
  platform::ScopedLock guard(locales.lock);
  try {
    std::string name = nameOf(chosen);
    auto entry = locales.byName.find(name);
    if (entry != locales.byName.end()) {
      // Only a locale that no thread has seen yet may be freed.
      _free_locale(chosen);
    } else {
      entry = locales.byName.emplace(name, describe(chosen)).first;
    }
    published().store(&entry->second, std::memory_order_release);
  } catch (...) {
    _free_locale(chosen);
  }
}

std::size_t maxCharBytes() {
  _locale_t locale = currentLocale().handle;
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
  const auto& bridge = *static_cast<const BridgeLocale*>(chosen());
  std::size_t start = out.size();
  out.reserve(start + count + 1);
  if (bridge.keepsAscii) {
    char* at = out.data() + start;
    std::size_t i = 0;
    for (; i < count && units[i] != 0 && units[i] < 0x80; ++i) at[i] = static_cast<char>(units[i]);
    if (i == count || units[i] == 0) {
      at[i] = '\0';
      out.resize(start + i + 1);
      return true;
    }
  }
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
  std::size_t bytes = _wcstombs_l(nullptr, wide_.data(), 0, bridge.handle);
  if (bytes == kConversionFailed) return false;
  out.reserve(start + bytes + 1);
  std::size_t written = _wcstombs_l(out.data() + start, wide_.data(), bytes + 1, bridge.handle);
  if (written == kConversionFailed) return false;
  out.data()[start + written] = '\0';
  out.resize(start + written + 1);
  return true;
}

bool Conversions::toUnits(TextBuffer<std::uint16_t>& out, const char* text, std::size_t maxChars) {
  const auto& bridge = *static_cast<const BridgeLocale*>(chosen());
  out.clear();
  if (bridge.keepsAscii) {
    std::size_t n = 0;
    while (n < maxChars && text[n] != '\0' && static_cast<unsigned char>(text[n]) < 0x80) ++n;
    if (n == maxChars || text[n] == '\0') {
      out.reserve(n);
      for (std::size_t i = 0; i < n; ++i) out.data()[i] = static_cast<std::uint16_t>(text[i]);
      out.resize(n);
      return true;
    }
  }
  enter();
  wide_.reserve(maxChars + 1);
  std::size_t chars = _mbstowcs_l(wide_.data(), text, maxChars, bridge.handle);
  if (chars == kConversionFailed) return false;
  out.reserve(chars);
  for (std::size_t i = 0; i < chars; ++i) {
    out.data()[i] = static_cast<std::uint16_t>(wide_.data()[i]);
  }
  out.resize(chars);
  return true;
}

}  // namespace platform
