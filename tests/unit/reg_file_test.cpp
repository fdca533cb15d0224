// SPDX-License-Identifier: Apache-2.0
// The registry files that stand in for HKEY_LOCAL_MACHINE on POSIX: the
// parser, the merge of several files, and the registry calls over them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/reg_file.h"
#include "platform/registry.h"
#include "tests/unit/scratch_folder.h"

namespace {

using platform::regfile::Hive;
using platform::regfile::Key;
using platform::regfile::ParseError;
using platform::regfile::Section;
using platform::regfile::Value;

const std::string kHeader5 = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string kHeader4 = "REGEDIT4\r\n\r\n";

// Built byte by byte, so zeros are kept where a C string would end.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

// Uses EXPECT, because ASSERT only works in functions that return nothing. The test goes on after
// a failure, so callers check the number of sections before they index into them.
std::vector<Section> parseOk(const std::string& text) {
  std::vector<Section> sections;
  ParseError error;
  EXPECT_TRUE(platform::regfile::parse(text, &sections, &error))
      << "line " << error.line << ": " << error.message << "\n"
      << text;
  return sections;
}

ParseError parseFails(const std::string& text) {
  std::vector<Section> sections;
  ParseError error;
  EXPECT_FALSE(platform::regfile::parse(text, &sections, &error)) << text;
  return error;
}

// The one value of a file holding one section with one value line.
Value onlyValue(const std::string& header, const std::string& valueLine) {
  std::vector<Section> sections =
      parseOk(header + "[HKEY_LOCAL_MACHINE\\K]\r\n" + valueLine + "\r\n");
  // Returns an empty value instead of indexing a list of the wrong size; the failure is already
  // recorded by then.
  if (sections.size() != 1 || sections[0].values.size() != 1) {
    ADD_FAILURE() << "expected one value from " << valueLine;
    return Value();
  }
  return sections[0].values[0];
}

// The files are applied in the order given, so later ones override earlier ones.
Hive hiveOf(const std::vector<std::string>& files) {
  Hive hive;
  for (const std::string& file : files) hive.apply(parseOk(file));
  return hive;
}

// A missing key gives an empty list, just like a key without values. Tests for which the
// difference matters also check the result of find.
std::vector<std::string> names(const Key* key) {
  std::vector<std::string> out;
  if (key != nullptr) {
    for (const Value& v : key->values) out.push_back(v.name);
  }
  return out;
}

// The two markers carry no trailing NUL, so they cannot be mistaken for text values, whose data
// includes one.
std::string dataOf(const Key* key, const std::string& name) {
  if (key == nullptr) return "<no key>";
  for (const Value& v : key->values) {
    if (platform::regfile::foldCase(v.name) == platform::regfile::foldCase(name)) return v.data;
  }
  return "<no value>";
}

TEST(RegFileParse, AcceptsBothHeaders) {
  // The third header ends in a bare line feed with no blank line after it, and the fourth has a
  // comment in front. Neither may change what is read.
  for (const std::string& header : {kHeader5, kHeader4, std::string("REGEDIT4\n"),
                                    std::string("; made by hand\r\n" + kHeader5)}) {
    std::vector<Section> sections =
        parseOk(header + "[HKEY_LOCAL_MACHINE\\Software\\A]\r\n\"V\"=\"x\"\r\n");
    ASSERT_EQ(1u, sections.size()) << header;
    EXPECT_EQ("Software\\A", sections[0].path);
    EXPECT_TRUE(sections[0].localMachine);
  }
}

TEST(RegFileParse, RejectsAMissingOrWrongHeaderAtItsLine) {
  struct Case {
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"[HKEY_LOCAL_MACHINE\\A]\r\n\"V\"=\"x\"\r\n", 1},
      {"\r\n\r\nWindows Registry Editor Version 4.00\r\n", 3},
      {"REGEDIT5\n", 1},
      {"", 1},
      {"\n; only a comment\n", 1},
  };
  for (const Case& c : cases) {
    ParseError error = parseFails(c.text);
    EXPECT_EQ(c.line, error.line) << c.text;
    EXPECT_FALSE(error.message.empty());
  }
}

TEST(RegFileParse, ReadsByteOrderMarks) {
  std::string body =
      "Windows Registry Editor Version "
      "5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"N\"=\"\xc3\xa9\"\r\n";
  std::vector<Section> utf8 = parseOk("\xEF\xBB\xBF" + body);
  ASSERT_EQ(1u, utf8.size());
  // The data is UTF-8 and includes the terminator: C3, A9 and NUL, three bytes for one letter.
  EXPECT_EQ("\xc3\xa9" + std::string(1, '\0'), utf8[0].values.at(0).data);

  // UTF-16LE with its mark, as regedit writes version 5 files.
  std::u16string wide =
      u"Windows Registry Editor Version "
      u"5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"N\"=\"\u00e9\"\r\n";
  std::string raw = "\xFF\xFE";
  // The low byte goes first, so the unit 00E9 is written as E9 00. The parser must turn it into
  // the same C3 A9 that the UTF-8 file gives.
  for (char16_t unit : wide) {
    raw.push_back(static_cast<char>(unit & 0xFF));
    raw.push_back(static_cast<char>(unit >> 8));
  }
  std::vector<Section> utf16 = parseOk(raw);
  ASSERT_EQ(1u, utf16.size());
  EXPECT_EQ("\xc3\xa9" + std::string(1, '\0'), utf16[0].values.at(0).data);
}

