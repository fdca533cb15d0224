// SPDX-License-Identifier: Apache-2.0
// The frames of the provider host's channel: every field round trip, every
// message refused when cut short or padded, every length beyond the bytes
// or its limit refused before anything is allocated for it, and a frame
// over the channel's limit refused by its writer before it is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/entry_points.h"
#include "core/wire_messages.h"

namespace {

// Finishes the frame and hands back its body alone: kind, code, then the fields, which is what a
// Reader and wellFormed take. On the way it checks that the length in the header counts the bytes
// after the header and not the header itself. A frame may already be finished when it comes here,
// as the batch below is, so a second finish must succeed too.
std::vector<std::uint8_t> bodyOf(wire::Writer& frame) {
  EXPECT_TRUE(frame.finish());
  std::uint8_t header[wire::kHeaderSize];
  std::memcpy(header, frame.data(), sizeof header);
  std::uint32_t length = 0;
  EXPECT_TRUE(wire::bodyLength(header, &length));
  EXPECT_EQ(frame.size() - wire::kHeaderSize, length);
  return std::vector<std::uint8_t>(frame.data() + wire::kHeaderSize, frame.data() + frame.size());
}

// The reads below must follow the writes one for one: the reader is told which field to expect,
// and for names and words how many entries, so a call left out on one side shifts those after it.
TEST(WireTest, EveryFieldComesBackAsItWasWritten) {
  wire::Writer frame(wire::Kind::call, 7);
  frame.u8(0xab);
  frame.u32(0xdeadbeef);
  frame.i32(-15);
  frame.u64(0x1122334455667788ULL);
  // A null text and an empty one are different values and have to stay so: the first comes back as
  // nullptr, the second as "".
  frame.text(nullptr);
  frame.text("");
  frame.text("caf\xc3\xa9");
  char buffer[wire::kBufferSize];
  // The first byte is 0, so a copy that stopped at a NUL, as for a text, would lose the rest; the
  // comparison further down is by memcmp for the same reason.
  for (std::size_t i = 0; i < sizeof buffer; ++i) buffer[i] = static_cast<char>(i);
  frame.buffer(buffer);
  const char* names[] = {"a", nullptr, "bc", ""};
  frame.names(names, 4);
  // A null array stays null whatever count comes with it, here 5, while a present array with a
  // count of 0 or below is written as an empty one and comes back non-null.
  frame.names(nullptr, 5);
  frame.names(names, 0);
  frame.names(names, -3);
  // Zero, a negative value and the largest positive one, so that sign and high bits are both seen
  // to survive.
  const std::int32_t words[] = {0, -1, 0x7fffffff};
  frame.words(words, 3);
  frame.words(nullptr, 3);
  frame.u8(1);
  std::vector<std::uint8_t> body = bodyOf(frame);

  wire::Reader in(body.data(), body.size());
  EXPECT_EQ(wire::Kind::call, in.kind());
  EXPECT_EQ(7, in.code());
  EXPECT_EQ(0xab, in.u8());
  EXPECT_EQ(0xdeadbeefu, in.u32());
  EXPECT_EQ(-15, in.i32());
  EXPECT_EQ(0x1122334455667788ULL, in.u64());
  wire::Text text;
  in.text(&text);
  EXPECT_EQ(nullptr, text.value);
  in.text(&text);
  EXPECT_STREQ("", text.value);
  in.text(&text);
  EXPECT_STREQ("caf\xc3\xa9", text.value);
  wire::Buffer back;
  in.buffer(&back);
  EXPECT_EQ(0, std::memcmp(buffer, back.value, sizeof buffer));
  wire::Names list;
  in.names(&list, 4);
  ASSERT_NE(nullptr, list.value);
  EXPECT_STREQ("a", list.value[0]);
  EXPECT_EQ(nullptr, list.value[1]);
  EXPECT_STREQ("bc", list.value[2]);
  EXPECT_STREQ("", list.value[3]);
  in.names(&list, 5);
  EXPECT_EQ(nullptr, list.value);
  in.names(&list, 0);
  EXPECT_NE(nullptr, list.value);  // an empty array is still an array
  // The writer took the raw count of -3; the reading side passes it through wire::entries first,
  // so that both agree on an array without entries.
  in.names(&list, wire::entries(-3));
  EXPECT_NE(nullptr, list.value);
  wire::Words values;
  in.words(&values, 3);
  ASSERT_NE(nullptr, values.value);
  EXPECT_EQ((std::vector<std::int32_t>{0, -1, 0x7fffffff}),
            std::vector<std::int32_t>(values.value, values.value + 3));
  wire::Words absent;
  in.words(&absent, 3);
  EXPECT_EQ(nullptr, absent.value);
  // Reads the plain byte 1 written last: a flag fills one byte, and only 0 and 1 are accepted for
  // it.
  EXPECT_TRUE(in.flag());
  EXPECT_TRUE(in.complete());
  // Little-endian on the wire, whatever the machine.
  EXPECT_EQ(0xef, body[3]);
  // Kind and code are bytes 0 and 1 and the 0xab is byte 2, so 0xdeadbeef lies in bytes 3 to 6,
  // from 0xef, its lowest byte, up to 0xde.
  EXPECT_EQ(0xde, body[6]);
}

// Gives every field of a message a value: every word 3, so that a count
// and its names or words agree.
class Fill {
 public:
  void flag(wire::Way, bool& value) { value = true; }
  void word(wire::Way, std::uint32_t& value) { value = 3; }
  void word(wire::Way, std::int32_t& value) { value = 3; }
  void quad(wire::Way, std::uint64_t& value) { value = 0x0102030405060708ULL; }
  // The value fits in 32 bits, since a context takes four bytes in a frame, as the hand-built
  // calls further down show with le32(0).
  void handle(wire::Way, void*& pointer) { pointer = reinterpret_cast<void*>(0x01020304); }
  void text(wire::Way, wire::Text& field, std::uint32_t = wire::kNoLimit) { field.value = "text"; }
  void buffer(wire::Way, wire::Buffer& field) {
    // The bytes go into the message's own storage, and value is pointed at it, so the field needs
    // nothing of this object afterwards. Names and words are different: they point into the Fill,
    // which must outlive the encoding.
    std::memset(field.kept, 'b', sizeof field.kept);
    field.value = field.kept;
  }
  void names(wire::Way, wire::Names& field, std::int32_t) { field.value = names_; }
  void words(wire::Way, wire::Words& field, std::int32_t) {
    field.value = words_;
    // The number of words the array can take, in step with the count of 3 that word() gives.
    field.room = 3;
  }

