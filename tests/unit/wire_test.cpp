// The frames of the provider host's channel: every field round trip, every
// layout refused when cut short or padded, and every length beyond its
// limit refused before anything is allocated for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/entry_points.h"
#include "core/wire.h"

namespace {

std::vector<std::uint8_t> bodyOf(wire::Writer& frame) {
  EXPECT_TRUE(frame.finish());
  const std::vector<std::uint8_t>& bytes = frame.bytes();
  std::uint8_t header[wire::kHeaderSize];
  std::memcpy(header, bytes.data(), sizeof header);
  std::uint32_t length = 0;
  EXPECT_TRUE(wire::bodyLength(header, &length, false));
  EXPECT_EQ(bytes.size() - wire::kHeaderSize, length);
  return std::vector<std::uint8_t>(bytes.begin() + wire::kHeaderSize, bytes.end());
}

// A frame by the rules for a layout, with a little of everything in it.
std::vector<std::uint8_t> sample(wire::Kind kind, std::uint8_t code, const char* fields) {
  wire::Writer frame(kind, code);
  char buffer[wire::kBufferSize];
  std::memset(buffer, 'b', sizeof buffer);
  const char* names[] = {"one", nullptr, ""};
  const std::int32_t words[] = {1, -1};
  for (const char* field = fields; *field != '\0'; ++field) {
    switch (*field) {
      case 'b':
        frame.u8(1);
        break;
      case 'w':
        frame.u32(0x01020304);
        break;
      case 'q':
        frame.u64(0x0102030405060708ULL);
        break;
      case 't':
        frame.text("text");
        break;
      case 'B':
        frame.buffer(buffer);
        break;
      case 'n':
        frame.names(names, 3);
        break;
      case 'W':
        frame.words(words, 2);
        break;
    }
  }
  return bodyOf(frame);
}

struct Layout {
  wire::Kind kind;
  std::uint8_t code;
  bool fromHost;
};

std::vector<Layout> everyLayout() {
  std::vector<Layout> all;
  for (auto kind : {wire::Kind::hello, wire::Kind::call, wire::Kind::reply, wire::Kind::textOut,
                    wire::Kind::populate, wire::Kind::callbackReply}) {
    for (int code = 0; code < 256; ++code) {
      for (bool fromHost : {false, true}) {
        if (wire::layout(kind, static_cast<std::uint8_t>(code), fromHost) != nullptr) {
          all.push_back({kind, static_cast<std::uint8_t>(code), fromHost});
        }
      }
    }
  }
  return all;
}

TEST(WireTest, EveryFieldComesBackAsItWasWritten) {
  wire::Writer frame(wire::Kind::call, 7);
  frame.u8(0xab);
  frame.u32(0xdeadbeef);
  frame.i32(-15);
  frame.u64(0x1122334455667788ULL);
  frame.text(nullptr);
  frame.text("");
  frame.text("caf\xc3\xa9");
  char buffer[wire::kBufferSize];
  for (std::size_t i = 0; i < sizeof buffer; ++i) buffer[i] = static_cast<char>(i);
  frame.buffer(buffer);
  const char* names[] = {"a", nullptr, "bc"};
  frame.names(names, 3);
  frame.names(nullptr, 5);
  frame.names(names, 0);
  const std::int32_t words[] = {0, -1, 0x7fffffff};
  frame.words(words, 3);
  frame.words(nullptr, 3);
  std::vector<std::uint8_t> body = bodyOf(frame);

  wire::Reader in(body.data(), body.size());
  EXPECT_EQ(wire::Kind::call, in.kind());
  EXPECT_EQ(7, in.code());
  EXPECT_EQ(0xab, in.u8());
  EXPECT_EQ(0xdeadbeefu, in.u32());
  EXPECT_EQ(-15, in.i32());
  EXPECT_EQ(0x1122334455667788ULL, in.u64());
  std::string text;
  bool present = true;
  in.text(&text, &present);
  EXPECT_FALSE(present);
  in.text(&text, &present);
  EXPECT_TRUE(present);
  EXPECT_EQ("", text);
  in.text(&text, &present);
  EXPECT_EQ("caf\xc3\xa9", text);
  char back[wire::kBufferSize];
  in.buffer(back);
  EXPECT_EQ(0, std::memcmp(buffer, back, sizeof back));
  wire::NameList list;
  in.names(&list);
  ASSERT_EQ(3u, list.pointers.size());
  EXPECT_STREQ("a", list.data()[0]);
  EXPECT_EQ(nullptr, list.data()[1]);
  EXPECT_STREQ("bc", list.data()[2]);
  in.names(&list);
  EXPECT_EQ(nullptr, list.data());
  in.names(&list);
  EXPECT_NE(nullptr, list.data());  // an empty array is still an array
  std::vector<std::int32_t> values;
  in.words(&values, &present);
  EXPECT_EQ((std::vector<std::int32_t>{0, -1, 0x7fffffff}), values);
  in.words(&values, &present);
  EXPECT_FALSE(present);
  EXPECT_TRUE(in.complete());
  // Little-endian on the wire, whatever the machine.
  EXPECT_EQ(0xef, body[3]);
  EXPECT_EQ(0xde, body[6]);
}

TEST(WireTest, EveryLayoutIsRefusedWhenCutShortOrPadded) {
  std::vector<Layout> layouts = everyLayout();
  // Hello both ways, 19 calls, 19 replies, two callbacks and their reply.
  EXPECT_EQ(2u + 2u * scc::kEntryCount + 3u, layouts.size());
  for (const Layout& layout : layouts) {
    std::vector<std::uint8_t> body =
        sample(layout.kind, layout.code, wire::layout(layout.kind, layout.code, layout.fromHost));
    SCOPED_TRACE(std::to_string(static_cast<int>(layout.kind)) + "/" + std::to_string(layout.code));
    EXPECT_TRUE(wire::wellFormed(body.data(), body.size(), layout.fromHost));
    // The other direction has no such frame, or one of another shape.
    for (std::size_t cut = 0; cut < body.size(); ++cut) {
      ASSERT_FALSE(wire::wellFormed(body.data(), cut, layout.fromHost)) << "cut at " << cut;
    }
    body.push_back(0);
    EXPECT_FALSE(wire::wellFormed(body.data(), body.size(), layout.fromHost));
  }
  std::vector<std::uint8_t> unknown = sample(static_cast<wire::Kind>(9), 0, "");
  EXPECT_FALSE(wire::wellFormed(unknown.data(), unknown.size(), true));
  std::vector<std::uint8_t> noSuchEntry = sample(wire::Kind::call, scc::kEntryCount, "w");
  EXPECT_FALSE(wire::wellFormed(noSuchEntry.data(), noSuchEntry.size(), false));
}

// Builds a body by hand: kind, code, then the given bytes.
std::vector<std::uint8_t> raw(wire::Kind kind, std::uint8_t code,
                              const std::vector<std::uint8_t>& rest) {
  std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(kind), code};
  body.insert(body.end(), rest.begin(), rest.end());
  return body;
}

