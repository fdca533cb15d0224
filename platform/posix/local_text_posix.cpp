// SPDX-License-Identifier: Apache-2.0
// The locale's text on POSIX: uselocale for the conversions.
#include <locale.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include "platform/kept_locales.h"
#include "platform/local_text.h"
#include "platform/utf16.h"

namespace platform {

// Converts text between the encoding of the user's default locale and UTF-8, one character at a
// time. Each conversion switches the calling thread to the kept locale through a scope object,
// which switches it back on every return. Text going into UTF-8 fails as a whole on a bad
// sequence, while text coming out of it gets '?' for what cannot be written. Paths and registry
// text pass through unchanged.
struct LocalEncoding::State {
  locale_t locale = nullptr;
};

// Kept locales: another context's conversions may use the same one.
LocalEncoding::LocalEncoding() : state_(new State) {
  state_->locale = static_cast<locale_t>(keptUserDefaultLocale());
}

LocalEncoding::~LocalEncoding() = default;

namespace {

// The thread's locale switched for the lifetime of the object.
struct UsingLocale {
  locale_t previous;
  explicit UsingLocale(locale_t locale) : previous(::uselocale(locale)) {}
  ~UsingLocale() { ::uselocale(previous); }
};

}  // namespace

bool LocalEncoding::toUtf8(const char* text, std::string* utf8) const {
  utf8->clear();
  UsingLocale scope(state_->locale);
  std::mbstate_t shift{};
  std::size_t left = std::strlen(text);
  while (left > 0) {
    wchar_t c;
    std::size_t used = std::mbrtowc(&c, text, left, &shift);
    // -1 is an invalid sequence and -2 one cut off by the end of the text; what was converted
    // before it stays in utf8.
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) return false;
    if (used == 0) break;
    appendUtf8(utf8, static_cast<char32_t>(c));
    text += used;
    left -= used;
  }
  return true;
}

std::string LocalEncoding::fromUtf8(const std::string& utf8) const {
  UsingLocale scope(state_->locale);
  std::string out;
  std::mbstate_t shift{};
  char buffer[MB_LEN_MAX];
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t c = 0;
    if (!decodeUtf8(utf8, &at, &c)) {
      out.push_back('?');
      ++at;
      continue;
    }
    std::size_t wrote = std::wcrtomb(buffer, static_cast<wchar_t>(c), &shift);
    if (wrote == static_cast<std::size_t>(-1)) {
      out.push_back('?');
      // wcrtomb leaves the shift state unspecified after a failure, so it starts afresh.
      shift = std::mbstate_t{};
    } else {
      out.append(buffer, wrote);
    }
  }
  return out;
}

bool LocalEncoding::pathToUtf8(const char* name, std::string* path) const {
  *path = name;
  return true;
}

std::string LocalEncoding::pathFromUtf8(const std::string& path) const { return path; }

std::string registryTextToUtf8(const std::string& text) { return text; }

}  // namespace platform