 private:
  // An ordinary name, a null one and an empty one, so one list covers the three forms a name can
  // have. The pointers lead into this same object: a copied Fill would still point at the arrays
  // of the first.
  char one_[4] = "one";
  char empty_[1] = "";
  char* names_[3] = {one_, nullptr, empty_};
  scc::Long words_[3] = {1, -1, 7};
};

// An encoded message with what is needed to look its type up again. The same kind and code can
// mean different messages in the two directions, as with hello, so fromHost belongs to the key;
// body is without the header.
struct Frame {
  wire::Kind kind;
  std::uint8_t code;
  bool fromHost;
  std::vector<std::uint8_t> body;
};

// One frame of every kind and code, each way it exists, with a little of
// everything in it.
std::vector<Frame> everyFrame() {
  std::vector<Frame> all;
  // Batches are left out, because they hold a run of entries and not one message's fields; they
  // have a test of their own at the end.
  for (auto kind : {wire::Kind::hello, wire::Kind::call, wire::Kind::reply, wire::Kind::callback,
                    wire::Kind::callbackReply}) {
    // Tries the whole range of a code byte instead of a list of known ones. withMessage calls the
    // lambda just for combinations that exist, so the number of frames collected also tells how
    // many there are. The counter is an int because a std::uint8_t would wrap from 255 to 0 and
    // the loop would not end.
    for (int number = 0; number < 256; ++number) {
      auto code = static_cast<std::uint8_t>(number);
      for (bool fromHost : {false, true}) {
        // The lambda is generic because each combination brings a message type of its own; side
        // says whether its request or its response fields are written.
        wire::withMessage(kind, code, fromHost, [&](auto message, wire::Side side) {
          Fill fill;
          message.fields(fill);
          wire::Writer frame(kind, code);
          EXPECT_TRUE(wire::encode(message, frame, side));
          all.push_back({kind, code, fromHost, bodyOf(frame)});
        });
      }
    }
  }
  return all;
}

TEST(WireTest, EveryMessageReadsBackAndIsRefusedWhenCutShortOrPadded) {
  std::vector<Frame> frames = everyFrame();
  // Hello both ways, 19 calls, 19 replies, two callbacks and their answers.
  EXPECT_EQ(2u + 2u * scc::kEntryCount + 2u * wire::kCallbackCount, frames.size());
  for (Frame& frame : frames) {
    SCOPED_TRACE(std::to_string(static_cast<int>(frame.kind)) + "/" + std::to_string(frame.code) +
                 (frame.fromHost ? " from the host" : ""));
    EXPECT_TRUE(wire::wellFormed(frame.body.data(), frame.body.size(), frame.fromHost));
    // The other direction has no such frame.
    EXPECT_FALSE(wire::wellFormed(frame.body.data(), frame.body.size(), !frame.fromHost));
    // What the reader makes of it, written again, is the same frame.
    wire::Reader in(frame.body.data(), frame.body.size());
    // Decoding alone could lose a field without notice; encoding the result again and comparing
    // bytes shows that nothing was dropped or altered. The measured size has to match as well,
    // since it is what large messages are judged by before they are built, and it counts the body
    // without the header.
    wire::withMessage(frame.kind, frame.code, frame.fromHost, [&](auto message, wire::Side side) {
      EXPECT_TRUE(wire::decode(message, in, side));
      wire::Writer again(frame.kind, frame.code);
      EXPECT_TRUE(wire::encode(message, again, side));
      EXPECT_EQ(frame.body, bodyOf(again));
      EXPECT_EQ(frame.body.size(), wire::measure(message, side));
    });
    // Goes through the lengths from 0 up to one byte short of the whole, so every field is cut at
    // its start and within it, and a body lacking even its kind or code is tried too.
    for (std::size_t cut = 0; cut < frame.body.size(); ++cut) {
      ASSERT_FALSE(wire::wellFormed(frame.body.data(), cut, frame.fromHost)) << "cut at " << cut;
    }
    // Comes last because it changes the body that the checks above read. The added zero is a byte
    // no field asks for, and left-over bytes make a frame invalid.
    frame.body.push_back(0);
    EXPECT_FALSE(wire::wellFormed(frame.body.data(), frame.body.size(), frame.fromHost));
  }
}

// Builds a body by hand: kind, code, then the given bytes.
std::vector<std::uint8_t> raw(wire::Kind kind, std::uint8_t code,
                              const std::vector<std::uint8_t>& rest) {
  // No Writer is involved, so the bytes can break rules that a Writer would keep.
  std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(kind), code};
  body.insert(body.end(), rest.begin(), rest.end());
  return body;
}

