#include "bridge/provider/message_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::int32_t kMessageSlots = 32;

char* copyOf(const char* text) {
  std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

}  // namespace

ProviderMessageList& providerMessages() {
  static ProviderMessageList list;
  return list;
}

void appendMessage(const char* text) {
  ProviderMessageList& list = providerMessages();
  if (list.messageCount >= list.messageCapacity) {
    std::int32_t capacity = list.messageCapacity + kMessageSlots;
    auto* slots =
        static_cast<char**>(std::calloc(static_cast<std::size_t>(capacity), sizeof(char*)));
    if (slots == nullptr) return;
    if (list.messageTexts != nullptr) {
      std::memcpy(slots, list.messageTexts,
                  static_cast<std::size_t>(list.messageCount) * sizeof(char*));
      std::free(list.messageTexts);
    }
    list.messageTexts = slots;
    list.messageCapacity = capacity;
  }
  char* copy = copyOf(text);
  if (copy == nullptr) return;
  list.messageTexts[list.messageCount++] = copy;
}

void clearMessages() {
  ProviderMessageList& list = providerMessages();
  if (list.messageTexts == nullptr) return;
  for (std::int32_t i = 0; i < list.messageCount; ++i) std::free(list.messageTexts[i]);
  std::free(list.messageTexts);
  list.messageTexts = nullptr;
  list.messageCount = 0;
  list.messageCapacity = 0;
}

void resetMessages() {
  clearMessages();
  ProviderMessageList& list = providerMessages();
  list.messageTexts = static_cast<char**>(std::calloc(kMessageSlots, sizeof(char*)));
  list.messageCount = 0;
  list.messageCapacity = list.messageTexts != nullptr ? kMessageSlots : 0;
}

scc::Long PLATFORM_CDECL textOutCallback(const char* text, scc::Long type) {
  if (text == nullptr || type == scc::SCC_MSG_DOCANCEL) return scc::SCC_MSG_RTN_OK;
  // Called from the provider's code: nothing may be thrown into it, so a
  // message that cannot be stored is dropped.
  try {
    std::string message = std::to_string(type);
    message += ' ';
    message += text;
    appendMessage(message.c_str());
  } catch (...) {
  }
  return scc::SCC_MSG_RTN_OK;
}
