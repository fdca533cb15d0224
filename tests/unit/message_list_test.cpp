// SPDX-License-Identifier: Apache-2.0
// The process-wide list of provider messages: what it keeps, in which order,
// what a reset and a clear discard, how it grows, and the text-out callback
// that fills it, from one thread and from several at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bridge/provider/message_list.h"

namespace {

// Exercises the process-wide message list: texts go in through appendMessage or textOutCallback,
// and takeMessages hands them out in a MessageBatch and leaves the list empty. As the whole
// process shares the list, the fixture clears it before and after each test, so that no test sees
// another's messages. appendNumbered and numbered build the same texts, so that a batch can be
// compared in content and order. The last test sends, takes and resets from several threads at
// once.
class MessageListTest : public ::testing::Test {
 protected:
  void SetUp() override { clearMessages(); }
  void TearDown() override { clearMessages(); }

  static void appendNumbered(int count) {
    for (int i = 1; i <= count; ++i) appendMessage(("message " + std::to_string(i)).c_str());
  }

  static std::vector<std::string> numbered(int count) {
    std::vector<std::string> texts;
    for (int i = 1; i <= count; ++i) texts.push_back("message " + std::to_string(i));
    return texts;
  }

  static std::vector<std::string> textsOf(const MessageBatch& batch) {
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < batch.count(); ++i) texts.emplace_back(batch.texts()[i]);
    return texts;
  }

  // Takes the stored messages out, as _getErrList does.
  static std::vector<std::string> taken() { return textsOf(takeMessages()); }
};

TEST_F(MessageListTest, ResetAndClearDiscardEveryMessage) {
  for (void (*discard)() : {resetMessages, clearMessages}) {
    // 40 is more than the 32 messages a reset list takes without growing.
    appendNumbered(40);
    discard();
    EXPECT_EQ(std::vector<std::string>{}, taken());
    // The list fills again afterwards.
    appendNumbered(3);
    EXPECT_EQ(numbered(3), taken());
    // Discarding again is harmless.
    discard();
    discard();
    EXPECT_EQ(std::vector<std::string>{}, taken());
  }
}

TEST_F(MessageListTest, ClearedListHasNoSlotsUntilTheFirstMessage) {
  MessageBatch empty = takeMessages();
  EXPECT_EQ(0, empty.count());
  clearMessages();
  {
    // After a clear there is no slot array at all, so texts() is null; the next append has to
    // allocate one.
    MessageBatch batch = takeMessages();
    EXPECT_EQ(0, batch.count());
    EXPECT_EQ(nullptr, batch.texts());
  }
  appendMessage("first");
  EXPECT_EQ(std::vector<std::string>{"first"}, taken());
}

TEST_F(MessageListTest, TakingEmptiesTheListAndKeepsArrivalOrder) {
  // The small counts lie on both sides of 32 and 64, where a list that doubles from 32 slots has
  // to grow.
  for (int count : {1, 31, 32, 33, 64, 65, 1000, 5000}) {
    resetMessages();
    appendNumbered(count);
    EXPECT_EQ(numbered(count), taken()) << count << " messages";
    EXPECT_EQ(std::vector<std::string>{}, taken()) << count << " messages";
  }
}

TEST_F(MessageListTest, GrowthReallocatesLogarithmicallyOften) {
  // Linear growth: a million messages need about twenty reallocations, not
  // tens of thousands.
  struct Case {
    int messages;
    std::int64_t mostGrowths;
  };
  // The limits are what doubling from 32 slots needs: 5 steps give 1,024 slots, 12 give 131,072
  // and 15 give 1,048,576, each the first size that holds the messages of its row.
  const Case cases[] = {{32, 0}, {33, 1}, {1000, 5}, {100000, 12}, {1000000, 15}};
  for (const Case& c : cases) {
    resetMessages();
    // Only the difference counts, so the test does not depend on growths counted earlier.
    std::int64_t before = messageListGrowths();
    for (int i = 0; i < c.messages; ++i) appendMessage("m");
    EXPECT_LE(messageListGrowths() - before, c.mostGrowths) << c.messages << " messages";
    MessageBatch batch = takeMessages();
    EXPECT_EQ(c.messages, batch.count());
  }
  // Reset starts small again, and growth goes on from there.
  resetMessages();
  std::int64_t before = messageListGrowths();
  appendNumbered(33);
  // Exactly one growth shows that the reset gave up the large array; with room for a million
  // messages kept, there would be none.
  EXPECT_EQ(1, messageListGrowths() - before);
  EXPECT_EQ(numbered(33), taken());
}

TEST_F(MessageListTest, StoresItsOwnCopy) {
  resetMessages();
  char text[] = "original";
  appendMessage(text);
  // If the list had kept only the pointer, this change would show in the batch.
  text[0] = 'X';
  MessageBatch batch = takeMessages();
  EXPECT_EQ(std::vector<std::string>{"original"}, textsOf(batch));
  EXPECT_NE(static_cast<const char*>(text), batch.texts()[0]);
}

TEST_F(MessageListTest, TextsOfEveryLengthAcrossTheBlocksArriveWhole) {
  // Around the size of a block of text (64 KiB) and beyond, between short
  // ones, and enough short ones to fill several blocks.
  std::vector<std::string> expected;
  int n = 0;
  for (std::size_t length : {0u, 1u, 65534u, 65535u, 65536u, 65537u, 200000u, 3u}) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      expected.push_back(std::string(length, static_cast<char>('a' + n++ % 26)));
      expected.push_back("short " + std::to_string(n));
    }
  }
  for (int i = 0; i < 20000; ++i) expected.push_back("filler " + std::to_string(i));
  for (int round = 0; round < 2; ++round) {
    resetMessages();
    for (const std::string& text : expected) appendMessage(text.c_str());
    EXPECT_EQ(expected, taken()) << "round " << round;
  }
  // The type prefix and the text share one piece of a block.
  resetMessages();
  std::string longText(70000, 'x');
  textOutCallback(longText.c_str(), 2);
  textOutCallback("after", 1);
  EXPECT_EQ((std::vector<std::string>{"2 " + longText, "1 after"}), taken());
}