// Lowest byte first, as on the wire: 0x01020304 becomes 04 03 02 01.
std::vector<std::uint8_t> le32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Takes a std::string and not a C string, so that NULs inside the text are kept as bytes.
std::vector<std::uint8_t> bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Lets a body be spelled out field by field in wire order. The left side is taken by value, so a
// chain of sums extends a temporary and leaves named vectors such as `present` unchanged.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(WireTest, LengthsBeyondTheBytesOrTheLimitsAndBrokenRulesAreRefused) {
  // A text is a presence flag, a length and its bytes without a NUL; the le32(1) after it is the
  // message's type. The caller supplies the text part, right or wrong, and the rest stays valid.
  const auto textOut = [](const std::vector<std::uint8_t>& text) {
    return raw(wire::Kind::callback, static_cast<std::uint8_t>(wire::Callback::textOut),
               text + le32(1));
  };
  // SccQueryInfo's reply: result, count, statuses.
  const auto queryInfoReply = [](std::uint32_t count, const std::vector<std::uint8_t>& words) {
    // The words are a presence flag, their own count and the values. That count stands beside the
    // message's count, and the two must agree: count 2 with one status is refused although its
    // bytes are all there.
    return raw(wire::Kind::reply, static_cast<std::uint8_t>(scc::Entry::queryInfo),
               le32(0) + le32(count) + words);
  };
  // SccRunScc's call: context, count, names.
  const auto runScc = [](std::uint32_t count, const std::vector<std::uint8_t>& names) {
    // Names are a presence flag, their number, the block's length, the block, then the number of
    // null names and their indexes. In the valid row the block is "a", NUL, NUL, which makes two
    // names, and the list of one index, 1, turns the second from empty into null. Indexes must be
    // below the number of names and ascending, and a name listed as null must be empty in the
    // block.
    return raw(wire::Kind::call, static_cast<std::uint8_t>(scc::Entry::runScc),
               le32(0) + le32(count) + names);
  };
  const std::vector<std::uint8_t> present = {1};
  // Built by count, because a std::string made from the literal "\0" would stop at the NUL and be
  // empty.
  const std::string nul(1, '\0');
  // Valid rows stand among the broken ones to show that the hand-built layout is right; without
  // them a row could be refused for a mistake in the helpers and not for the rule it names. The
  // lengths near 2^32 would wrap round if they were added to a position in 32 bits.
  const struct {
    const char* what;
    std::vector<std::uint8_t> body;
    bool fromHost;
    bool ok;
  } rows[] = {
      {"a text by the rules", textOut(present + le32(2) + bytes("ab")), true, true},
      {"a text longer than the frame", textOut(present + le32(5) + bytes("a")), true, false},
      {"a message text over its limit",
       textOut(present + le32(wire::kMaxMessage + 1) +
               std::vector<std::uint8_t>(wire::kMaxMessage + 1, 'a')),
       true, false},
      {"a text length near 2^32", textOut(present + le32(0xffffffffu)), true, false},
      {"a text with a NUL inside", textOut(present + le32(3) + bytes("a" + nul + "b")), true,
       false},
      {"a flag that is neither 0 nor 1", textOut({2}), true, false},
      {"statuses by the rules", queryInfoReply(2, present + le32(2) + le32(1) + le32(2)), true,
       true},
      {"statuses counting more than the frame holds",
       queryInfoReply(3, present + le32(3) + le32(1)), true, false},
      {"statuses other than the count says", queryInfoReply(2, present + le32(1) + le32(7)), true,
       false},
      {"a statuses count near 2^32", queryInfoReply(2, present + le32(0xffffffffu)), true, false},
      {"names by the rules, one null",
       runScc(2, present + le32(2) + le32(3) + bytes("a" + nul + nul) + le32(1) + le32(1)), false,
       true},
      {"names other than the count says",
       runScc(1, present + le32(2) + le32(4) + bytes("a" + nul + "b" + nul) + le32(0)), false,
       false},
      {"a names block longer than the frame",
       runScc(1, present + le32(1) + le32(100) + bytes("a" + nul)), false, false},
      {"a name without its NUL", runScc(1, present + le32(1) + le32(1) + bytes("a") + le32(0)),
       false, false},
      {"a NUL too many in the block",
       runScc(1, present + le32(1) + le32(3) + bytes("a" + nul + nul) + le32(0)), false, false},
      {"a null name out of range",
       runScc(1, present + le32(1) + le32(1) + bytes(nul) + le32(1) + le32(1)), false, false},
      {"null names out of order",
       runScc(2, present + le32(2) + le32(2) + bytes(nul + nul) + le32(2) + le32(1) + le32(0)),
       false, false},
      {"a null name that is not empty",
       runScc(1, present + le32(1) + le32(2) + bytes("a" + nul) + le32(1) + le32(0)), false, false},
      {"null names counting more than the frame holds",
       runScc(1, present + le32(1) + le32(1) + bytes(nul) + le32(1)), false, false},
      {"a call of no entry point", raw(wire::Kind::call, scc::kEntryCount, {}), false, false},
      {"a callback of no callback", raw(wire::Kind::callback, wire::kCallbackCount, le32(0)), true,
       false},
      {"a reply from the bridge",
       raw(wire::Kind::reply, static_cast<std::uint8_t>(scc::Entry::getVersion), le32(0)), false,
       false},
      {"a kind that does not exist", raw(static_cast<wire::Kind>(9), 0, {}), true, false},
      {"a frame of one byte", {3}, true, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.ok, wire::wellFormed(row.body.data(), row.body.size(), row.fromHost)) << row.what;
  }
  // The frame header: at least kind and code, at most the limit.
  const struct {
    // The limits themselves are allowed: 2 is a body of kind and code with no fields, and
    // kMaxFrame is the largest. One less than the first or one more than the second is refused.
    std::uint32_t length;
    bool ok;
  } headers[] = {{0, false},
                 {1, false},
                 {2, true},
                 {wire::kMaxFrame, true},
                 {wire::kMaxFrame + 1, false},
                 {0xffffffffu, false}};
  for (const auto& row : headers) {
    // An unmarked header is nothing but the body's length, low byte first.
    std::vector<std::uint8_t> header = le32(row.length);
    std::uint8_t bytes[wire::kHeaderSize];
    std::memcpy(bytes, header.data(), sizeof bytes);
    std::uint32_t length = 0;
    EXPECT_EQ(row.ok, wire::bodyLength(bytes, &length)) << row.length;
    // A header marked as lying in shared memory is refused where that is not
    // allowed, and otherwise read by the same rules.
    std::uint8_t marked[wire::kHeaderSize];
    // The same length, now marked as shared. The two-argument bodyLength refuses it whatever the
    // length; the form that can report the mark judges the length by the same limits as before.
    wire::sharedHeader(row.length, marked);
    EXPECT_FALSE(wire::bodyLength(marked, &length)) << row.length;
    bool shared = false;
    ASSERT_EQ(row.ok, wire::bodyLength(marked, &length, &shared)) << row.length;
    if (row.ok) {
      EXPECT_TRUE(shared && length == row.length) << row.length;
    }
    // shared is still true from the marked header where the row is valid, so this also shows that
    // an unmarked one sets it back to false and does not just leave it alone.
    ASSERT_EQ(row.ok, wire::bodyLength(bytes, &length, &shared)) << row.length;
    if (row.ok) {
      EXPECT_TRUE(!shared && length == row.length) << row.length;
    }
  }
}

