// The process-wide list of provider messages, filled by the text-out
// callback and drained by the Java side.
#pragma once

#include <cstdint>

#include "bridge/provider/scc_api.h"

struct ProviderMessageList {
  std::int32_t messageCount = 0;
  std::int32_t messageCapacity = 0;
  char** messageTexts = nullptr;
};

// The one instance of the process.
ProviderMessageList& providerMessages();

void appendMessage(const char* text);
void resetMessages();
void clearMessages();
scc::Long PLATFORM_CDECL textOutCallback(const char* text, scc::Long type);
