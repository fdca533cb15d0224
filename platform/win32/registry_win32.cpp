// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "platform/registry.h"

namespace platform {
namespace {

// The end of an enumeration and a missing value share notFound, so a loop over enumValueName can
// stop on it.
RegistryStatus statusOf(LONG error) {
  switch (error) {
    case ERROR_SUCCESS:
      return RegistryStatus::ok;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NO_MORE_ITEMS:
      return RegistryStatus::notFound;
    case ERROR_MORE_DATA:
      return RegistryStatus::moreData;
    default:
      return RegistryStatus::failed;
  }
}

HKEY handleOf(RegistryKey* key) { return reinterpret_cast<HKEY>(key); }

}  // namespace

// A 64-bit process always runs on 64-bit Windows; a 32-bit one does when
// WOW64 runs it.
bool hasOtherRegistryView() {
  if (sizeof(void*) == 8) return true;
  BOOL wow64 = FALSE;
  using IsWow64ProcessProc = BOOL(WINAPI*)(HANDLE, PBOOL);
  // Looked up at run time; if the function is absent, wow64 stays FALSE and the answer is that
  // there is no other view.
  auto isWow64Process = reinterpret_cast<IsWow64ProcessProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
  if (isWow64Process != nullptr) isWow64Process(GetCurrentProcess(), &wow64);
  return wow64 != FALSE;
}

bool registryIsFiles() { return false; }

std::string registryOrigin() { return "the Windows registry"; }

RegistryKey* openLocalMachineKey(const char* subkey, RegistryView view) {
  if (subkey == nullptr) return nullptr;
  REGSAM access = KEY_READ;
  // The other view is that of the opposite word size: a 64-bit process asks for the 32-bit keys
  // and a 32-bit process for the 64-bit ones.
  if (view == RegistryView::other) access |= sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  HKEY key = nullptr;
  // A missing key and a denied one both give null. An opened key belongs to the caller until
  // closeKey.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, access, &key) != ERROR_SUCCESS) return nullptr;
  return reinterpret_cast<RegistryKey*>(key);
}

void closeKey(RegistryKey* key) { RegCloseKey(handleOf(key)); }

RegistryStatus queryValue(RegistryKey* key, const char* name, char* buffer, uint32_t* size) {
  // *size goes in as the capacity in bytes and comes out as the size of the data, or the size
  // needed with moreData. The value's type is not asked for, and stored text may lack a
  // terminator.
  DWORD length = *size;
  LONG error = RegQueryValueExA(handleOf(key), name, nullptr, nullptr,
                                reinterpret_cast<BYTE*>(buffer), &length);
  *size = length;
  return statusOf(error);
}

RegistryStatus countValues(RegistryKey* key, uint32_t* count) {
  // Starts at zero so that *count is defined after a failure as well.
  DWORD values = 0;
  LONG error = RegQueryInfoKeyA(handleOf(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                &values, nullptr, nullptr, nullptr, nullptr);
  *count = values;
  return statusOf(error);
}

RegistryStatus enumValueName(RegistryKey* key, uint32_t index, char* buffer, uint32_t* size) {
  // Here the size goes in with room for the terminator but comes out without it: the name "Path"
  // read into 16 bytes turns 16 into 4.
  DWORD length = *size;
  LONG error =
      RegEnumValueA(handleOf(key), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
  *size = length;
  return statusOf(error);
}

std::vector<RegistrySource> registrySources() { return {}; }

}  // namespace platform
