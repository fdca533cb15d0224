// The bridge's locale is a locale_t of its own, made current on the calling
// thread only while a call converts text (uselocale), so the global locale of
// the JVM and of every other library stays as it was.
#include "platform/locale.h"
#include "platform/mutex.h"
#include "platform/posix/kept_locale.h"
#include "platform/utf16.h"

#include <langinfo.h>
#include <locale.h>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>

namespace platform {
namespace {

struct BridgeLocale {
  locale_t handle;
  // Whether every ASCII character converts to and from itself, both ways, so
  // that ASCII text can be copied unit by unit.
  bool keepsAscii;
  // Whether the encoding is UTF-8, which the C library writes exactly as
  // encodeUtf8 does (a surrogate code point is no character to it either).
  bool utf8;
};

bool keepsAscii(locale_t locale) {
  wchar_t wide[128];
  for (int i = 1; i < 128; ++i) wide[i - 1] = static_cast<wchar_t>(i);
  wide[127] = L'\0';
  char bytes[128];
  wchar_t back[128];
  locale_t previous = uselocale(locale);
  bool same =
      std::wcstombs(bytes, wide, sizeof bytes) == 127 && std::mbstowcs(back, bytes, 128) == 127;
  uselocale(previous);
  for (int i = 1; same && i < 128; ++i) {
    same = bytes[i - 1] == static_cast<char>(i) && back[i - 1] == static_cast<wchar_t>(i);
  }
  return same;
}

BridgeLocale describe(locale_t handle) {
  if (handle == static_cast<locale_t>(nullptr)) return {handle, false, false};
  return {handle, keepsAscii(handle), std::strcmp(nl_langinfo_l(CODESET, handle), "UTF-8") == 0};
}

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

// The locale of the conversions, published for every thread.  A locale
// that was once current is never freed: another thread may still be
// converting with it.
std::atomic<const BridgeLocale*>& published() {
  static const BridgeLocale initial =
      describe(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)));
  static std::atomic<const BridgeLocale*> current{&initial};
  return current;
}

const BridgeLocale& currentLocale() { return *published().load(std::memory_order_acquire); }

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

// The thread's locale switched to the bridge's for one scope.
class UseBridgeLocale {
 public:
  UseBridgeLocale() : previous_(uselocale(currentLocale().handle)) {}
  ~UseBridgeLocale() { uselocale(previous_); }
  UseBridgeLocale(const UseBridgeLocale&) = delete;
  UseBridgeLocale& operator=(const UseBridgeLocale&) = delete;

 private:
  locale_t previous_;
};

}  // namespace

namespace {

// The kept locale of `made`, which is freed when one of its name is kept
// already; null when none could be kept.
const BridgeLocale* keep(locale_t made) {
  KeptLocales& locales = kept();
  platform::ScopedLock guard(locales.lock);
  try {
    std::string name = nameOf(made);
    auto entry = locales.byName.find(name);
    if (entry != locales.byName.end()) {
      // Only a locale that no thread has seen yet may be freed.
      freelocale(made);
    } else {
      entry = locales.byName.emplace(name, describe(made)).first;
    }
    return &entry->second;
  } catch (...) {
    freelocale(made);
    return nullptr;
  }
}

}  // namespace

void selectUserDefaultLocale() {
  // Like setlocale(LC_ALL, ""): a name the system does not know leaves the
  // locale as it was.
  locale_t chosen = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (chosen == static_cast<locale_t>(nullptr)) return;
  if (const BridgeLocale* entry = keep(chosen)) {
    published().store(entry, std::memory_order_release);
  }
}

locale_t keptUserDefaultLocale() {
  locale_t made = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  // The character type alone, where another category names no locale.
  if (made == static_cast<locale_t>(nullptr)) {
    made = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  }
  const BridgeLocale* entry = made != static_cast<locale_t>(nullptr) ? keep(made) : nullptr;
  return entry != nullptr ? entry->handle : published().load()->handle;
}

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
  locale_t locale = static_cast<const BridgeLocale*>(chosen())->handle;
  // uselocale with a null locale would only report the current one.
  previous_ = uselocale(locale != static_cast<locale_t>(nullptr) ? locale : LC_GLOBAL_LOCALE);
  entered_ = true;
}

bool Conversions::appendMultibyte(TextBuffer<char>& out, const std::uint16_t* units,
                                  std::size_t count) {
  std::size_t start = out.size();
  out.reserve(start + count + 1);
  const auto& bridge = *static_cast<const BridgeLocale*>(chosen());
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
  if (static_cast<const BridgeLocale*>(chosen())->keepsAscii) {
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
