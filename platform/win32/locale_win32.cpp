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
#include <vector>

#include "platform/locale.h"
#include "platform/mutex.h"
#include "platform/utf16.h"

namespace platform {
namespace {

// The locale of the conversions, published for every thread.  A locale
// that was once current is never freed: another thread may still be
// converting with it.
std::atomic<_locale_t>& published() {
  static std::atomic<_locale_t> current{_create_locale(LC_ALL, "C")};
  return current;
}

_locale_t currentLocale() { return published().load(std::memory_order_acquire); }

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
// user default again takes no new one.  Never destroyed, like its locales.
struct KeptLocales {
  platform::Mutex lock;
  std::map<std::string, _locale_t> byName;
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
    auto [entry, added] = locales.byName.emplace(nameOf(chosen), chosen);
    // Only a locale that no thread has seen yet may be freed.
    if (!added) _free_locale(chosen);
    published().store(entry->second, std::memory_order_release);
  } catch (...) {
    _free_locale(chosen);
  }
}

std::size_t maxCharBytes() {
  _locale_t locale = currentLocale();
  if (locale == nullptr) return 1;
  return static_cast<std::size_t>(locale->locinfo->mb_cur_max);
}

std::size_t unitsToMultibyte(char* dst, std::size_t dstSize, const std::uint16_t* units,
                             std::size_t count) {
  // A lone surrogate is no character; the C runtime might write a
  // replacement for it instead of failing.
  if (hasLoneSurrogate(units, count)) return kConversionFailed;
  std::vector<wchar_t> wide(units, units + count);
  wide.push_back(L'\0');
  return _wcstombs_l(dst, wide.data(), dstSize, currentLocale());
}

std::size_t multibyteToUnits(std::uint16_t* dst, const char* src, std::size_t maxChars) {
  std::vector<wchar_t> wide(maxChars + 1);
  std::size_t chars = _mbstowcs_l(wide.data(), src, maxChars, currentLocale());
  if (chars == kConversionFailed) return kConversionFailed;
  for (std::size_t i = 0; i < chars; ++i) dst[i] = static_cast<std::uint16_t>(wide[i]);
  return chars;
}

}  // namespace platform