TEST(RegFileParse, SectionsOfEveryHiveAndDeletions) {
  std::vector<Section> sections = parseOk(kHeader5 +
                                          "[HKEY_LOCAL_MACHINE\\Software\\A\\]\r\n"
                                          "[HKEY_CURRENT_USER\\Software\\B]\r\n"
                                          "[-HKEY_LOCAL_MACHINE\\Software\\C]\r\n"
                                          "[HKEY_LOCAL_MACHINE]\r\n");
  ASSERT_EQ(4u, sections.size());
  // The backslash at the end of the section name is dropped, so both spellings name one key.
  EXPECT_EQ("Software\\A", sections[0].path);
  EXPECT_TRUE(sections[0].localMachine);
  EXPECT_FALSE(sections[0].erase);
  // Sections of other hives are parsed and marked here; it is the hive that leaves them out when
  // they are applied.
  EXPECT_FALSE(sections[1].localMachine);
  EXPECT_EQ("Software\\C", sections[2].path);
  EXPECT_TRUE(sections[2].erase);
  // The bare root is a valid section with an empty path.
  EXPECT_EQ("", sections[3].path);
}

TEST(RegFileParse, RejectsBadSections) {
  const char* const lines[] = {
      "[HKEY_LOCAL_MACHINE\\A",
      "[HKEY_NOWHERE\\A]",
      "[HKEY_LOCAL_MACHINE\\A\\\\B]",
  };
  for (const char* line : lines) {
    ParseError error = parseFails(kHeader5 + "; comment\r\n" + line + "\r\n");
    EXPECT_EQ(4, error.line) << line;
  }
}

TEST(RegFileParse, TextValuesWithEscapesAndTerminator) {
  struct Case {
    const char* line;
    std::string name;
    std::string data;
  };
  // The lengths count the NUL that ends each literal, since it belongs to the data:
  // C:\Tools\scc.dll has 16 characters and is stored as 17 bytes. A semicolon starts a comment
  // only outside quotes, and @ stands for the value with the empty name.
  const Case cases[] = {
      {"\"Plain\"=\"text\"", "Plain", std::string("text", 5)},
      {"\"Path\"=\"C:\\\\Tools\\\\scc.dll\"", "Path", std::string("C:\\Tools\\scc.dll", 17)},
      {"\"Say \\\"hi\\\"\"=\"a \\\"b\\\"\"", "Say \"hi\"", std::string("a \"b\"", 6)},
      {"\"Empty\"=\"\"", "Empty", std::string(1, '\0')},
      {"@=\"default\"", "", std::string("default", 8)},
      {"  \"Spaced\" = \"v\"  ; trailing comment", "Spaced", std::string("v", 2)},
      {"\"Semi;colon\"=\"a;b\"", "Semi;colon", std::string("a;b", 4)},
      {"\"Utf8\"=\"\xc3\xa9t\xc3\xa9\"", "Utf8", std::string("\xc3\xa9t\xc3\xa9", 6)},
  };
  for (const std::string& header : {kHeader5, kHeader4}) {
    for (const Case& c : cases) {
      Value v = onlyValue(header, c.line);
      EXPECT_EQ(c.name, v.name) << c.line;
      EXPECT_EQ(c.data, v.data) << c.line;
      EXPECT_EQ(platform::regfile::kTypeString, v.type) << c.line;
      EXPECT_FALSE(v.erase);
    }
  }
}