TEST(WireTest, AFrameIsWrittenInItsAreaWhileItFitsAndTheSameBytesElsewhere) {
  std::string name(100, 'n');
  // A thousand pointers to one string of 100 characters: the frame copies it for each of them, so
  // a large frame costs little memory here. One null name lies near the start and one near the
  // end.
  std::vector<char*> names(1000, &name[0]);
  names[3] = nullptr;
  names[990] = nullptr;
  // Gives the whole frame, header included, so the comparisons below cover the header as well. The
  // bytes are copied out, which keeps them valid when the Writer later gives its memory away.
  auto frameOf = [&](wire::Writer& frame) {
    wire::QueryInfo message;
    message.count = static_cast<std::int32_t>(names.size());
    message.names.value = names.data();
    EXPECT_TRUE(wire::encode(message, frame, wire::Side::request));
    return std::vector<std::uint8_t>(frame.data(), frame.data() + frame.size());
  };
  wire::Writer plain(wire::Kind::call, static_cast<std::uint8_t>(scc::Entry::queryInfo));
  std::vector<std::uint8_t> expected = frameOf(plain);
  // 998 names of 101 bytes with their NUL and two null ones of a single NUL make 100,800 bytes of
  // block alone.
  ASSERT_GT(expected.size(), 100000u);
  {
    wire::Reader in(expected.data() + wire::kHeaderSize, expected.size() - wire::kHeaderSize);
    wire::QueryInfo back;
    ASSERT_TRUE(wire::decode(back, in, wire::Side::request));
    EXPECT_EQ(nullptr, back.names.value[3]);
    EXPECT_EQ(nullptr, back.names.value[990]);
    EXPECT_EQ(name, back.names.value[999]);
  }

  // Room for it, and a little less: the second frame moves out before its
  // names and never writes past the area's end.
  for (std::size_t room : {expected.size(), expected.size() - 1, std::size_t{64}}) {
    // The 16 bytes past `room` are a guard: the Writer is told of `room` only, so any of them that
    // no longer reads 0xee was written out of bounds.
    std::vector<std::uint8_t> area(room + 16, 0xee);
    wire::Writer frame(wire::Kind::call, static_cast<std::uint8_t>(scc::Entry::queryInfo),
                       wire::Storage{}, area.data(), room);
    EXPECT_EQ(expected, frameOf(frame)) << room;
    // An exact fit still counts as fitting. One byte less, or 64, sends the frame to the Writer's
    // own memory, with the same bytes as a result.
    EXPECT_EQ(room >= expected.size(), frame.inArea()) << room;
    if (frame.inArea()) {
      EXPECT_EQ(frame.data(), area.data());
    }
    for (std::size_t i = room; i < area.size(); ++i) ASSERT_EQ(0xee, area[i]) << room;
  }

  // Memory handed back from a larger frame takes the one that outgrew the
  // area, and comes back again.
  wire::Storage kept = plain.release(1u << 20);
  // The address is noted before the storage is moved into the next Writer, as `kept` no longer
  // owns it afterwards. Comparing addresses is what proves reuse, since a fresh allocation would
  // hold equal bytes too.
  const std::uint8_t* keptBytes = kept.bytes.get();
  std::vector<std::uint8_t> area(64);
  wire::Writer frame(wire::Kind::call, static_cast<std::uint8_t>(scc::Entry::queryInfo),
                     std::move(kept), area.data(), area.size());
  EXPECT_EQ(expected, frameOf(frame));
  EXPECT_EQ(keptBytes, frame.data());
  EXPECT_EQ(keptBytes, frame.release(1u << 20).bytes.get());
}

