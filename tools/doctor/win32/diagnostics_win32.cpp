#include <windows.h>

#include "tools/doctor/diagnostics.h"

namespace doctor {
namespace {

bool isWow64() {
  BOOL wow64 = FALSE;
  using IsWow64ProcessProc = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto isWow64Process = reinterpret_cast<IsWow64ProcessProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
  if (isWow64Process != nullptr) isWow64Process(GetCurrentProcess(), &wow64);
  return wow64 != FALSE;
}

}  // namespace

const char* systemName() { return "Windows"; }

bool usesRegistryFiles() { return false; }

std::string registryFilesOrigin() { return "the Windows registry"; }

int processBits() { return static_cast<int>(sizeof(void*) * 8); }

// A 64-bit process always runs on 64-bit Windows; a 32-bit one does when WOW64 runs it.
bool hasOtherView() { return processBits() == 64 || isWow64(); }

}  // namespace doctor