TEST(RegFileParse, NumbersAndBytes) {
  struct Case {
    const char* line;
    std::uint32_t type;
    std::string data;
  };
  // A dword is stored with its low byte first, so 0000002a becomes 2a 00 00 00, and it may have
  // fewer than eight digits. The number in parentheses after hex is the value's type, itself in
  // hexadecimal: b is 11. An empty byte list and a trailing comma are both accepted.
  const Case cases[] = {
      {"\"D\"=dword:0000002a", platform::regfile::kTypeDword, bytes({0x2a, 0, 0, 0})},
      {"\"D\"=dword:80000001", platform::regfile::kTypeDword, bytes({0x01, 0, 0, 0x80})},
      {"\"D\"=dword:FFFFFFFF", platform::regfile::kTypeDword, bytes({0xff, 0xff, 0xff, 0xff})},
      {"\"D\"=dword:7", platform::regfile::kTypeDword, bytes({0x07, 0, 0, 0})},
      {"\"H\"=hex:01,02,ff", platform::regfile::kTypeBinary, bytes({0x01, 0x02, 0xff})},
      {"\"H\"=hex:", platform::regfile::kTypeBinary, std::string()},
      {"\"H\"=hex: 0A , 0b ,", platform::regfile::kTypeBinary, bytes({0x0a, 0x0b})},
      {"\"H\"=hex(0):00", 0, bytes({0x00})},
      {"\"H\"=hex(b):01,00,00,00,00,00,00,00", 0xb, bytes({1, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const std::string& header : {kHeader5, kHeader4}) {
    for (const Case& c : cases) {
      Value v = onlyValue(header, c.line);
      EXPECT_EQ(c.type, v.type) << c.line;
      EXPECT_EQ(c.data, v.data) << c.line;
    }
  }
}

TEST(RegFileParse, ExpandableTextInBothVersions) {
  // Version 5 files carry UTF-16LE, read back as text; REGEDIT4 files carry
  // the bytes of the text itself.  Either way the terminator is part of it.
  Value wide = onlyValue(kHeader5, "\"E\"=hex(2):25,00,41,00,25,00,5c,00,e9,00,00,00");
  EXPECT_EQ(platform::regfile::kTypeExpandString, wide.type);
  // Six UTF-16 units become seven bytes, because the last letter takes two in UTF-8: %, A, %,
  // backslash, C3, A9 and NUL.
  EXPECT_EQ(std::string("%A%\\\xc3\xa9", 7), wide.data);

  Value narrow = onlyValue(kHeader4, "\"E\"=hex(2):25,41,25,5c,00");
  EXPECT_EQ(platform::regfile::kTypeExpandString, narrow.type);
  EXPECT_EQ(std::string("%A%\\", 5), narrow.data);

  // Five units: a, NUL, b, NUL, NUL. One NUL ends each text and one more ends the list, so the
  // expected string needs its length given.
  Value multi = onlyValue(kHeader5, "\"M\"=hex(7):61,00,00,00,62,00,00,00,00,00");
  EXPECT_EQ(platform::regfile::kTypeMultiString, multi.type);
  EXPECT_EQ(std::string("a\0b\0\0", 5), multi.data);

  // Half a UTF-16 unit is no text.
  EXPECT_EQ(4, parseFails(kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"E\"=hex(2):41,00,42\r\n").line);
}

TEST(RegFileParse, ContinuationLines) {
  // A backslash at the end of a hex line joins the next line, whether lines end in CRLF or LF
  // alone. The text value ends in an escaped backslash and a quote, so it must not join; if it
  // did, the value After would be lost.
  std::vector<Section> sections = parseOk(kHeader5 +
                                          "[HKEY_LOCAL_MACHINE\\K]\r\n"
                                          "\"H\"=hex:01,02,\\\r\n"
                                          "  03,04,\\\r\n"
                                          "  05\r\n"
                                          "\"E\"=hex(2):41,00,\\\n"
                                          "  00,00\n"
                                          "\"T\"=\"ends in a backslash\\\\\"\r\n"
                                          "\"After\"=dword:00000001\r\n");
  ASSERT_EQ(1u, sections.size());
  const std::vector<Value>& values = sections[0].values;
  ASSERT_EQ(4u, values.size());
  EXPECT_EQ(bytes({1, 2, 3, 4, 5}), values[0].data);
  EXPECT_EQ(std::string("A", 2), values[1].data);
  // 19 characters of text, one backslash and the terminator.
  EXPECT_EQ(std::string("ends in a backslash\\", 21), values[2].data);
  EXPECT_EQ("After", values[3].name);
}

TEST(RegFileParse, ErrorsAfterContinuationsCountPhysicalLines) {
  ParseError error = parseFails(kHeader5 +                     // lines 1-2
                                "[HKEY_LOCAL_MACHINE\\K]\r\n"  // 3
                                "\"H\"=hex:01,\\\r\n"          // 4
                                "  02,\\\r\n"                  // 5
                                "  03\r\n"                     // 6
                                "\"Bad\"=word:1\r\n");         // 7
  EXPECT_EQ(7, error.line);
}

TEST(RegFileParse, CommentsAndBlankLines) {
  // A semicolon needs no blank before it to start a comment after a value, and a line holding only
  // a tab counts as blank.
  std::vector<Section> sections = parseOk(kHeader5 +
                                          "; a comment\r\n"
                                          "\r\n"
                                          "[HKEY_LOCAL_MACHINE\\K]\r\n"
                                          "   ; indented comment\r\n"
                                          "\"A\"=\"1\" ; after the value\r\n"
                                          "\t\r\n"
                                          "\"B\"=dword:00000002;no blank\r\n");
  ASSERT_EQ(1u, sections.size());
  ASSERT_EQ(2u, sections[0].values.size());
  EXPECT_EQ("A", sections[0].values[0].name);
  EXPECT_EQ("B", sections[0].values[1].name);
}

TEST(RegFileParse, CommentsNeverContinue) {
  // Each comment here ends in a backslash. If that joined the next line, the section line and the
  // values V and W would vanish into the comments.
  std::vector<Section> sections = parseOk(kHeader5 +
                                          "; \"Old\"=hex:01,02,\\\r\n"
                                          "[HKEY_LOCAL_MACHINE\\K]\r\n"
                                          "  ; ends in a backslash \\\r\n"
                                          "\"V\"=\"v\"\r\n"
                                          "; [HKEY_LOCAL_MACHINE\\Other]\\\r\n"
                                          "\"W\"=\"w\"\r\n");
  ASSERT_EQ(1u, sections.size());
  EXPECT_EQ("K", sections[0].path);
  ASSERT_EQ(2u, sections[0].values.size());
  EXPECT_EQ("V", sections[0].values[0].name);
  EXPECT_EQ("W", sections[0].values[1].name);
}

TEST(RegFileParse, DeletedValues) {
  // The name is kept beside the mark, because the hive needs it to know which value to remove.
  Value v = onlyValue(kHeader5, "\"Gone\"=-");
  EXPECT_EQ("Gone", v.name);
  EXPECT_TRUE(v.erase);
}

TEST(RegFileParse, BrokenLinesGiveTheirLineNumber) {
  // Among the rules broken here: a dword has one to eight hexadecimal digits, a byte has exactly
  // two, bytes are separated by commas, value names are quoted, and \n is not an escape.
  const char* const lines[] = {
      "\"V\"=\"unterminated",
      "\"V\"=\"bad \\n escape\"",
      "\"V\"=dword:123456789",
      "\"V\"=dword:",
      "\"V\"=dword:xyz",
      "\"V\"=hex:1,2",
      "\"V\"=hex:01 02",
      "\"V\"=hex(2:41,00",
      "\"V\"=qword:01",
      "\"V\" \"x\"",
      "V=\"x\"",
      "\"V\"=\"x\" junk",
  };
  for (const char* line : lines) {
    ParseError error =
        parseFails(kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"Good\"=\"g\"\r\n" + line + "\r\n");
    // Two header lines, the section and the good value come first, so the broken line is the
    // fifth.
    EXPECT_EQ(5, error.line) << line;
    EXPECT_FALSE(error.message.empty()) << line;
  }
}

TEST(RegFileParse, ValuesNeedASectionThatKeepsItsKey) {
  // A value needs a section above it, and a section that deletes its key cannot hold one. The
  // lines reported are those of the values, not of the section.
  EXPECT_EQ(3, parseFails(kHeader5 + "\"V\"=\"x\"\r\n").line);
  EXPECT_EQ(4, parseFails(kHeader5 + "[-HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"x\"\r\n").line);
}

TEST(RegFileHive, KeysAndValuesIgnoreLetterCase) {
  Hive hive = hiveOf(
      {kHeader5 + "[HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool]\r\n\"SCCServerPath\"=\"/p\"\r\n"});
  for (const char* path :
       {"Software\\Vendor\\Tool", "SOFTWARE\\VENDOR\\TOOL", "software\\vendor\\tool"}) {
    const Key* key = hive.find(path);
    ASSERT_NE(nullptr, key) << path;
    EXPECT_EQ(std::string("/p", 3), dataOf(key, "sccserverpath"));
  }
  // Key names match whole: neither a longer name nor the beginning of one finds the key.
  EXPECT_EQ(nullptr, hive.find("Software\\Vendor\\Tool2"));
  EXPECT_EQ(nullptr, hive.find("Software\\Vendor\\To"));
}

TEST(RegFileHive, ParentsExistWithoutValues) {
  Hive hive =
      hiveOf({kHeader5 + "[HKEY_LOCAL_MACHINE\\Software\\Vendor\\Tool]\r\n\"V\"=\"x\"\r\n"});
  // Writing a key brings its parents into being, up to the root, which has the empty path. They
  // can be found but hold no values.
  for (const char* path : {"Software", "software\\VENDOR", ""}) {
    const Key* key = hive.find(path);
    ASSERT_NE(nullptr, key) << path;
    EXPECT_TRUE(key->values.empty()) << path;
  }
  EXPECT_EQ(nullptr, hive.find("Softwar"));
}

TEST(RegFileHive, OtherHivesAreIgnored) {
  Hive hive = hiveOf({kHeader5 + "[HKEY_CURRENT_USER\\Software\\Mine]\r\n\"V\"=\"x\"\r\n"});
  EXPECT_EQ(nullptr, hive.find("Software\\Mine"));
}

TEST(RegFileHive, LaterFilesOverrideValueByValueInFirstAppearanceOrder) {
  Hive hive = hiveOf({
      kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"B\"=\"b1\"\r\n\"A\"=\"a1\"\r\n\"C\"=\"c1\"\r\n",
      kHeader5 + "[HKEY_LOCAL_MACHINE\\k]\r\n\"D\"=\"d2\"\r\n\"a\"=\"a2\"\r\n",
  });
  const Key* key = hive.find("K");
  // An overridden value keeps its place and its first spelling: the second file's a replaces the
  // data of A at index 1, and only D, which is new, goes to the end.
  EXPECT_EQ((std::vector<std::string>{"B", "A", "C", "D"}), names(key));
  EXPECT_EQ(std::string("a2", 3), dataOf(key, "A"));
  EXPECT_EQ(std::string("b1", 3), dataOf(key, "B"));
  EXPECT_EQ(std::string("c1", 3), dataOf(key, "C"));
  EXPECT_EQ(std::string("d2", 3), dataOf(key, "D"));
}

TEST(RegFileHive, RepeatedSectionsInOneFileMerge) {
  Hive hive =
      hiveOf({kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"A\"=\"1\"\r\n"
                         "[HKEY_LOCAL_MACHINE\\Other]\r\n\"X\"=\"x\"\r\n"
                         "[HKEY_LOCAL_MACHINE\\K]\r\n\"B\"=\"2\"\r\n\"A\"=dword:00000003\r\n"});
  const Key* key = hive.find("K");
  EXPECT_EQ((std::vector<std::string>{"A", "B"}), names(key));
  // The later value replaces the type along with the data, here a text by a dword.
  EXPECT_EQ(bytes({3, 0, 0, 0}), dataOf(key, "A"));
}

TEST(RegFileHive, DeletionsOfValuesAndKeys) {
  // The second file deletes drop under C, where there is no such value, and Missing under A.
  // Neither is an error, and a deletion does not reach into another key.
  Hive hive = hiveOf({
      kHeader5 + "[HKEY_LOCAL_MACHINE\\Soft\\A]\r\n\"Keep\"=\"k\"\r\n\"Drop\"=\"d\"\r\n"
                 "[HKEY_LOCAL_MACHINE\\Soft\\A\\Sub]\r\n\"S\"=\"s\"\r\n"
                 "[HKEY_LOCAL_MACHINE\\Soft\\AB]\r\n\"N\"=\"n\"\r\n"
                 "[HKEY_LOCAL_MACHINE\\Soft\\C]\r\n\"V\"=\"v\"\r\n",
      kHeader5 + "[HKEY_LOCAL_MACHINE\\Soft\\C]\r\n\"drop\"=-\r\n\"V\"=-\r\n"
                 "[HKEY_LOCAL_MACHINE\\Soft\\A]\r\n\"DROP\"=-\r\n\"Missing\"=-\r\n",
  });
  EXPECT_EQ((std::vector<std::string>{"Keep"}), names(hive.find("Soft\\A")));
  EXPECT_TRUE(names(hive.find("Soft\\C")).empty());
  // Losing its last value does not remove a key. The check is needed because names gives an empty
  // list for a missing key too.
  ASSERT_NE(nullptr, hive.find("Soft\\C"));

  // Deleting A takes its subkey along but must spare AB, whose name merely begins the same way.
  // The deletion is spelled in other letter case and still applies.
  Hive erased = hiveOf({
      kHeader5 + "[HKEY_LOCAL_MACHINE\\Soft\\A]\r\n\"Keep\"=\"k\"\r\n"
                 "[HKEY_LOCAL_MACHINE\\Soft\\A\\Sub]\r\n\"S\"=\"s\"\r\n"
                 "[HKEY_LOCAL_MACHINE\\Soft\\AB]\r\n\"N\"=\"n\"\r\n",
      kHeader5 + "[-HKEY_LOCAL_MACHINE\\SOFT\\a]\r\n",
  });
  EXPECT_EQ(nullptr, erased.find("Soft\\A"));
  EXPECT_EQ(nullptr, erased.find("Soft\\A\\Sub"));
  EXPECT_EQ((std::vector<std::string>{"N"}), names(erased.find("Soft\\AB")));

  // A key deleted and then written again starts without its old values.
  Hive again = hiveOf({
      kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"Old\"=\"o\"\r\n",
      kHeader5 + "[-HKEY_LOCAL_MACHINE\\K]\r\n[HKEY_LOCAL_MACHINE\\K]\r\n\"New\"=\"n\"\r\n",
  });
  EXPECT_EQ((std::vector<std::string>{"New"}), names(again.find("K")));
}

TEST(RegFileHive, ManyValuesAndDeletionsInOneKey) {
  // 40,000 values, every other one deleted by a later file, and some of
  // those written again (they come back at the end), in one long hex list.
  const int count = 40000;
  std::string first = kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n";
  std::string second = kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n";
  for (int i = 0; i < count; ++i) {
    first += "\"v" + std::to_string(i) + "\"=\"" + std::to_string(i) + "\"\r\n";
    // The odd numbers are deleted, spelled with a capital V to go through the case folding as
    // well.
    if (i % 2 == 1) second += "\"V" + std::to_string(i) + "\"=-\r\n";
  }
  // This comes after the deletion of v1 in the same file, so the value exists again and takes a
  // new place at the end.
  second += "\"v1\"=\"again\"\r\n\"Long\"=hex:";
  // Each turn adds one byte and a line continuation, which makes one value of 40,001 bytes over as
  // many physical lines. 2a is the code of the asterisk expected below.
  for (int i = 0; i < count; ++i) second += "2a,\\\r\n  ";
  second += "2a\r\n";
  Hive hive = hiveOf({first, second});
  const Key* key = hive.find("k");
  ASSERT_NE(nullptr, key);
  // 20,000 values with even numbers, then v1 and Long.
  ASSERT_EQ(static_cast<std::size_t>(count / 2 + 2), key->values.size());
  for (int i = 0; i < count / 2; ++i) {
    // The values that remain keep their order, so index i holds the number 2i: index 3 is v6.
    ASSERT_EQ("v" + std::to_string(2 * i), key->values[static_cast<std::size_t>(i)].name);
  }
  EXPECT_EQ("v1", key->values[count / 2].name);
  EXPECT_EQ(std::string("again", 6), dataOf(key, "V1"));
  EXPECT_EQ(std::string(count + 1, '*'), dataOf(key, "long"));
  EXPECT_EQ(nullptr, key->value("v3"));
  // The last value of the first file, after 20,000 deletions around it: its data must still be
  // found under its own name.
  EXPECT_EQ(std::string("39998", 6), dataOf(key, "v39998"));
}

TEST(RegFileHive, FoldCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ("software\\x_1", platform::regfile::foldCase("SoftWare\\X_1"));
  // C3 89 is a capital letter with an accent in UTF-8. It stays as it is, since folding single
  // bytes could break such characters; names that differ only in the case of such letters are
  // therefore different names.
  EXPECT_EQ("\xc3\x89", platform::regfile::foldCase("\xc3\x89"));
}

// A folder of registry files named by REVBRIDGE_REGISTRY for one test.
class RegistryFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
  }

  std::string write(const std::string& name, const std::string& content) {
    return folder_.write(name, content);
  }

  ScratchFolder folder_{{"REVBRIDGE_REGISTRY"}};
  std::string dir_;
};

// Goes through the public registry calls instead of the hive, so it sees what a caller of them
// would. The scoped key closes itself on each of the returns.
std::string readValue(const char* keyPath, const char* name) {
  platform::ScopedRegistryKey key(keyPath);
  if (!key) return "<no key>";
  char buffer[300] = {};
  // Holds the room in the buffer before the call and the bytes stored after it. The result is
  // built from that size and so keeps the terminator of a text.
  std::uint32_t size = sizeof buffer;
  if (platform::queryValue(key.get(), name, buffer, &size) != platform::RegistryStatus::ok)
    return "<no value>";
  return std::string(buffer, size);
}

TEST_F(RegistryFolder, FilesOfAFolderMergeInNameOrder) {
  write("b.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"from b\"\r\n\"B\"=\"b\"\r\n");
  // Written after b.reg but applied before it, since the name decides. V therefore stands first,
  // where a.reg put it, with the data of b.reg.
  write("a.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"from a\"\r\n\"A\"=\"a\"\r\n");
  // Only files ending in .reg are taken from a folder.
  write("c.txt", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"from c.txt\"\r\n");
  auto snapshot = platform::regfile::loadSnapshot();
  ASSERT_EQ(2u, snapshot->files.size());
  for (const auto& file : snapshot->files) EXPECT_EQ("", file.problem) << file.path;
  const Hive& hive = snapshot->hive;
  EXPECT_EQ((std::vector<std::string>{"V", "A", "B"}), names(hive.find("K")));
  EXPECT_EQ(std::string("from b", 7), dataOf(hive.find("K"), "V"));
  EXPECT_EQ((std::vector<std::string>{dir_ + "/a.reg", dir_ + "/b.reg"}),
            platform::regfile::registryFiles());
}

TEST_F(RegistryFolder, ColonSeparatedPathsInTheirOrder) {
  std::string first = write("z.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"z\"\r\n");
  std::string second = write("y.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"y\"\r\n");
  // The empty item between the two colons and the missing file are passed over. The order is that
  // of the setting and not of the names, so y.reg comes last and its value wins.
  std::string setting = first + "::" + dir_ + "/missing.reg:" + second;
  setenv("REVBRIDGE_REGISTRY", setting.c_str(), 1);
  EXPECT_EQ((std::vector<std::string>{first, second}), platform::regfile::registryFiles());
  EXPECT_EQ(std::string("y", 2), readValue("K", "V"));
}

TEST_F(RegistryFolder, ABrokenFileIsLeftOutWholeWithItsLine) {
  write("a.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"a\"\r\n");
  std::string broken = write("b.reg", kHeader5 +
                                          "[HKEY_LOCAL_MACHINE\\K]\r\n"
                                          "\"V\"=\"b\"\r\n"
                                          "[HKEY_LOCAL_MACHINE\\OnlyInB]\r\n"
                                          "\"W\"=\"w\"\r\n"
                                          "\"X\"=bogus\r\n");
  write("c.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\C]\r\n\"V\"=\"c\"\r\n");
  auto snapshot = platform::regfile::loadSnapshot();
  const Hive& hive = snapshot->hive;
  ASSERT_EQ(3u, snapshot->files.size());
  EXPECT_EQ(broken, snapshot->files[1].path);
  // The bad line is the fifth after the two header lines.
  EXPECT_EQ(7, snapshot->files[1].line);
  EXPECT_EQ("unknown value type", snapshot->files[1].problem);
  EXPECT_EQ("", snapshot->files[0].problem);
  EXPECT_EQ("", snapshot->files[2].problem);
  // The sections before the bad line were well formed, yet nothing of the file is used: V keeps
  // the data of a.reg, and the key OnlyInB does not exist.
  EXPECT_EQ(std::string("a", 2), dataOf(hive.find("K"), "V"));
  EXPECT_EQ(nullptr, hive.find("OnlyInB"));
  EXPECT_NE(nullptr, hive.find("C"));
  // The registry calls see the same: no error, the rest of the files.
  EXPECT_EQ(std::string("a", 2), readValue("K", "V"));
  EXPECT_EQ("<no key>", readValue("OnlyInB", "W"));
}

TEST_F(RegistryFolder, KeysAreReadAfreshAtEveryOpen) {
  EXPECT_EQ("<no key>", readValue("Software\\New", "V"));
  // Opened before there is any file, and kept while files appear. Later opens must not be answered
  // from what was seen at this point.
  platform::ScopedRegistryKey before("Software");
  write("new.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\Software\\New]\r\n\"V\"=\"here\"\r\n");
  EXPECT_EQ(std::string("here", 5), readValue("Software\\New", "V"));
  write("new.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\Software\\New]\r\n\"V\"=\"changed\"\r\n");
  EXPECT_EQ(std::string("changed", 8), readValue("software\\new", "v"));
}

TEST_F(RegistryFolder, QueryValueFitsOrAsksForMore) {
  std::string fits(259, 'f');     // 259 bytes and the terminator: 260
  std::string tooLong(260, 't');  // 261 with the terminator
  write("k.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"Fits\"=\"" + fits + "\"\r\n\"Long\"=\"" +
                     tooLong + "\"\r\n\"Word\"=dword:01020304\r\n");
  platform::ScopedRegistryKey key("k");
  ASSERT_TRUE(key);
  char buffer[261];
  // One less than the buffer has, so the limit tested is the 260 handed over.
  std::uint32_t size = 260;
  ASSERT_EQ(platform::RegistryStatus::ok, platform::queryValue(key.get(), "FITS", buffer, &size));
  EXPECT_EQ(260u, size);
  EXPECT_EQ(fits + '\0', std::string(buffer, size));

  size = 260;
  EXPECT_EQ(platform::RegistryStatus::moreData,
            platform::queryValue(key.get(), "Long", buffer, &size));
  // When the room is too small, the size comes back as what is needed, terminator included.
  EXPECT_EQ(261u, size);

  // The size is overwritten by each call and has to be set again before the next one.
  size = 260;
  ASSERT_EQ(platform::RegistryStatus::ok, platform::queryValue(key.get(), "word", buffer, &size));
  // The number 01020304 is handed out with its low byte first.
  EXPECT_EQ(bytes({4, 3, 2, 1}), std::string(buffer, size));

  size = 260;
  EXPECT_EQ(platform::RegistryStatus::notFound,
            platform::queryValue(key.get(), "Nothing", buffer, &size));
}

TEST_F(RegistryFolder, EnumeratesValueNamesThatFit) {
  std::string fits(259, 'n');
  std::string tooLong(260, 'm');
  write("k.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"Second\"=\"2\"\r\n\"" + fits +
                     "\"=\"1\"\r\n\"" + tooLong + "\"=\"3\"\r\n@=\"d\"\r\n");
  platform::ScopedRegistryKey key("K");
  ASSERT_TRUE(key);
  std::uint32_t count = 0;
  ASSERT_EQ(platform::RegistryStatus::ok, platform::countValues(key.get(), &count));
  // The count includes the name that is too long and the default value, so it is also the number
  // of indexes to go through.
  EXPECT_EQ(4u, count);

  char buffer[261];
  std::uint32_t size = 260;
  ASSERT_EQ(platform::RegistryStatus::ok, platform::enumValueName(key.get(), 0, buffer, &size));
  EXPECT_EQ("Second", std::string(buffer));
  // For a name the size leaves out the terminator, unlike for data. The buffer must still have
  // room for it: 259 characters fit into 260 bytes, 260 do not.
  EXPECT_EQ(6u, size);
  size = 260;
  ASSERT_EQ(platform::RegistryStatus::ok, platform::enumValueName(key.get(), 1, buffer, &size));
  EXPECT_EQ(fits, std::string(buffer));
  EXPECT_EQ(259u, size);
  size = 260;
  // A name that does not fit ends nothing: index 3 can still be read after it.
  EXPECT_EQ(platform::RegistryStatus::moreData,
            platform::enumValueName(key.get(), 2, buffer, &size));
  size = 260;
  ASSERT_EQ(platform::RegistryStatus::ok, platform::enumValueName(key.get(), 3, buffer, &size));
  EXPECT_EQ("", std::string(buffer));
  size = 260;
  // The first index past the last value gives notFound, which is how an enumeration learns that it
  // is done.
  EXPECT_EQ(platform::RegistryStatus::notFound,
            platform::enumValueName(key.get(), 4, buffer, &size));
}

TEST_F(RegistryFolder, KeysThatDoNotExistDoNotOpen) {
  write("k.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\Software\\Vendor]\r\n\"V\"=\"x\"\r\n");
  EXPECT_EQ(nullptr, platform::openLocalMachineKey("Software\\Other"));
  EXPECT_EQ(nullptr, platform::openLocalMachineKey(nullptr));
  // Opened without the scoped key, so it has to be closed by hand at the end of the test.
  platform::RegistryKey* parent = platform::openLocalMachineKey("Software");
  ASSERT_NE(nullptr, parent);
  // Starts at a number that cannot be the answer, which proves that the call writes the count even
  // when it is 0.
  std::uint32_t count = 99;
  EXPECT_EQ(platform::RegistryStatus::ok, platform::countValues(parent, &count));
  EXPECT_EQ(0u, count);
  platform::closeKey(parent);
}

TEST_F(RegistryFolder, FilesThatAreIgnoredAreListedWithTheirReason) {
  std::string good = write("a.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"a\"\r\n");
  std::string bad = write("b.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"b\r\n");
  std::string fifo = dir_ + "/c.reg";
  // Opening a FIFO to read normally waits for a writer, so a loader that did not look at the type
  // first could hang here.
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  std::string folder = dir_ + "/d.reg";
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  // Sparse: its size is over the limit, its blocks are not.
  std::string large = write("e.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"e\"\r\n");
  ASSERT_EQ(0, truncate(large.c_str(), static_cast<off_t>(platform::regfile::kMaxFileSize + 1)));
  std::string limit = write("f.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"W\"=\"f\"\r\n");
  ASSERT_EQ(0, truncate(limit.c_str(), static_cast<off_t>(platform::regfile::kMaxFileSize)));
  // The folder, then a device and a missing file named directly. The device is listed with its
  // reason, but the missing file does not appear at all.
  std::string setting = dir_ + ":/dev/zero:" + dir_ + "/missing.reg";
  setenv("REVBRIDGE_REGISTRY", setting.c_str(), 1);

  struct Expected {
    std::string path;
    // 0 means that the reason concerns the file as a whole and not one of its lines.
    int line;
    std::string problem;
  };
  // f.reg is at the limit exactly: read, then rejected for the NULs that pad it.
  const std::vector<Expected> expected = {
      {good, 0, ""},
      {bad, 4, "unterminated quoted text"},
      {fifo, 0, "not a regular file"},
      {folder, 0, "not a regular file"},
      {large, 0, "larger than 64 MiB"},
      {limit, 5, "expected '\"'"},
      {"/dev/zero", 0, "not a regular file"},
  };
  std::vector<platform::RegistrySource> sources = platform::registrySources();
  ASSERT_EQ(expected.size(), sources.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].path, sources[i].path) << i;
    EXPECT_EQ(expected[i].line, sources[i].line) << sources[i].path;
    EXPECT_EQ(expected[i].problem, sources[i].problem) << sources[i].path;
  }
  // The lookups are what the good file makes them.
  EXPECT_EQ(std::string("a", 2), readValue("K", "V"));
  EXPECT_EQ("<no value>", readValue("K", "W"));
}

