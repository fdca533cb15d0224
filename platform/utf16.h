// SPDX-License-Identifier: Apache-2.0
// UTF-16 and UTF-8: surrogates, the conversions between the two, and the
// JVM's modified UTF-8.  Header-only, with nothing but the standard library,
// so that revutil, which links nothing of the bridge, uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

inline bool isHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool isLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
inline bool isSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Whether the units up to the first U+0000 (or `count`) hold a surrogate
// without its partner: such a unit is no character in any encoding.
inline bool hasLoneSurrogate(const std::uint16_t* units, std::size_t count) {
  for (std::size_t i = 0; i < count && units[i] != 0; ++i) {
    if (isHighSurrogate(units[i]) && i + 1 < count && isLowSurrogate(units[i + 1])) {
      ++i;
    } else if (isSurrogate(units[i])) {
      return true;
    }
  }
  return false;
}

// The character of a surrogate pair.
inline char32_t combineSurrogates(std::uint32_t high, std::uint32_t low) {
  return static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
}

// Writes a character as one unit, or as a surrogate pair above U+FFFF, and
// returns the number of units written.
template <typename Unit>
std::size_t putUtf16(Unit* out, char32_t c) {
  if (c < 0x10000) {
    out[0] = static_cast<Unit>(c);
    return 1;
  }
  c -= 0x10000;
  out[0] = static_cast<Unit>(0xD800 + (c >> 10));
  out[1] = static_cast<Unit>(0xDC00 + (c & 0x3FF));
  return 2;
}

inline void appendUtf16(std::u16string* out, char32_t c) {
  char16_t units[2];
  out->append(units, putUtf16(units, c));
}

// Writes a character in standard UTF-8 (one to four bytes) and returns the
// number of bytes written.
inline std::size_t putUtf8(char* out, char32_t c) {
  std::size_t n = 0;
  auto put = [out, &n](char32_t byte) { out[n++] = static_cast<char>(byte & 0xFF); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return n;
}

inline void appendUtf8(std::string* out, char32_t c) {
  char bytes[4];
  out->append(bytes, putUtf8(bytes, c));
}

// Decodes the well-formed UTF-8 sequence at bytes[*pos] and moves past it.
// False, moving nothing, for a byte that begins none: a stray continuation
// byte, an overlong form, an encoded surrogate, a value above U+10FFFF or a
// sequence cut short.
inline bool decodeUtf8(const std::string& bytes, std::size_t* pos, char32_t* c) {
  auto at = [&bytes](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]));
  };
  const char32_t lead = at(*pos);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    length = 1;
    code = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    minimum = 0x10000;
  }
  if (length == 0 || *pos + length > bytes.size()) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const char32_t next = at(*pos + k);
    if ((next & 0xC0) != 0x80) return false;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || isSurrogate(code)) return false;
  *c = code;
  *pos += length;
  return true;
}

// UTF-8 of `count` UTF-16 units; false for a surrogate without its partner.
template <typename Unit>
bool utf16ToUtf8(const Unit* units, std::size_t count, std::string* out) {
  out->clear();
  out->reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t unit = static_cast<std::uint32_t>(units[i]) & 0xFFFF;
    if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(units[i + 1] & 0xFFFF)) {
      appendUtf8(out, combineSurrogates(unit, static_cast<std::uint32_t>(units[++i]) & 0xFFFF));
    } else if (isSurrogate(unit)) {
      return false;
    } else {
      appendUtf8(out, static_cast<char32_t>(unit));
    }
  }
  return true;
}

// UTF-16 of UTF-8 bytes, each byte that begins no well-formed sequence
// giving one U+FFFD.
inline std::u16string utf8ToUtf16(const std::string& bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    if (decodeUtf8(bytes, &i, &c)) {
      appendUtf16(&out, c);
    } else {
      out.push_back(u'\uFFFD');
      ++i;
    }
  }
  return out;
}

// The JVM's modified UTF-8 of UTF-8 text (what NewStringUTF reads and
// GetStringUTFChars writes): a character above U+FFFF as its two surrogates
// of three bytes each, and U+0000 as C0 80.  Bytes that are not UTF-8 stay
// as they are.
inline std::string toModifiedUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (!decodeUtf8(text, &i, &c)) {
      out.push_back(text[i++]);
    } else if (c == 0) {
      out += "\xC0\x80";
    } else if (c >= 0x10000) {
      char16_t pair[2];
      putUtf16(pair, c);
      appendUtf8(&out, pair[0]);
      appendUtf8(&out, pair[1]);
    } else {
      appendUtf8(&out, c);
    }
  }
  return out;
}

// Standard UTF-8 of the JVM's modified UTF-8: surrogate pairs of three
// bytes each become one four-byte character and C0 80 becomes U+0000.
// Anything else, a lone encoded surrogate too, stays as it is.
inline std::string fromModifiedUtf8(const std::string& text) {
  auto surrogateAt = [&text](std::size_t i, bool high) -> std::uint32_t {
    if (i + 3 > text.size() || static_cast<unsigned char>(text[i]) != 0xED) return 0;
    auto second = static_cast<unsigned char>(text[i + 1]);
    auto third = static_cast<unsigned char>(text[i + 2]);
    bool fits = high ? (second >= 0xA0 && second <= 0xAF) : (second >= 0xB0 && second <= 0xBF);
    if (!fits || (third & 0xC0) != 0x80) return 0;
    return 0xD000u | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t high = surrogateAt(i, true);
    std::uint32_t low = high != 0 ? surrogateAt(i + 3, false) : 0;
    if (low != 0) {
      appendUtf8(&out, combineSurrogates(high, low));
      i += 6;
    } else if (static_cast<unsigned char>(text[i]) == 0xC0 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80) {
      out.push_back('\0');
      i += 2;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

}  // namespace platform
