// SPDX-License-Identifier: Apache-2.0
#include "bridge/provider/message_list.h"

#include "platform/mutex.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "bridge/provider/scc_interface.h"
#include "bridge/provider/text.h"
#include "bridge/provider/trace.h"
#include "core/wire_messages.h"

namespace {

constexpr std::int32_t kMessageSlots = 32;
// A block holds a couple of thousand messages of usual length; a longer
// message gets a block of its own size.
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

void release(ProviderMessageList& list) {
  std::free(list.messageTexts);
  for (std::size_t i = 0; i < list.blockCount; ++i) std::free(list.blocks[i]);
  std::free(list.blocks);
  list = ProviderMessageList{};
}

ProviderMessageList freshList() {
  ProviderMessageList list;
  list.messageTexts = static_cast<char**>(std::malloc(kMessageSlots * sizeof(char*)));
  list.messageCapacity = list.messageTexts != nullptr ? kMessageSlots : 0;
  return list;
}

// The one list of the process and its lock.  Neither is ever destroyed, so
// a provider thread that sends a message while the process exits finds both.
struct SharedList {
  platform::Mutex lock;
  ProviderMessageList list;
  std::int64_t growths = 0;
};

SharedList& shared() {
  static SharedList* instance = new SharedList;
  return *instance;
}

// Doubling keeps a long run of messages linear in its length.
bool makeRoom(SharedList& shared) {
  ProviderMessageList& list = shared.list;
  if (list.messageCount < list.messageCapacity) return true;
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  if (list.messageCapacity == kLargest) return false;
  std::int32_t capacity = list.messageCapacity == 0             ? kMessageSlots
                          : list.messageCapacity > kLargest / 2 ? kLargest
                                                                : list.messageCapacity * 2;
  auto* slots = static_cast<char**>(
      std::realloc(list.messageTexts, static_cast<std::size_t>(capacity) * sizeof(char*)));
  if (slots == nullptr) return false;
  list.messageTexts = slots;
  list.messageCapacity = capacity;
  ++shared.growths;
  return true;
}

}  // namespace

MessageBatch::~MessageBatch() { release(list_); }

MessageBatch::MessageBatch(MessageBatch&& other) noexcept : list_(other.list_) {
  other.list_ = ProviderMessageList{};
}

MessageBatch& MessageBatch::operator=(MessageBatch&& other) noexcept {
  if (this != &other) {
    release(list_);
    list_ = other.list_;
    other.list_ = ProviderMessageList{};
  }
  return *this;
}

namespace {

// Room for `size` bytes of text in the list's blocks, or null.
char* textRoom(ProviderMessageList& list, std::size_t size) {
  if (size <= list.freeBytes) return list.free;
  if (list.blockCount == list.blockCapacity) {
    std::size_t capacity = list.blockCapacity == 0 ? 8 : list.blockCapacity * 2;
    auto* blocks = static_cast<char**>(std::realloc(list.blocks, capacity * sizeof(char*)));
    if (blocks == nullptr) return nullptr;
    list.blocks = blocks;
    list.blockCapacity = capacity;
  }
  std::size_t bytes = size > kBlockBytes ? size : kBlockBytes;
  auto* block = static_cast<char*>(std::malloc(bytes));
  if (block == nullptr) return nullptr;
  list.blocks[list.blockCount++] = block;
  list.free = block;
  list.freeBytes = bytes;
  return block;
}

// Adds `prefix` and `text` (with its terminator) as one message, or nothing
// when there is no room.  The copy is a few stores under the lock; a new
// block is allocated there only once for many messages.
void append(const char* prefix, std::size_t prefixSize, const char* text) {
  std::size_t textSize = std::strlen(text) + 1;
  SharedList& list = shared();
  platform::ScopedLock guard(list.lock);
  if (!makeRoom(list)) return;
  ProviderMessageList& messages = list.list;
  char* room = textRoom(messages, prefixSize + textSize);
  if (room == nullptr) return;
  std::memcpy(room, prefix, prefixSize);
  std::memcpy(room + prefixSize, text, textSize);
  messages.free = room + prefixSize + textSize;
  messages.freeBytes -= prefixSize + textSize;
  messages.messageTexts[messages.messageCount++] = room;
}

// Puts `replacement` in the place of the list and returns the list it
// replaced; whatever has to be allocated or freed is done outside the lock.
ProviderMessageList swapList(ProviderMessageList replacement) {
  SharedList& list = shared();
  platform::ScopedLock guard(list.lock);
  ProviderMessageList old = list.list;
  list.list = replacement;
  return old;
}

}  // namespace

void appendMessage(const char* text) { append("", 0, text); }

void clearMessages() {
  ProviderMessageList old = swapList(ProviderMessageList{});
  release(old);
}

void resetMessages() {
  ProviderMessageList old = swapList(freshList());
  release(old);
}

MessageBatch takeMessages() { return MessageBatch(swapList(freshList())); }

std::int64_t messageListGrowths() {
  SharedList& list = shared();
  platform::ScopedLock guard(list.lock);
  return list.growths;
}

scc::Long PLATFORM_CDECL textOutCallback(const char* text, scc::Long type) {
  if (text == nullptr || type == scc::SCC_MSG_STATUS) return wire::kFixedTextOutAnswer;
  // The answer is the same whatever happens (a provider host gives it in the
  // bridge's place).  Called from the provider's code: nothing may be thrown
  // into it, so a message that cannot be stored is dropped.  The type, a
  // blank and the text are written straight into the list's block of text;
  // the type in decimal by to_chars, which unlike printf needs no locale and
  // no format parsing, once for each of a long run of messages.
  char typeText[24];
  std::to_chars_result typed =
      std::to_chars(typeText, typeText + sizeof typeText - 1, static_cast<long>(type));
  if (typed.ec != std::errc()) return wire::kFixedTextOutAnswer;
  *typed.ptr = ' ';
  auto prefix = static_cast<std::size_t>(typed.ptr + 1 - typeText);
  try {
    append(typeText, prefix, text);
  } catch (...) {
    // Only making the list the first time can throw, before it took the text.
  }
  return wire::kFixedTextOutAnswer;
}

MessageBatch SccInterface::getErrList() {
  MessageBatch messages = takeMessages();
  if (traceLevel_ >= kLevelFiles && tracing_) {
    std::string lines = formatText("SCCIH errMsg> getErrList for %d messages\n", messages.count());
    for (std::int32_t i = 0; i < messages.count(); ++i) {
      lines += formatText("SCCIH errMsg> %s\n", messages.texts()[i]);
    }
    traceUnstamped(lines);
  }
  return messages;
}
