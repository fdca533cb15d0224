// SPDX-License-Identifier: Apache-2.0
// The header-only text helpers shared by the bridge and revutil: UTF-16 and
// UTF-8, the JVM's modified UTF-8, ASCII case folding, the environment search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/utf16.h"
#include "util/environment.h"

namespace {

// Runs the text helpers over small tables of inputs and expected outputs, edge cases next to plain
// ones. The UTF-16 tests go from single code points to whole strings and show that the two
// directions treat bad input differently: utf16ToUtf8 fails, while utf8ToUtf16 puts in U+FFFD. One
// code point that needs a surrogate pair serves as the sample for the conversions. The last two
// tests cover case folding and the variable search, which both leave letters outside ASCII alone.
const std::string kFox = "\xF0\x9F\xA6\x8A";                  // U+1F98A, standard UTF-8
// Modified UTF-8 encodes each surrogate as three bytes of its own: U+1F98A less 0x10000 is 0xF98A,
// whose upper ten bits 0x3E give D83E and lower ten bits 0x18A give DD8A.
const std::string kFoxModified = "\xED\xA0\xBE\xED\xB6\x8A";  // its surrogates D83E DD8A

TEST(Utf16, PairsAndUnits) {
  EXPECT_EQ(U'\U0001F98A', platform::combineSurrogates(0xD83E, 0xDD8A));
  EXPECT_EQ(U'\U00010000', platform::combineSurrogates(0xD800, 0xDC00));
  EXPECT_EQ(U'\U0010FFFF', platform::combineSurrogates(0xDBFF, 0xDFFF));
  std::uint16_t units[2] = {};
  EXPECT_EQ(2u, platform::putUtf16(units, U'\U0001F98A'));
  EXPECT_EQ(0xD83E, units[0]);
  EXPECT_EQ(0xDD8A, units[1]);
  EXPECT_EQ(1u, platform::putUtf16(units, U'\uFFFF'));
  EXPECT_EQ(0xFFFF, units[0]);
  const std::uint16_t lone[] = {'a', 0xDC00, 'b'};
  const std::uint16_t paired[] = {0xD83E, 0xDD8A, 0, 0xD800};  // stops at U+0000
  EXPECT_TRUE(platform::hasLoneSurrogate(lone, 3));
  EXPECT_FALSE(platform::hasLoneSurrogate(paired, 4));
  // With a length of 1 the pair is cut after its high half, so the same array now counts as
  // broken.
  EXPECT_TRUE(platform::hasLoneSurrogate(paired, 1));
}

TEST(Utf16, ToUtf8FailsOnLoneSurrogatesOnly) {
  struct Case {
    std::u16string units;
    bool ok;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", true, ""},
      {u"A\u00e9\u20ac", true, "A\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F98A!", true, kFox + "!"},
      {std::u16string(1, u'\0'), true, std::string(1, '\0')},
      {std::u16string{0xD83E}, false, ""},
      {std::u16string{0xDD8A, 0xD83E}, false, ""},
      {std::u16string{u'x', 0xD83E, u'y'}, false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(c.ok, platform::utf16ToUtf8(c.units.data(), c.units.size(), &out)) << c.utf8;
    // What a failed conversion leaves in out is not checked here.
    if (c.ok) {
      EXPECT_EQ(c.utf8, out);
    }
  }
}

TEST(Utf16, FromUtf8GivesOneReplacementPerBadByte) {
  struct Case {
    std::string bytes;
    std::u16string units;
  };
  // Each byte of a bad sequence counts on its own: ED A0 80 has the shape of one three-byte
  // character but gives three U+FFFD, not one.
  const Case cases[] = {
      {"A\xC3\xA9", u"A\u00e9"},
      {kFox, u"\U0001F98A"},
      {"\x80", u"\uFFFD"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", u"\uFFFD\uFFFD"},                      // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(c.units, platform::utf8ToUtf16(c.bytes));
}

TEST(ModifiedUtf8, SupplementaryCharactersAndNulBothWays) {
  struct Case {
    std::string standard;
    std::string modified;
  };
  // The last row needs its length of 3, as a plain literal would end at the NUL, and its modified
  // form is split in two literals, as \x80b would be read as one hex escape.
  const Case cases[] = {
      {"", ""},
      {"plain \xC3\xA9 \xE2\x82\xAC", "plain \xC3\xA9 \xE2\x82\xAC"},
      {"Fox " + kFox + " SCC", "Fox " + kFoxModified + " SCC"},
      {kFox + kFox, kFoxModified + kFoxModified},
      {std::string("a\0b", 3),
       "a\xC0\x80"
       "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.modified, platform::toModifiedUtf8(c.standard));
    EXPECT_EQ(c.standard, platform::fromModifiedUtf8(c.modified));
    // Standard UTF-8 without U+0000 passes through unchanged.
    if (c.standard.find('\0') == std::string::npos) {
      EXPECT_EQ(c.standard, platform::fromModifiedUtf8(c.standard));
    }
  }
  // What is not UTF-8, or a surrogate without its partner, stays as it is.
  for (const std::string& odd : {std::string("\xFF\xFE"), std::string("\xED\xA0\xBE"),
                                 std::string("\xED\xB6\x8A\xED\xA0\xBE"), std::string("\xC0")}) {
    EXPECT_EQ(odd, platform::toModifiedUtf8(odd));
    EXPECT_EQ(odd, platform::fromModifiedUtf8(odd));
  }
}

TEST(Ascii, FoldsOnlyTheLettersAToZ) {
  // @ and [ sit right beside A and Z in ASCII, ` and { beside a and z, so a range that is off by
  // one shows here.
  EXPECT_EQ("software\\x_1@[`{", platform::foldAscii(std::string("SoftWare\\X_1@[`{")));
  EXPECT_EQ("\xC3\x89", platform::foldAscii(std::string("\xC3\x89")));
  EXPECT_EQ(u"path\u00c9", platform::foldAscii(std::u16string(u"PATH\u00c9")));
  EXPECT_EQ(u'z', platform::foldAscii(u'Z'));
  EXPECT_EQ(u'\u0130', platform::foldAscii(u'\u0130'));
}

TEST(Environment, FirstMatchIgnoringAsciiCase) {
  // The first entry wins, so "path" gives /bin and not /second, and a name ends at the first
  // equals sign, which makes A=B=C a variable A with the value B=C.
  const std::vector<std::string> entries = {"PATH=/bin", "Path=/second", "EMPTY=", "A=B=C",
                                            "\xC3\x89T\xC3\x89=summer"};
  struct Case {
    std::string name;
    bool found;
    std::string value;
  };
  const Case cases[] = {
      {"path", true, "/bin"},
      {"PATH", true, "/bin"},
      {"empty", true, ""},
      {"a", true, "B=C"},
      {"PAT", false, ""},
      {"PATH=", false, ""},
      {"", false, ""},
      {"\xC3\xA9T\xC3\xA9", false, ""},
      {"\xC3\x89t\xC3\x89", true, "summer"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> value = revutil::findVariable(entries, c.name);
    EXPECT_EQ(c.found, value.has_value()) << c.name;
    if (value) {
      EXPECT_EQ(c.value, *value) << c.name;
    }
  }
  const std::vector<std::u16string> wide = {u"Home=/h"};
  // The fallback "-" makes a miss show up as a wrong value instead of an access to an empty
  // optional.
  EXPECT_EQ(u"/h", revutil::findVariable(wide, std::u16string(u"HOME")).value_or(u"-"));
}

}  // namespace
