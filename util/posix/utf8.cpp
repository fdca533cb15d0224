/*
 * Converts text between UTF-16 and UTF-8, one code point at a time. Both directions work alike:
 * the public function decodes and checks a code point, then hands it to an append helper that
 * encodes it without checks of its own. They differ on malformed input: toUtf8 gives up the whole
 * text, while fromUtf8 puts in a replacement and carries on. No state is kept between calls.
 */
#include "posix/utf8.h"

#include <cstdint>

namespace revutil {
namespace {

// Needs a code point up to U+10FFFF that is no surrogate; toUtf8 makes sure of both.
void appendUtf8(std::string& out, std::uint32_t code) {
  auto byte = [&out](std::uint32_t value) {
    out.push_back(static_cast<char>(static_cast<unsigned char>(value)));
  };
  if (code < 0x80U) {
    byte(code);
  } else if (code < 0x800U) {
    byte(0xC0U | (code >> 6U));
    byte(0x80U | (code & 0x3FU));
  } else if (code < 0x10000U) {
    byte(0xE0U | (code >> 12U));
    byte(0x80U | ((code >> 6U) & 0x3FU));
    byte(0x80U | (code & 0x3FU));
  } else {
    byte(0xF0U | (code >> 18U));
    byte(0x80U | ((code >> 12U) & 0x3FU));
    byte(0x80U | ((code >> 6U) & 0x3FU));
    byte(0x80U | (code & 0x3FU));
  }
}

void appendUtf16(std::u16string& out, std::uint32_t code) {
  if (code < 0x10000U) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    const std::uint32_t v = code - 0x10000U;
    out.push_back(static_cast<char16_t>(0xD800U + (v >> 10U)));
    out.push_back(static_cast<char16_t>(0xDC00U + (v & 0x3FFU)));
  }
}

bool isHigh(std::uint32_t unit) { return unit >= 0xD800U && unit <= 0xDBFFU; }
bool isLow(std::uint32_t unit) { return unit >= 0xDC00U && unit <= 0xDFFFU; }

}  // namespace

std::optional<std::string> toUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t unit = text[i];
    if (isHigh(unit)) {
      if (i + 1 >= text.size() || !isLow(text[i + 1])) {
        return std::nullopt;
      }
      const std::uint32_t low = text[++i];
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      appendUtf8(out, 0x10000U + ((unit - 0xD800U) << 10U) + (low - 0xDC00U));
    } else if (isLow(unit)) {
      return std::nullopt;
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string fromUtf8(const std::string& bytes) {
  std::u16string out;
  // Enough for any input, since no sequence yields more units than it has bytes.
  out.reserve(bytes.size());
  const std::size_t size = bytes.size();
  auto at = [&bytes](std::size_t i) {
    // Without the step through unsigned char, a signed char of 0x80 or more would widen to a huge
    // value.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  std::size_t i = 0;
  while (i < size) {
    const std::uint32_t lead = at(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80U) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2U && lead <= 0xDFU) {
      length = 2;
      code = lead & 0x1FU;
      minimum = 0x80U;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
      length = 3;
      code = lead & 0x0FU;
      minimum = 0x800U;
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
      length = 4;
      code = lead & 0x07U;
      minimum = 0x10000U;
    }
    // The length test comes before the loop, so at() never reads past the end.
    bool good = length != 0 && i + length <= size;
    for (std::size_t k = 1; good && k < length; ++k) {
      const std::uint32_t next = at(i + k);
      good = (next & 0xC0U) == 0x80U;
      code = (code << 6U) | (next & 0x3FU);
    }
    // The minimum refuses overlong forms: E0 80 80 decodes to 0, below 0x800.
    good = good && code >= minimum && code <= 0x10FFFFU && !(code >= 0xD800U && code <= 0xDFFFU);
    if (good) {
      appendUtf16(out, code);
      i += length;
    } else {
      out.push_back(u'\uFFFD');
      // Moves one byte only, so a valid character right after a broken lead is still found.
      ++i;
    }
  }
  return out;
}

}  // namespace revutil