// Whether a message has a names field.
template <typename T, typename = void>
struct HasNames : std::false_type {};
template <typename T>
struct HasNames<T, std::void_t<decltype(std::declval<T&>().names)>> : std::true_type {};

// Every call with names, its names written beforehand where namesBlockAt
// says the frame holds them and marked as placed, is the same frame as
// with its names copied, written around them; marked placed anywhere else
// (a byte further on, or for a frame that does not lie in that memory)
// they are copied.
TEST(WireTest, NamesPlacedWhereTheFrameHoldsThemMakeTheSameFrame) {
  const std::vector<std::string> texts = {"a.txt", "", "r\xc3\xa9sum\xc3\xa9", "src/b.c"};
  std::size_t withNames = 0;
  for (int code = 0; code < scc::kEntryCount; ++code) {
    wire::withCall(static_cast<std::uint8_t>(code), [&](auto kind) {
      using M = decltype(kind);
      // Has to be decided at compile time: the branch uses m.count and m.names, which would not
      // compile for a message without them.
      if constexpr (HasNames<M>::value) {
        SCOPED_TRACE(scc::entryName(static_cast<scc::Entry>(code)));
        ++withNames;
        // Counted from the frame's start, header included, so it can serve directly as an offset
        // into the area. It is asked of a message whose names and texts are not yet set, and used
        // for every count below, so the place must not depend on them.
        const std::size_t at = wire::namesBlockAt(kind);
        ASSERT_GT(at, wire::kHeaderSize + 2);
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, texts.size()}) {
          SCOPED_TRACE("names: " + std::to_string(count));
          // The names as a loan's borrower lays them out at `offset` of
          // `area`: the second a null one, a NUL alone.
          auto layOut = [&](std::vector<std::uint8_t>& area, std::size_t offset,
                            std::vector<char*>& entries) {
            // Names lie end to end, each with its NUL. For all four texts that is 6 + 1 + 9 + 8 =
            // 24 bytes: the null one takes a single byte, and each accented letter of the third
            // takes two.
            std::size_t used = 0;
            for (std::size_t i = 0; i < count; ++i) {
              char* name = reinterpret_cast<char*>(area.data() + offset + used);
              bool null = i == 1;
              std::string text = null ? "" : texts[i];
              std::memcpy(name, text.c_str(), text.size() + 1);
              used += text.size() + 1;
              entries.push_back(null ? nullptr : name);
            }
            // One entry past the count, so that data() is not null even for no names; a null array
            // would be encoded as absent and not as empty.
            entries.push_back(nullptr);
            return used;
          };
          // One more than needed for the same reason. The messages only point at these words, so
          // the vector must live as long as they are encoded.
          std::vector<scc::Long> words(count + 1, 3);
          auto message = [&](std::vector<char*>& entries) {
            M m;
            m.count = static_cast<std::int32_t>(count);
            m.names.value = entries.data();
            // A visitor that fills in whatever words and text the message has, so those fields
            // also stand in the frame around the names. Its two methods hide those of the base;
            // fields() must therefore be given this type and not the base. A local struct cannot
            // capture, which is why the words are passed in by pointer.
            struct Others : wire::SkipFields {
              std::vector<scc::Long>* given;
              void words(wire::Way, wire::Words& field, std::int32_t) {
                field.value = given->data();
              }
              void text(wire::Way, wire::Text& field, std::uint32_t = wire::kNoLimit) {
                field.value = "a comment";
              }
            } others;
            others.given = &words;
            m.fields(others);
            return m;
          };
          auto bytesOf = [](const wire::Writer& w) {
            return std::vector<std::uint8_t>(w.data(), w.data() + w.size());
          };

          std::vector<std::uint8_t> area(4096, 0xee);
          std::vector<char*> entries;
          std::size_t used = layOut(area, at, entries);
          M plain = message(entries);
          // The reference frame: it has no area and no mark, so the names are copied into the
          // Writer's own memory. The original names stay in `area` for the cases that follow.
          wire::Writer copied(wire::Kind::call, static_cast<std::uint8_t>(code));
          ASSERT_TRUE(wire::encode(plain, copied, wire::Side::request));
          EXPECT_FALSE(copied.tookPlacedNames());
          std::vector<std::uint8_t> expected = bytesOf(copied);

          // Describes the block by its entries, their count, its address and its length in bytes.
          // Passing it to fields() marks the names field; whether the mark can be used is settled
          // by the Writer.
          wire::PlaceNames place(entries.data(), static_cast<std::int32_t>(count),
                                 reinterpret_cast<const char*>(area.data() + at), used);
          M placed = message(entries);
          placed.fields(place);
          // Uses the memory in which the names already lie, so the fields before and after must be
          // written without touching the block, and the result must still equal the copied frame.
          wire::Writer around(wire::Kind::call, static_cast<std::uint8_t>(code), wire::Storage{},
                              area.data(), area.size());
          ASSERT_TRUE(wire::encode(placed, around, wire::Side::request));
          EXPECT_TRUE(around.inArea());
          EXPECT_TRUE(around.tookPlacedNames());
          EXPECT_EQ(expected, bytesOf(around));

          // The same mark with a Writer that has no area: the frame begins elsewhere, so the names
          // cannot already be in it. Reading them from `area` also needs the frame written there
          // before to have left them whole.
          M own = message(entries);
          own.fields(place);
          wire::Writer ownFrame(wire::Kind::call, static_cast<std::uint8_t>(code));
          ASSERT_TRUE(wire::encode(own, ownFrame, wire::Side::request));
          EXPECT_FALSE(ownFrame.tookPlacedNames());
          EXPECT_EQ(expected, bytesOf(ownFrame));

          std::vector<std::uint8_t> other(4096, 0);
          std::vector<char*> further;
          // One byte past the place the frame needs. The names lie in the very memory offered to
          // the Writer, and their block overlaps the one the frame would have there, so the equal
          // bytes below also show that they were not overwritten before they were read.
          std::size_t usedFurther = layOut(other, at + 1, further);
          M off = message(further);
          wire::PlaceNames offPlace(further.data(), static_cast<std::int32_t>(count),
                                    reinterpret_cast<const char*>(other.data() + at + 1),
                                    usedFurther);
          off.fields(offPlace);
          wire::Writer offFrame(wire::Kind::call, static_cast<std::uint8_t>(code), wire::Storage{},
                                other.data(), other.size());
          ASSERT_TRUE(wire::encode(off, offFrame, wire::Side::request));
          EXPECT_FALSE(offFrame.tookPlacedNames());
          EXPECT_EQ(expected, bytesOf(offFrame));
        }
      }
    });
  }
  // Get, Checkout, Checkin, Uncheckout, Add, Remove, History, QueryInfo,
  // RunScc, PopulateList.
  EXPECT_EQ(10u, withNames);
}

