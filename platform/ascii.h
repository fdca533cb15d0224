// SPDX-License-Identifier: Apache-2.0
// ASCII case folding: the letters A-Z and nothing else, whatever the locale,
// the way registry names and environment names compare.  Header-only, so
// that revutil, which links nothing of the bridge, uses it too.
#pragma once

#include <string>

namespace platform {

// For char, char16_t or wchar_t alike.
template <typename Char>
constexpr Char foldAscii(Char c) {
  return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <typename Char>
std::basic_string<Char> foldAscii(std::basic_string<Char> text) {
  for (Char& c : text) c = foldAscii(c);
  return text;
}

}  // namespace platform
