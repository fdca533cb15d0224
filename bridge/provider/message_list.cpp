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

namespace {

constexpr std::int32_t kMessageSlots = 32;

char* copyOf(const char* text) {
  std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

void release(ProviderMessageList& list) {
  if (list.messageTexts != nullptr) {
    for (std::int32_t i = 0; i < list.messageCount; ++i) std::free(list.messageTexts[i]);
    std::free(list.messageTexts);
  }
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

// Adds a message the list takes over, or frees it when there is no room.
void appendCopy(char* copy) {
  SharedList& list = shared();
  platform::ScopedLock guard(list.lock);
  if (!makeRoom(list)) {
    std::free(copy);
    return;
  }
  list.list.messageTexts[list.list.messageCount++] = copy;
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

void appendMessage(const char* text) {
  // The copy is made before the lock is taken, so that the lock is held
  // only for a few stores.
  char* copy = copyOf(text);
  if (copy != nullptr) appendCopy(copy);
}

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
  if (text == nullptr || type == scc::SCC_MSG_STATUS) return scc::SCC_MSG_RTN_OK;
  // Called from the provider's code: nothing may be thrown into it, so a
  // message that cannot be stored is dropped.  The type, a blank and the
  // text are written straight into the one block the list keeps; the type
  // in decimal by to_chars, which unlike printf needs no locale and no
  // format parsing, once for each of a long run of messages.
  char typeText[24];
  std::to_chars_result typed =
      std::to_chars(typeText, typeText + sizeof typeText - 1, static_cast<long>(type));
  if (typed.ec != std::errc()) return scc::SCC_MSG_RTN_OK;
  *typed.ptr = ' ';
  auto prefix = static_cast<std::size_t>(typed.ptr + 1 - typeText);
  std::size_t size = std::strlen(text) + 1;
  auto* message = static_cast<char*>(std::malloc(prefix + size));
  if (message == nullptr) return scc::SCC_MSG_RTN_OK;
  std::memcpy(message, typeText, prefix);
  std::memcpy(message + prefix, text, size);
  try {
    appendCopy(message);
  } catch (...) {
    // Only making the list the first time can throw, before it took the text.
    std::free(message);
  }
  return scc::SCC_MSG_RTN_OK;
}

MessageBatch SccInterface::getErrList() {
  MessageBatch messages = takeMessages();
  if (traceLevel >= kLevelFiles && traceFile != nullptr) {
    std::string lines = formatText("SCCIH errMsg> getErrList for %d messages\n", messages.count());
    for (std::int32_t i = 0; i < messages.count(); ++i) {
      lines += formatText("SCCIH errMsg> %s\n", messages.texts()[i]);
    }
    traceUnstamped(lines);
  }
  return messages;
}
