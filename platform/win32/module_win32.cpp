// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <cstdio>

#include "platform/module.h"

namespace platform {
namespace {

// IMAGE_FILE_HEADER.Machine values.
constexpr WORD kMachineI386 = 0x014c;
constexpr WORD kMachineAmd64 = 0x8664;

bool readExactly(HANDLE file, void* data, DWORD size) {
  DWORD got = 0;
  return ReadFile(file, data, size, &got, nullptr) && got == size;
}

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

Machine ownMachine() { return sizeof(void*) == 8 ? Machine::x64 : Machine::x86; }

Machine libraryMachine(const char* path) {
  if (path == nullptr || path[0] == '\0') return Machine::unknown;
  HANDLE file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Machine::unknown;
  Machine machine = Machine::unknown;
  unsigned char dos[64];
  if (readExactly(file, dos, sizeof dos) && dos[0] == 'M' && dos[1] == 'Z') {
    LONG offset =
        static_cast<LONG>(static_cast<DWORD>(dos[60]) | static_cast<DWORD>(dos[61]) << 8 |
                          static_cast<DWORD>(dos[62]) << 16 | static_cast<DWORD>(dos[63]) << 24);
    unsigned char header[6];
    if (offset > 0 &&
        SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        readExactly(file, header, sizeof header) && header[0] == 'P' && header[1] == 'E' &&
        header[2] == 0 && header[3] == 0) {
      auto type = static_cast<WORD>(header[4] | header[5] << 8);
      machine = type == kMachineI386    ? Machine::x86
                : type == kMachineAmd64 ? Machine::x64
                                        : Machine::other;
    }
  }
  CloseHandle(file);
  return machine;
}

}  // namespace platform
