// SPDX-License-Identifier: Apache-2.0
// The search both hosts of revutil make in their copy of the environment.
#ifndef REVUTIL_ENVIRONMENT_H
#define REVUTIL_ENVIRONMENT_H

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/ascii.h"

namespace revutil {

// The value of the first entry "NAME=value" of `entries` whose name is
// `name` with the letters A-Z and a-z compared without regard to case; a
// name that is only the beginning of an entry's name finds nothing.
template <typename String>
std::optional<String> findVariable(const std::vector<String>& entries, const String& name) {
  const std::size_t n = name.size();
  for (const String& entry : entries) {
    if (entry.size() <= n || entry[n] != '=') {
      continue;
    }
    bool same = true;
    for (std::size_t i = 0; i < n && same; ++i) {
      same = platform::foldAscii(entry[i]) == platform::foldAscii(name[i]);
    }
    if (same) {
      return entry.substr(n + 1);
    }
  }
  return std::nullopt;
}

}  // namespace revutil

#endif