TEST(WireTest, AMessageTextIsSentUpToItsLimitAndACallsTextWhole) {
  // Ten bytes over the limit for a message text. Sent whole, it would be refused by the receiver,
  // as the rows above show, so the sender shortens it.
  std::string longText(wire::kMaxMessage + 10, 'x');
  wire::TextOut message;
  message.text.value = longText.c_str();
  wire::Writer frame(wire::Kind::callback, static_cast<std::uint8_t>(wire::Callback::textOut));
  ASSERT_TRUE(wire::encode(message, frame, wire::Side::request));
  std::vector<std::uint8_t> body = bodyOf(frame);
  EXPECT_TRUE(wire::wellFormed(body.data(), body.size(), true));
  wire::Reader in(body.data(), body.size());
  wire::TextOut back;
  ASSERT_TRUE(wire::decode(back, in, wire::Side::request));
  // Exactly the limit arrives: the ten bytes beyond it are gone, and the frame is still valid.
  EXPECT_EQ(wire::kMaxMessage, back.text.kept.size());

  // The comment of a call, and every name, goes whole.
  wire::CommentedFiles call;
  char* names[] = {&longText[0]};
  call.count = 1;
  call.names.value = names;
  call.comment.value = longText.c_str();
  wire::Writer callFrame(wire::Kind::call, static_cast<std::uint8_t>(scc::Entry::checkout));
  ASSERT_TRUE(wire::encode(call, callFrame, wire::Side::request));
  // Replaces the bytes that `in` was made over, so the first reader must not be used from here on.
  body = bodyOf(callFrame);
  wire::Reader callIn(body.data(), body.size());
  wire::CommentedFiles received;
  ASSERT_TRUE(wire::decode(received, callIn, wire::Side::request));
  EXPECT_EQ(longText, received.comment.value);
  EXPECT_EQ(longText, received.names.value[0]);
}

