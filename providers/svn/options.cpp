// SPDX-License-Identifier: Apache-2.0
#include "providers/svn/options.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace revsvn {
namespace {

// A number of the key, or `otherwise` when it is not there or no number.
long readNumber(platform::RegistryView view, const char* name, long otherwise) {
  platform::ScopedRegistryKey key(kRegistryKey, view);
  if (!key) return otherwise;
  char value[64];
  std::uint32_t size = sizeof value;
  if (platform::queryValue(key.get(), name, value, &size) != platform::RegistryStatus::ok ||
      size < 1 || size > sizeof value) {
    return otherwise;
  }
  // A REG_DWORD comes as four bytes, text with its terminator: four bytes
  // that are not three digits and a terminator are a number.
  auto digit = [&](int i) { return value[i] >= '0' && value[i] <= '9'; };
  if (size == 4 && !(digit(0) && digit(1) && digit(2) && value[3] == '\0')) {
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i) {
      number = (number << 8) | static_cast<std::uint32_t>(static_cast<unsigned char>(value[i]));
    }
    return static_cast<long>(number);
  }
  value[size - 1] = '\0';
  char* end = nullptr;
  long number = std::strtol(value, &end, 0);
  return end != value && *end == '\0' ? number : otherwise;
}

}  // namespace

Options readOptions(platform::RegistryView view) {
  Options options;
  options.lockAll = readNumber(view, kLockAllValue, 0) == 1;
  options.statusFromServer = readNumber(view, kStatusFromServerValue, 1) != 0;
  long seconds = readNumber(view, kNetworkTimeoutValue, kNetworkTimeoutSeconds);
  options.networkTimeoutSeconds =
      seconds > 0 && seconds <= 24 * 3600 ? static_cast<int>(seconds) : kNetworkTimeoutSeconds;
  return options;
}

}  // namespace revsvn