TEST_F(MessageListTest, BatchOwnsItsMessagesWhenMoved) {
  appendNumbered(3);
  MessageBatch first = takeMessages();
  MessageBatch moved(std::move(first));
  // The emptied batch must count 0, so that two batches do not both own the same messages.
  EXPECT_EQ(0, first.count());
  MessageBatch assigned;
  appendMessage("later");
  assigned = takeMessages();
  // The target already holds "later", which the move must replace and not extend.
  assigned = std::move(moved);
  EXPECT_EQ(numbered(3), textsOf(assigned));
}

TEST_F(MessageListTest, TextOutFormatsTypeAndText) {
  struct Case {
    const char* text;
    scc::Long type;
    const char* stored;  // null: nothing stored
  };
  // A stored text is the type, a blank and the text, so an empty text of type 0 still leaves "0 ".
  // Percent signs must come through as they are, which fails if the text is used as a format, and
  // so must bytes that are not valid UTF-8.
  const Case cases[] = {
      {"done", 1, "1 done"},
      {"text", -1, "-1 text"},
      {"status", scc::SCC_MSG_STATUS, nullptr},
      {nullptr, 1, nullptr},
      {nullptr, scc::SCC_MSG_STATUS, nullptr},
      {"", 0, "0 "},
      {"big", 2147483647, "2147483647 big"},
      {"small", -2147483647 - 1, "-2147483648 small"},
      {"keeps %s and %d", 3, "3 keeps %s and %d"},
      {"tab\there", 2, "2 tab\there"},
      {"\xc3\xa9t\xe9", 5, "5 \xc3\xa9t\xe9"},
      {"cancel?", scc::SCC_MSG_DOCANCEL, "5 cancel?"},
  };
  for (const Case& c : cases) {
    resetMessages();
    scc::Long result = textOutCallback(c.text, c.type);
    // The answer is the same whether or not the text was stored, so a skipped text does not look
    // like a failure to the provider.
    EXPECT_EQ(scc::SCC_MSG_RTN_OK, result);
    std::vector<std::string> expected;
    if (c.stored != nullptr) expected.emplace_back(c.stored);
    EXPECT_EQ(expected, taken()) << "type " << c.type;
  }
}

TEST_F(MessageListTest, TextOutFillsAClearedList) {
  EXPECT_EQ(scc::SCC_MSG_RTN_OK, textOutCallback("cleared", 1));
  EXPECT_EQ(std::vector<std::string>{"1 cleared"}, taken());
}

TEST_F(MessageListTest, TextOutSkipsStatusTextAmongMessages) {
  resetMessages();
  textOutCallback("one", 1);
  textOutCallback("busy", scc::SCC_MSG_STATUS);
  textOutCallback(nullptr, 2);
  textOutCallback("two", 2);
  // The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ((std::vector<std::string>{"1 one", "2 two"}), taken());
}

// Providers of several handles send messages from several threads while
// others take them out and discard them: every message arrives intact,
// exactly once unless a reset discarded it, and in each thread's order.
TEST_F(MessageListTest, ThreadsAppendTakeAndResetAtOnce) {
  constexpr int kSenders = 4;
  constexpr int kPerSender = 20000;
  std::vector<std::vector<std::string>> received(kSenders);
  std::vector<std::thread> threads;
  for (int s = 0; s < kSenders; ++s) {
    // The number is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([s] {
      for (int i = 0; i < kPerSender; ++i) {
        textOutCallback(("s" + std::to_string(s) + " " + std::to_string(i)).c_str(), 1);
      }
    });
  }
  bool done = false;
  std::thread resetter([&done] {
    for (int i = 0; i < 200; ++i) resetMessages();
    done = true;
  });
  // Only this thread takes messages, so joining the batches one after another keeps the order of
  // arrival.
  std::vector<std::string> all;
  for (int round = 0; round < 2000; ++round) {
    for (std::string& text : taken()) all.push_back(std::move(text));
  }
  for (std::thread& t : threads) t.join();
  resetter.join();
  // No thread appends any more after the joins, so this take gets all that the rounds left behind.
  for (std::string& text : taken()) all.push_back(std::move(text));
  // A plain bool is enough, because join() orders the write in the thread before this read.
  ASSERT_TRUE(done);
  // Starts at -1 so that index 0 counts as rising.
  std::vector<int> last(kSenders, -1);
  for (const std::string& text : all) {
    // "1 s<sender> <i>"
    ASSERT_EQ(0u, text.rfind("1 s", 0)) << text;
    // In "1 s2 17" the search from position 3 finds the blank at 4, which gives sender 2 and index
    // 17.
    std::size_t blank = text.find(' ', 3);
    ASSERT_NE(std::string::npos, blank) << text;
    int sender = std::stoi(text.substr(3, blank - 3));
    int index = std::stoi(text.substr(blank + 1));
    ASSERT_GE(sender, 0);
    ASSERT_LT(sender, kSenders);
    // Indices must rise but may skip, since a reset drops messages; an equal one would mean a
    // message was delivered twice.
    EXPECT_GT(index, last[static_cast<std::size_t>(sender)]) << text;
    last[static_cast<std::size_t>(sender)] = index;
  }
}

}  // namespace