TEST(WireTest, AFrameOverTheLimitIsRefusedBeforeItIsBuilt) {
  // 1,100 names of 1 MiB: more than a frame may carry, from one string.
  std::string name(1u << 20, 'n');
  std::vector<char*> names(1100, &name[0]);
  wire::QueryInfo message;
  message.count = static_cast<std::int32_t>(names.size());
  message.names.value = names.data();
  wire::Writer frame(wire::Kind::call, static_cast<std::uint8_t>(scc::Entry::queryInfo));
  EXPECT_FALSE(wire::encode(message, frame, wire::Side::request));
  // kind, code, context, count, names (flag, count, block, nulls), statuses.
  std::uint64_t expected = 2 + 4 + 4 + (1 + 4 + 4 + 1100 * ((1u << 20) + 1) + 4) + 1;
  EXPECT_EQ(expected, frame.needed());
  EXPECT_LT(frame.size(), 1024u);  // the names were never copied

  // A reply is measured, without building it, before the call is sent.
  wire::QueryInfo many;
  // Four bytes a status, so the statuses alone pass the limit by themselves. Only one word really
  // exists behind the pointer: measuring must go by the count and must not read the array.
  many.count = (wire::kMaxFrame / 4) + 1;
  scc::Long none = 0;
  many.statuses.value = &none;
  EXPECT_GT(wire::measure(many, wire::Side::response), wire::kMaxFrame);
  many.count = 1000;
  // Kind and code, result, count, then the flag, number and 4,000 bytes of the statuses: 4,015 in
  // all.
  EXPECT_EQ(2u + 4 + 4 + 1 + 4 + 4000, wire::measure(many, wire::Side::response));
}

TEST(WireTest, AReplyIsCopiedIntoTheCallersArrayNoFurtherThanItsRoom) {
  const scc::Long sent[] = {1, 2, 3};
  // Written field by field and not from a message, so that it can carry three statuses for a
  // caller who has room for two.
  wire::Writer frame(wire::Kind::reply, static_cast<std::uint8_t>(scc::Entry::queryInfo));
  frame.i32(0);
  frame.i32(3);
  frame.words(sent, 3);
  std::vector<std::uint8_t> body = bodyOf(frame);
  ASSERT_TRUE(wire::wellFormed(body.data(), body.size(), true));
  scc::Long statuses[3] = {-1, -1, -1};
  wire::QueryInfo message;
  message.count = 2;
  message.statuses.value = statuses;
  // In a reply the array belongs to the caller, and room is what bounds the copy. The third status
  // is dropped without failing the decode, and the -1 in statuses[2] shows that nothing was
  // written past the room.
  message.statuses.room = 2;
  wire::Reader in(body.data(), body.size());
  ASSERT_TRUE(wire::decode(message, in, wire::Side::response));
  EXPECT_EQ(1, statuses[0]);
  EXPECT_EQ(2, statuses[1]);
  EXPECT_EQ(-1, statuses[2]);
}