// Sets a file's modification time some seconds into the past.
void backdate(const std::string& file, int seconds) {
  // The first entry is the access time and the second the modification time. The change time
  // cannot be set this way: the system moves it to the present whenever the others are set.
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(0, utimensat(AT_FDCWD, file.c_str(), times, 0)) << file;
}

TEST_F(RegistryFolder, UnchangedFilesAreNotParsedAgain) {
  std::string file = write("a.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"one\"\r\n");
  // Made old on purpose: a file written a moment ago is read again at each lookup, and the
  // comparison below would fail.
  backdate(file, 60);
  auto first = platform::regfile::currentSnapshot();
  // The same pointer means that the files were not parsed a second time.
  EXPECT_EQ(first, platform::regfile::currentSnapshot());
  EXPECT_EQ(std::string("one", 4), readValue("K", "V"));

  // The same size and an older time: the change time tells.
  write("a.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"two\"\r\n");
  backdate(file, 60);
  auto second = platform::regfile::currentSnapshot();
  EXPECT_NE(first, second);
  EXPECT_EQ(std::string("two", 4), readValue("K", "V"));
  // The change time is recent here, yet the snapshot is used again. What makes a file count as
  // just written is its modification time.
  EXPECT_EQ(second, platform::regfile::currentSnapshot());

  // A new file in the folder, and one taken away.
  std::string added = write("b.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"b\"\r\n");
  backdate(added, 60);
  EXPECT_EQ(std::string("b", 2), readValue("K", "V"));
  // The file that remains is unchanged, so the set of files has to be part of what is compared.
  ASSERT_EQ(0, unlink(added.c_str()));
  EXPECT_EQ(std::string("two", 4), readValue("K", "V"));
}

