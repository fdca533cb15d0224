// SPDX-License-Identifier: Apache-2.0
// The process-wide list of provider messages, filled by the text-out
// callback and drained by the Java side.  Calls on different handles may run
// on different threads at once and all of them feed this one list, so every
// access takes its lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "revbridge/scc_api.h"

// The texts lie in blocks of text that the list allocates a few at a time
// and never moves, so a message costs no allocation of its own; the slots
// point into them.
struct ProviderMessageList {
  std::int32_t messageCount = 0;
  std::int32_t messageCapacity = 0;
  char** messageTexts = nullptr;
  char** blocks = nullptr;
  std::size_t blockCount = 0;
  std::size_t blockCapacity = 0;
  // What is left of the last block, from `free`.
  char* free = nullptr;
  std::size_t freeBytes = 0;
};

// Messages taken out of the process-wide list, owned by the taker and freed
// with it.
class MessageBatch {
 public:
  MessageBatch() = default;
  explicit MessageBatch(const ProviderMessageList& taken) : list_(taken) {}
  ~MessageBatch();
  MessageBatch(MessageBatch&& other) noexcept;
  MessageBatch& operator=(MessageBatch&& other) noexcept;
  MessageBatch(const MessageBatch&) = delete;
  MessageBatch& operator=(const MessageBatch&) = delete;

  std::int32_t count() const { return list_.messageCount; }
  // Null when the list had no slots at all.
  char* const* texts() const { return list_.messageTexts; }

 private:
  ProviderMessageList list_;
};

void appendMessage(const char* text);
// Discards every message; the list starts afresh with room for a few.
void resetMessages();
// Discards every message and the slots themselves.
void clearMessages();
// Takes every message out in arrival order and leaves the list as
// resetMessages() does, in one step, so that no message is lost or
// returned twice while other threads add theirs.
MessageBatch takeMessages();
// How often the slots were reallocated to make room, since the process
// started.
std::int64_t messageListGrowths();
scc::Long PLATFORM_CDECL textOutCallback(const char* text, scc::Long type);
