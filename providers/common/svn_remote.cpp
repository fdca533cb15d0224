// SPDX-License-Identifier: Apache-2.0
#include "providers/common/svn_remote.h"

#include <cstdint>
#include <cstdlib>

#include "providers/common/programs.h"

namespace providers {

long svnRegistryNumber(platform::RegistryView view, const char* name, long otherwise) {
  platform::ScopedRegistryKey key(kSvnProgram.registryKey, view);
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

int svnNetworkTimeoutSeconds(platform::RegistryView view) {
  long seconds = svnRegistryNumber(view, kSvnNetworkTimeoutValue, kSvnDefaultNetworkTimeoutSeconds);
  return seconds > 0 && seconds <= 24 * 3600 ? static_cast<int>(seconds)
                                             : kSvnDefaultNetworkTimeoutSeconds;
}

SvnCall svnCall(int timeoutSeconds) {
  SvnCall call;
  call.options = {"--non-interactive"};
  if (timeoutSeconds > 0) {
    // svn's own limit for http(s); the caller's deadline covers every scheme.
    call.options.insert(
        call.options.end(),
        {"--config-option", "servers:global:http-timeout=" + std::to_string(timeoutSeconds)});
  }
  // An ssh tunnel that never asks, unless the user names their own.
  call.environment = {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", ""}, {"SVN_EDITOR", ""},
                      {"EDITOR", ""},        {"VISUAL", ""},   {"SVN_MERGE", ""},
                      {"SSH_ASKPASS", ""},   {"DISPLAY", ""}};
  if (std::getenv("SVN_SSH") == nullptr) {
    call.environment.push_back({"SVN_SSH", "ssh -o BatchMode=yes"});
  }
  return call;
}

}  // namespace providers