TEST_F(RegistryFolder, AFileJustWrittenIsReadAgainAtTheNextLookup) {
  // Written this second, it may change again without its time moving.
  write("a.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"one\"\r\n");
  auto first = platform::regfile::currentSnapshot();
  // The content is the same, so only the pointers can show the second reading. The first snapshot
  // is still held, so its address cannot have been used again for the new one.
  EXPECT_NE(first, platform::regfile::currentSnapshot());
}

TEST_F(RegistryFolder, LookupsFromSeveralThreadsWhileAFileChanges) {
  const std::string one = kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"one\"\r\n";
  const std::string two = kHeader5 + "[HKEY_LOCAL_MACHINE\\K]\r\n\"V\"=\"two\"\r\n";
  write("a.reg", one);
  // The readers only count, and the one check comes after they have ended. The counter is atomic
  // because four threads may add to it at once.
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&wrong]() {
      for (int i = 0; i < 200; ++i) {
        // The list of files outlives the registry it came from.
        for (const platform::RegistrySource& source : platform::registrySources()) {
          if (source.path.empty()) ++wrong;
        }
        std::string value = readValue("K", "V");
        // A file caught half written is left out for that lookup.
        if (value != std::string("one", 4) && value != std::string("two", 4) &&
            value != "<no key>") {
          ++wrong;
        }
      }
    });
  }
  // Only the file changes while the readers run. The environment variable that names the folder
  // must stay as it is, since changing the environment while other threads read it is a data race.
  for (int i = 0; i < 100; ++i) write("a.reg", i % 2 == 0 ? two : one);
  // The readers hold a reference to the counter, so they must end before it is checked and goes
  // out of scope.
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(0, wrong.load());
}

