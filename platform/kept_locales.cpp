// SPDX-License-Identifier: Apache-2.0
// The locales the bridge keeps, over the calls of one side.
#include "platform/kept_locales.h"

#include <atomic>
#include <map>

#include "platform/locale.h"
#include "platform/mutex.h"

namespace platform {
namespace {

bool keepsAscii(void* locale) {
  wchar_t wide[128];
  for (int i = 1; i < 128; ++i) wide[i - 1] = static_cast<wchar_t>(i);
  wide[127] = L'\0';
  char bytes[128];
  wchar_t back[128];
  bool same = locale_side::toMultibyte(locale, bytes, wide, sizeof bytes) == 127 &&
              locale_side::toWide(locale, back, bytes, 128) == 127;
  for (int i = 1; same && i < 128; ++i) {
    same = bytes[i - 1] == static_cast<char>(i) && back[i - 1] == static_cast<wchar_t>(i);
  }
  return same;
}

KeptLocale describe(void* handle) {
  if (handle == nullptr) return {handle, false, false};
  return {handle, keepsAscii(handle), locale_side::usesUtf8Encoder(handle)};
}

// The "C" locale, the conversions' first.
const KeptLocale* initialLocale() {
  static const KeptLocale initial = describe(locale_side::create("C"));
  return &initial;
}

// The locale of the conversions, published for every thread.
std::atomic<const KeptLocale*>& published() {
  static std::atomic<const KeptLocale*> current{initialLocale()};
  return current;
}

// Every locale made current so far, by name, so that selecting the same
// user default again takes no new one.  Never destroyed, like its locales;
// the entries of a map stay where they are, so they can be published.
struct KeptLocales {
  platform::Mutex lock;
  std::map<std::string, KeptLocale> byName;
};

KeptLocales& kept() {
  static auto* locales = new KeptLocales;
  return *locales;
}

}  // namespace

const KeptLocale& currentLocale() { return *published().load(std::memory_order_acquire); }

namespace {

// The kept locale of the name of `made` (null when none can be kept):
// `made` itself, or freed when one of its name is kept already.
const KeptLocale* keep(void* made) {
  KeptLocales& locales = kept();
  platform::ScopedLock guard(locales.lock);
  try {
    std::string name = locale_side::nameOf(made);
    auto entry = locales.byName.find(name);
    if (entry != locales.byName.end()) {
      // Only a locale that no thread has seen yet may be freed.
      locale_side::release(made);
    } else {
      entry = locales.byName.emplace(name, describe(made)).first;
    }
    return &entry->second;
  } catch (...) {
    locale_side::release(made);
    return nullptr;
  }
}

}  // namespace

void selectUserDefaultLocale() {
  // Like setlocale(LC_ALL, ""): a name the system does not know leaves the
  // locale as it was.
  void* chosen = locale_side::create("");
  if (chosen == nullptr) return;
  if (const KeptLocale* entry = keep(chosen)) published().store(entry, std::memory_order_release);
}

void* keptUserDefaultLocale() {
  void* made = locale_side::create("");
  const KeptLocale* entry = made != nullptr ? keep(made) : nullptr;
  if (entry == nullptr) entry = initialLocale();
  return entry->handle;
}

}  // namespace platform
