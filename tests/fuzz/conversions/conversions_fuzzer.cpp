// SPDX-License-Identifier: Apache-2.0
// The locale conversions both ways, in the locale LC_ALL names: the input as
// multibyte text (and back again when it converts), and as UTF-16 units.
// Results must stay inside their buffers; in a UTF-8 locale text that
// converts must come back byte for byte.
#include <langinfo.h>
#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/locale.h"

namespace {

bool utf8Locale = false;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::selectUserDefaultLocale();
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (user != static_cast<locale_t>(nullptr)) {
    utf8Locale = std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0;
    freelocale(user);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t maxBytes = platform::maxCharBytes();

  // Multibyte text to UTF-16 and back.
  std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t length = std::strlen(text.c_str());
  std::vector<std::uint16_t> units(2 * length + 1);
  std::size_t count = platform::multibyteToUnits(units.data(), text.c_str(), length);
  if (count != platform::kConversionFailed) {
    check(count <= 2 * length);
    std::vector<char> back(count * maxBytes + 1);
    std::size_t written = platform::unitsToMultibyte(back.data(), back.size(), units.data(), count);
    if (written != platform::kConversionFailed) {
      check(written <= back.size());
      if (utf8Locale) check(std::string(back.data(), written) == text.substr(0, length));
    }
  }

  // The bytes as UTF-16 units to multibyte text, in a buffer of the size
  // the bridge gives it.
  std::vector<std::uint16_t> input(size / 2);
  if (!input.empty()) std::memcpy(input.data(), data, input.size() * 2);
  std::vector<char> out(input.size() * maxBytes + 1);
  std::size_t written =
      platform::unitsToMultibyte(out.data(), out.size(), input.data(), input.size());
  if (written != platform::kConversionFailed) check(written <= out.size());
  return 0;
}
