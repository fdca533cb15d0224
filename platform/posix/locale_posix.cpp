// The bridge's locale is a locale_t of its own, made current on the calling
// thread only for the length of one conversion (uselocale), so the global
// locale of the JVM and of every other library stays as it was.
#include "platform/locale.h"
#include "platform/mutex.h"
#include "platform/utf16.h"

#include <langinfo.h>
#include <locale.h>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace platform {
namespace {

// The locale of the conversions, published for every thread.  A locale
// that was once current is never freed: another thread may still be
// converting with it.
std::atomic<locale_t>& published() {
  static std::atomic<locale_t> current{newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))};
  return current;
}

locale_t currentLocale() { return published().load(std::memory_order_acquire); }

// The names of every category of a locale, which tell two locales apart.
std::string nameOf(locale_t locale) {
  std::string name;
  for (int category : {LC_CTYPE, LC_NUMERIC, LC_TIME, LC_COLLATE, LC_MONETARY, LC_MESSAGES}) {
    name += nl_langinfo_l(NL_LOCALE_NAME(category), locale);
    name += ';';
  }
  return name;
}

// Every locale made current so far, by name, so that selecting the same
// user default again takes no new one.  Never destroyed, like its locales.
struct KeptLocales {
  platform::Mutex lock;
  std::map<std::string, locale_t> byName;
};

KeptLocales& kept() {
  static auto* locales = new KeptLocales;
  return *locales;
}

class UseBridgeLocale {
 public:
  UseBridgeLocale() : previous_(uselocale(currentLocale())) {}
  ~UseBridgeLocale() { uselocale(previous_); }
  UseBridgeLocale(const UseBridgeLocale&) = delete;
  UseBridgeLocale& operator=(const UseBridgeLocale&) = delete;

 private:
  locale_t previous_;
};

}  // namespace

void selectUserDefaultLocale() {
  // Like setlocale(LC_ALL, ""): a name the system does not know leaves the
  // locale as it was.
  locale_t chosen = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (chosen == static_cast<locale_t>(nullptr)) return;
  KeptLocales& locales = kept();
  platform::ScopedLock guard(locales.lock);
  try {
    auto [entry, added] = locales.byName.emplace(nameOf(chosen), chosen);
    // Only a locale that no thread has seen yet may be freed.
    if (!added) freelocale(chosen);
    published().store(entry->second, std::memory_order_release);
  } catch (...) {
    freelocale(chosen);
  }
}

std::size_t maxCharBytes() {
  UseBridgeLocale scope;
  return MB_CUR_MAX;
}

std::size_t unitsToMultibyte(char* dst, std::size_t dstSize, const std::uint16_t* units,
                             std::size_t count) {
  // wchar_t is UTF-32 here: the surrogate pairs are combined.
  if (hasLoneSurrogate(units, count)) return kConversionFailed;
  std::vector<wchar_t> wide;
  wide.reserve(count + 1);
  for (std::size_t i = 0; i < count && units[i] != 0; ++i) {
    char32_t unit = units[i];
    if (isHighSurrogate(units[i])) {
      unit = combineSurrogates(units[i], units[i + 1]);
      ++i;
    }
    wide.push_back(static_cast<wchar_t>(unit));
  }
  wide.push_back(L'\0');
  UseBridgeLocale scope;
  return std::wcstombs(dst, wide.data(), dstSize);
}

std::size_t multibyteToUnits(std::uint16_t* dst, const char* src, std::size_t maxChars) {
  std::vector<wchar_t> wide(maxChars + 1);
  std::size_t chars;
  {
    UseBridgeLocale scope;
    chars = std::mbstowcs(wide.data(), src, maxChars);
  }
  if (chars == kConversionFailed) return kConversionFailed;
  std::size_t units = 0;
  for (std::size_t i = 0; i < chars; ++i) {
    units += putUtf16(dst + units, static_cast<char32_t>(wide[i]));
  }
  return units;
}

}  // namespace platform