std::vector<std::uint8_t> le32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(WireTest, LengthsBeyondTheBytesOrTheLimitsAreRefused) {
  const auto textOut = [](const std::vector<std::uint8_t>& text) {
    return raw(wire::Kind::textOut, 0, text + le32(1));
  };
  const std::vector<std::uint8_t> present = {1};
  const struct {
    const char* what;
    std::vector<std::uint8_t> body;
    bool fromHost;
  } rows[] = {
      {"text longer than the frame", textOut(present + le32(5) + std::vector<std::uint8_t>{'a'}),
       true},
      {"text over the limit", textOut(present + le32(wire::kMaxText + 1)), true},
      {"text length near 2^32", textOut(present + le32(0xffffffffu)), true},
      // SccQueryInfo reply: result, then words.
      {"words counting more than the frame holds",
       raw(wire::Kind::reply, static_cast<std::uint8_t>(scc::Entry::queryInfo),
           le32(0) + present + le32(3) + le32(1)),
       true},
      {"words over the limit",
       raw(wire::Kind::reply, static_cast<std::uint8_t>(scc::Entry::queryInfo),
           le32(0) + present + le32(wire::kMaxCount + 1)),
       true},
      // SccRunScc call: context, count, names.
      {"names counting more than the frame holds",
       raw(wire::Kind::call, static_cast<std::uint8_t>(scc::Entry::runScc),
           le32(0) + le32(2) + present + le32(1000)),
       false},
      {"a name longer than the frame",
       raw(wire::Kind::call, static_cast<std::uint8_t>(scc::Entry::runScc),
           le32(0) + le32(1) + present + le32(1) + present + le32(100)),
       false},
      {"a frame of one byte", {3}, true},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(wire::wellFormed(row.body.data(), row.body.size(), row.fromHost)) << row.what;
  }
  // The frame header: at least kind and code, at most the sender's limit.
  const struct {
    std::uint32_t length;
    bool fromHost;
    bool ok;
  } headers[] = {{0, true, false},
                 {1, false, false},
                 {2, true, true},
                 {wire::kMaxFrameFromHost, true, true},
                 {wire::kMaxFrameFromHost + 1, true, false},
                 {wire::kMaxFrameFromHost + 1, false, true},
                 {wire::kMaxFrameFromBridge, false, true},
                 {wire::kMaxFrameFromBridge + 1, false, false},
                 {0xffffffffu, false, false}};
  for (const auto& row : headers) {
    std::vector<std::uint8_t> bytes = le32(row.length);
    std::uint8_t header[wire::kHeaderSize];
    std::memcpy(header, bytes.data(), sizeof header);
    std::uint32_t length = 0;
    EXPECT_EQ(row.ok, wire::bodyLength(header, &length, row.fromHost)) << row.length;
  }
}

TEST(WireTest, ATextWithoutTerminatorIsSentUpToTheLimit) {
  std::string longText(wire::kMaxText + 10, 'x');
  wire::Writer frame(wire::Kind::textOut, 0);
  frame.text(longText.c_str());
  frame.i32(1);
  std::vector<std::uint8_t> body = bodyOf(frame);
  EXPECT_TRUE(wire::wellFormed(body.data(), body.size(), true));
  wire::Reader in(body.data(), body.size());
  std::string text;
  bool present = false;
  in.text(&text, &present);
  EXPECT_EQ(wire::kMaxText, text.size());
}

}  // namespace
