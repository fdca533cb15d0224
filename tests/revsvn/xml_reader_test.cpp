// SPDX-License-Identifier: Apache-2.0
// The reader of svn's XML: what it reads of documents as svn writes them,
// fed whole and byte by byte, and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "providers/common/xml_reader.h"

namespace {

// Writes the events as "<name a=v>", "text|" and "</name>".
class Trace : public providers::XmlHandler {
 public:
  // Attribute values go in as received, with no quoting or escaping, so path="a&amp;b" appears as
  // path=a&b once the reader has decoded it.
  void start(const std::string& name, const providers::XmlAttributes& attributes) override {
    events += "<" + name;
    for (const auto& attribute : attributes)
      events += " " + attribute.first + "=" + attribute.second;
    events += ">";
  }
  void end(const std::string& name, const std::string& text) override {
    // Text arrives with the end of its element, so it lands just before the closing tag. Text of
    // only spaces and newlines is dropped, which keeps the line breaks between svn's elements out
    // of the expected strings.
    if (text.find_first_not_of(" \n") != std::string::npos) events += text + "|";
    events += "</" + name + ">";
  }
  std::string events;
};

struct Read {
  bool ok;
  std::string events;
  std::string error;
};

Read read(const std::string& input, std::size_t piece) {
  Trace trace;
  providers::XmlReader reader(trace);
  bool ok = true;
  // The last piece may be shorter: 7 bytes in pieces of 3 go in as 3, 3 and 1. Empty input feeds
  // nothing, so its refusal has to come from finish().
  for (std::size_t at = 0; at < input.size() && ok; at += piece) {
    ok = reader.feed(input.data() + at, std::min(piece, input.size() - at));
  }
  ok = ok && reader.finish();
  return {ok, trace.events, reader.error()};
}

struct Case {
  const char* input;
  const char* events;  // nullptr: refused
};

// An empty element still gives a start and an end. Character references come out as UTF-8: &#252;
// becomes the bytes c3 bc. Among the refused, 1114112 is 0x110000, one past the last code point,
// and D800 is a surrogate.
const Case kCases[] = {
    {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status>\n<target\n   path=\"a b.txt\">\n"
     "<entry\n   path=\"a&amp;b\">\n<wc-status item='normal'/>\n</entry>\n</target>\n</status>\n",
     "<status><target path=a b.txt><entry path=a&b><wc-status item=normal></wc-status></entry>"
     "</target></status>"},
    {"<log><logentry revision=\"3\"><author>al&lt;i&gt;ce</author><msg>two\nlines &#252; &#x263A;"
     "</msg></logentry></log>",
     "<log><logentry revision=3><author>al<i>ce|</author><msg>two\nlines \xc3\xbc \xe2\x98\xba|"
     "</msg></logentry></log>"},
    {"<a x=\"1 &gt; 0\" y='\"'><!-- a comment --><![CDATA[<raw> & ]]></a>",
     "<a x=1 > 0 y=\"><raw> & |</a>"},
    {"<a>text</a>  \n", "<a>text|</a>"},
    // Refused: not XML, or not whole.
    {"", nullptr},
    {"<a>", nullptr},
    {"<a></b>", nullptr},
    {"<a/><b/>", nullptr},
    {"text<a/>", nullptr},
    {"<a/>text", nullptr},
    {"<a x=1/>", nullptr},
    {"<a x=\"1\"y=\"2\"/>", nullptr},
    {"<a x=\"1/>", nullptr},
    {"<a>&nbsp;</a>", nullptr},
    {"<a>&#0;</a>", nullptr},
    {"<a>&#xD800;</a>", nullptr},
    {"<a>&#1114112;</a>", nullptr},
    {"<a>&amp</a>", nullptr},
    {"<!DOCTYPE a><a/>", nullptr},
    {"<a><?pi?></a>", nullptr},
    {"</a>", nullptr},
    {"<>", nullptr},
};

TEST(XmlReader, ReadsWholeAndInPieces) {
  for (const Case& c : kCases) {
    // Single bytes split the input at each possible place, while 1 << 20 is longer than these
    // inputs, so they go in whole.
    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(1) << 20}) {
      Read result = read(c.input, piece);
      if (c.events == nullptr) {
        EXPECT_FALSE(result.ok) << c.input << " read as " << result.events;
        EXPECT_FALSE(result.error.empty()) << c.input;
      } else {
        EXPECT_TRUE(result.ok) << c.input << ": " << result.error;
        EXPECT_EQ(result.events, c.events) << c.input << " in pieces of " << piece;
      }
    }
  }
}

TEST(XmlReader, BoundsEveryToken) {
  const std::size_t tag = providers::XmlReader::kMaxTag, text = providers::XmlReader::kMaxText;
  // The markup around the value adds 9 characters, so this tag has tag - 7 in all and the next one
  // tag + 25, on either side of the bound.
  EXPECT_TRUE(read("<a x=\"" + std::string(tag - 16, 'v') + "\"/>", 4096).ok);
  Read longTag = read("<a x=\"" + std::string(tag + 16, 'v') + "\"/>", 4096);
  EXPECT_FALSE(longTag.ok);
  EXPECT_EQ(longTag.error, "a tag longer than the reader takes");
  // An endless tag fails once past the bound, not at the end of the input.
  Trace trace;
  providers::XmlReader endless(trace);
  std::string chunk = "<a" + std::string(4094, ' ');
  bool fed = true;
  int pieces = 0;
  // The limit of 1000 ends the loop even if the reader goes on accepting; the check on fed then
  // fails.
  while (fed && pieces < 1000) {
    fed = endless.feed(chunk.data(), chunk.size());
    chunk.assign(4096, ' ');
    ++pieces;
  }
  EXPECT_FALSE(fed);
  // The refused piece is counted too, so the bound allows the full pieces that fit in a tag and
  // two more.
  EXPECT_LE(pieces, static_cast<int>(tag / 4096) + 2);
  EXPECT_TRUE(read("<a>" + std::string(text - 1, 't') + "</a>", 1 << 16).ok);
  EXPECT_FALSE(read("<a>" + std::string(text + 1, 't') + "</a>", 1 << 16).ok);
  std::string deep, close;
  // All levels share one name, so the closing tags match in whatever order they were appended.
  for (std::size_t i = 0; i < providers::XmlReader::kMaxDepth; ++i) deep += "<d>", close += "</d>";
  EXPECT_TRUE(read(deep + close, 64).ok);
  EXPECT_FALSE(read("<d>" + deep + close + "</d>", 64).ok);
}

TEST(XmlReader, NothingIsReadAfterAFailure) {
  Trace trace;
  providers::XmlReader reader(trace);
  EXPECT_FALSE(reader.feed("<a></b>", 7));
  // This element would be well formed by itself; its absence from the events shows that the
  // earlier failure sticks.
  EXPECT_FALSE(reader.feed("<c/>", 4));
  EXPECT_FALSE(reader.finish());
  EXPECT_EQ(trace.events, "<a>");
}

}  // namespace
