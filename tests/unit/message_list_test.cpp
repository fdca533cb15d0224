// The process-wide list of provider messages: its growth, reset and clear,
// and the text-out callback that fills it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/provider/message_list.h"

namespace {

class MessageListTest : public ::testing::Test {
 protected:
  void SetUp() override { clearMessages(); }
  void TearDown() override { clearMessages(); }

  static ProviderMessageList& list() { return providerMessages(); }

  static void appendNumbered(int count) {
    for (int i = 1; i <= count; ++i) appendMessage(("message " + std::to_string(i)).c_str());
  }

  static std::vector<std::string> stored() {
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < list().messageCount; ++i)
      texts.emplace_back(list().messageTexts[i]);
    return texts;
  }

  // Every slot past the stored messages is null.
  static void expectTailNull() {
    for (std::int32_t i = list().messageCount; i < list().messageCapacity; ++i) {
      EXPECT_EQ(nullptr, list().messageTexts[i]) << "slot " << i;
    }
  }
};

TEST_F(MessageListTest, ClearedListHasNoSlots) {
  appendNumbered(3);
  clearMessages();
  EXPECT_EQ(0, list().messageCount);
  EXPECT_EQ(0, list().messageCapacity);
  EXPECT_EQ(nullptr, list().messageTexts);
  // Clearing again is harmless.
  clearMessages();
  EXPECT_EQ(nullptr, list().messageTexts);
}

TEST_F(MessageListTest, ResetGivesThirtyTwoNullSlots) {
  appendNumbered(40);
  resetMessages();
  EXPECT_EQ(0, list().messageCount);
  EXPECT_EQ(32, list().messageCapacity);
  ASSERT_NE(nullptr, list().messageTexts);
  expectTailNull();
}

TEST_F(MessageListTest, FirstMessageAfterClearCreatesThirtyTwoSlots) {
  appendMessage("first");
  EXPECT_EQ(1, list().messageCount);
  EXPECT_EQ(32, list().messageCapacity);
  EXPECT_EQ(std::vector<std::string>{"first"}, stored());
  expectTailNull();
}

TEST_F(MessageListTest, GrowsByThirtyTwoSlots) {
  struct Step {
    int messages;
    std::int32_t capacity;
  };
  const Step steps[] = {{1, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 96}, {96, 96}, {97, 128}};
  for (const Step& step : steps) {
    resetMessages();
    appendNumbered(step.messages);
    EXPECT_EQ(step.messages, list().messageCount) << step.messages << " messages";
    EXPECT_EQ(step.capacity, list().messageCapacity) << step.messages << " messages";
    expectTailNull();
  }
}

TEST_F(MessageListTest, GrowthKeepsMessagesInArrivalOrder) {
  resetMessages();
  appendNumbered(70);
  std::vector<std::string> texts = stored();
  ASSERT_EQ(70u, texts.size());
  for (std::size_t i = 0; i < 70; ++i) EXPECT_EQ("message " + std::to_string(i + 1), texts[i]);
}

TEST_F(MessageListTest, ResetAfterGrowthShrinksToThirtyTwo) {
  resetMessages();
  appendNumbered(65);
  ASSERT_EQ(96, list().messageCapacity);
  resetMessages();
  EXPECT_EQ(0, list().messageCount);
  EXPECT_EQ(32, list().messageCapacity);
  expectTailNull();
  appendNumbered(33);
  EXPECT_EQ(64, list().messageCapacity);
}

TEST_F(MessageListTest, StoresItsOwnCopy) {
  resetMessages();
  char text[] = "original";
  appendMessage(text);
  text[0] = 'X';
  EXPECT_EQ(std::vector<std::string>{"original"}, stored());
  EXPECT_NE(static_cast<const char*>(text), list().messageTexts[0]);
}

TEST_F(MessageListTest, TextOutFormatsTypeAndText) {
  struct Case {
    const char* text;
    scc::Long type;
    const char* stored;  // null: nothing stored
  };
  const Case cases[] = {
      {"done", 1, "1 done"},
      {"text", -1, "-1 text"},
      {"cancel?", scc::SCC_MSG_DOCANCEL, nullptr},
      {nullptr, 1, nullptr},
      {nullptr, scc::SCC_MSG_DOCANCEL, nullptr},
      {"", 0, "0 "},
      {"big", 2147483647, "2147483647 big"},
      {"small", -2147483647 - 1, "-2147483648 small"},
      {"keeps %s and %d", 3, "3 keeps %s and %d"},
      {"tab\there", 2, "2 tab\there"},
      {"\xc3\xa9t\xe9", 5, "5 \xc3\xa9t\xe9"},
      {"five", 5, "5 five"},
  };
  for (const Case& c : cases) {
    resetMessages();
    scc::Long result = textOutCallback(c.text, c.type);
    EXPECT_EQ(scc::SCC_MSG_RTN_OK, result);
    if (c.stored == nullptr) {
      EXPECT_EQ(0, list().messageCount) << "type " << c.type;
    } else {
      EXPECT_EQ(std::vector<std::string>{c.stored}, stored()) << "type " << c.type;
    }
  }
}

TEST_F(MessageListTest, TextOutFillsAClearedList) {
  ASSERT_EQ(nullptr, list().messageTexts);
  EXPECT_EQ(scc::SCC_MSG_RTN_OK, textOutCallback("cleared", 1));
  EXPECT_EQ(std::vector<std::string>{"1 cleared"}, stored());
  EXPECT_EQ(32, list().messageCapacity);
}

TEST_F(MessageListTest, TextOutSkipsCancelPollsAmongMessages) {
  resetMessages();
  textOutCallback("one", 1);
  textOutCallback("poll", scc::SCC_MSG_DOCANCEL);
  textOutCallback(nullptr, 2);
  textOutCallback("two", 2);
  EXPECT_EQ((std::vector<std::string>{"1 one", "2 two"}), stored());
}

TEST_F(MessageListTest, ThirtyThirdCallbackMessageGrowsTheList) {
  resetMessages();
  for (int i = 1; i <= 32; ++i) textOutCallback("m", 1);
  EXPECT_EQ(32, list().messageCapacity);
  textOutCallback("m", 1);
  EXPECT_EQ(64, list().messageCapacity);
  EXPECT_EQ(33, list().messageCount);
}

}  // namespace
