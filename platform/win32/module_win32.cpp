// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <cstdio>

#include "platform/module.h"

namespace platform {
namespace {

// Per thread, as GetLastError is; a plain array needs no destructor at thread exit.
thread_local char loadError[512];

// The number is written first, so it remains when the system has no words for the code. With both,
// code 126 gives "error 126: " and the system's sentence.
void keepLoadError(DWORD code) {
  int length = std::snprintf(loadError, sizeof loadError, "error %lu", code);
  char text[400] = {};
  DWORD written = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text, sizeof text, nullptr);
  // System messages end in a full stop and a line break, which would not fit inside a longer
  // message.
  while (written > 0 && (text[written - 1] == '\r' || text[written - 1] == '\n' ||
                         text[written - 1] == ' ' || text[written - 1] == '.')) {
    text[--written] = '\0';
  }
  // Writing at `length` replaces the first text's terminator, and the reduced size cuts a long
  // message short.
  if (written > 0 && length > 0) {
    std::snprintf(loadError + length, sizeof loadError - static_cast<std::size_t>(length), ": %s",
                  text);
  }
}

}  // namespace

const char* systemName() { return "Windows"; }

Module* loadModule(const char* path) {
  if (path == nullptr) {
    std::snprintf(loadError, sizeof loadError, "%s", "no library path");
    return nullptr;
  }
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr) {
    keepLoadError(GetLastError());
  } else {
    // A success clears the thread's message, so lastLoadError does not repeat an earlier failure.
    loadError[0] = '\0';
  }
  return reinterpret_cast<Module*>(module);
}

Symbol findSymbol(Module* module, const char* name) {
  // A failed lookup leaves loadError alone; only loadModule changes it.
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Symbol>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

void freeModule(Module* module) {
  if (module != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(module));
}

std::string lastLoadError() { return loadError; }

}  // namespace platform