// A batch: the entries come back in order, each as it was written; a batch
// cut anywhere but between entries, padded, empty, of a code other than 0,
// with an entry of no callback or a text over its limit, or sent by the
// bridge, is refused.
TEST(WireTest, ABatchReadsBackInOrderAndBrokenOnesAreRefused) {
  wire::Writer batch(wire::Kind::batch, 0);
  std::vector<std::size_t> boundaries;
  const auto text = [&](const char* value, std::int32_t type) {
    wire::TextOut m;
    m.text.value = value;
    m.type = type;
    wire::addToBatch(batch, wire::Callback::textOut, m);
    // The end of this entry as an offset into the body, hence without the header. A batch cut
    // exactly there is a valid shorter batch.
    boundaries.push_back(batch.size() - wire::kHeaderSize);
  };
  const auto name = [&](bool ours, std::int32_t keep, std::int32_t status, const char* value) {
    wire::Populate m;
    m.ours = ours;
    m.keep = keep;
    m.status = status;
    m.fileName.value = value;
    wire::addToBatch(batch, wire::Callback::populate, m);
    boundaries.push_back(batch.size() - wire::kHeaderSize);
  };
  // Both callbacks in turn, with null and empty texts, so that an entry of the wrong type, a
  // swapped order or a null read as "" would show in the strings below.
  text("first", 1);
  name(true, 1, 5, "a.txt");
  text(nullptr, 2);
  name(false, 0, 0, nullptr);
  text("", -7);
  ASSERT_TRUE(batch.finish());
  std::vector<std::uint8_t> body = bodyOf(batch);

  std::vector<std::string> seen;
  wire::Reader in(body.data(), body.size());
  // The lambda is called with a message of the entry's own type, so the choice between the two has
  // to be made at compile time: neither type has the other's fields.
  EXPECT_TRUE(wire::forEachInBatch(in, [&](auto& m) {
    using M = std::decay_t<decltype(m)>;
    if constexpr (std::is_same_v<M, wire::TextOut>) {
      seen.push_back("text " + std::to_string(m.type) + " " +
                     (m.text.value != nullptr ? m.text.value : "<null>"));
    } else {
      seen.push_back("name " + std::to_string(m.ours) + " " + std::to_string(m.keep) + " " +
                     std::to_string(m.status) + " " +
                     (m.fileName.value != nullptr ? m.fileName.value : "<null>"));
    }
  }));
  EXPECT_EQ((std::vector<std::string>{"text 1 first", "name 1 1 5 a.txt", "text 2 <null>",
                                      "name 0 0 0 <null>", "text -7 "}),
            seen);

  EXPECT_TRUE(wire::wellFormed(body.data(), body.size(), true));
  EXPECT_FALSE(wire::wellFormed(body.data(), body.size(), false));
  for (std::size_t cut = 0; cut < body.size(); ++cut) {
    // A body of only kind and code, cut at 2, is not among the boundaries and is refused as an
    // empty batch. The last boundary is the full length, which this loop does not reach.
    bool between = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
    ASSERT_EQ(between, wire::wellFormed(body.data(), cut, true)) << "cut at " << cut;
  }
  // The braces make a vector holding one zero byte; parentheses would make an empty one. The byte
  // stands where a further entry would begin, and no fields follow it.
  std::vector<std::uint8_t> padded = body + std::vector<std::uint8_t>{0};
  EXPECT_FALSE(wire::wellFormed(padded.data(), padded.size(), true));

  const std::vector<std::uint8_t> present = {1};
  // In a batch each entry is the callback's number followed by that callback's fields, with no
  // length of its own.
  const auto entry = [&](wire::Callback callback, const std::vector<std::uint8_t>& fields) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(callback)} + fields;
  };
  // Also used as the first entry before a broken one: a valid beginning does not save the batch,
  // which is refused as a whole.
  const std::vector<std::uint8_t> fine =
      entry(wire::Callback::textOut, present + le32(1) + bytes("a") + le32(1));
  const struct {
    const char* what;
    std::vector<std::uint8_t> body;
    bool ok;
  } rows[] = {
      {"one entry by the rules", raw(wire::Kind::batch, 0, fine), true},
      {"no entry", raw(wire::Kind::batch, 0, {}), false},
      {"a code other than 0", raw(wire::Kind::batch, 1, fine), false},
      {"an entry of no callback",
       raw(wire::Kind::batch, 0, fine + std::vector<std::uint8_t>{wire::kCallbackCount} + le32(0)),
       false},
      {"a message text over its limit",
       raw(wire::Kind::batch, 0,
           entry(wire::Callback::textOut,
                 present + le32(wire::kMaxMessage + 1) +
                     std::vector<std::uint8_t>(wire::kMaxMessage + 1, 'a') + le32(1))),
       false},
      {"a flag that is neither 0 nor 1",
       raw(wire::Kind::batch, 0,
           entry(wire::Callback::populate,
                 std::vector<std::uint8_t>{2} + le32(1) + le32(0) + std::vector<std::uint8_t>{0})),
       false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.ok, wire::wellFormed(row.body.data(), row.body.size(), true)) << row.what;
  }
}

}  // namespace