TEST_F(RegistryFolder, NamesAndTextCrossInTheJvmsModifiedUtf8) {
  const std::string fox = "\xF0\x9F\xA6\x8A";
  // The JVM's form writes a character beyond FFFF as its two surrogates, three bytes each: D83E
  // becomes ED A0 BE and DD8A becomes ED B6 8A.
  const std::string foxModified = "\xED\xA0\xBE\xED\xB6\x8A";
  write("k.reg", kHeader5 + "[HKEY_LOCAL_MACHINE\\Software\\" + fox + "]\r\n\"Fox " + fox +
                     "\"=\"Software\\\\" + fox + "\"\r\n\"Bytes\"=hex:f0,9f,a6,8a,00\r\n");
  // The file holds the standard four bytes and the caller asks with the six modified ones, so the
  // path is converted on its way in.
  platform::ScopedRegistryKey key(("Software\\" + foxModified).c_str());
  ASSERT_TRUE(key);
  char buffer[261] = {};
  std::uint32_t size = 260;
  ASSERT_EQ(platform::RegistryStatus::ok, platform::enumValueName(key.get(), 0, buffer, &size));
  EXPECT_EQ("Fox " + foxModified, std::string(buffer, size));
  // Four bytes for "Fox " and six for the character; in the file the name takes eight.
  EXPECT_EQ(10u, size);

  // The name is asked for with a small f, so conversion and case folding have to work together,
  // and the text found is converted on its way out.
  EXPECT_EQ("Software\\" + foxModified + '\0',
            readValue(("Software\\" + foxModified).c_str(), ("fox " + foxModified).c_str()));
  // Bytes are bytes.
  EXPECT_EQ(fox + '\0', readValue(("Software\\" + foxModified).c_str(), "Bytes"));
  // The standard form finds the same key: the conversion leaves it as it is.
  EXPECT_NE("<no key>", readValue(("Software\\" + fox).c_str(), "Bytes"));
}

}  // namespace
