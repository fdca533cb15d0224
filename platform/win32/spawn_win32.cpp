// SPDX-License-Identifier: Apache-2.0
#include "platform/win32/spawn_win32.h"

namespace platform {
namespace win32 {
namespace {

SRWLOCK starting = SRWLOCK_INIT;

struct Locked {
  Locked() { AcquireSRWLockExclusive(&starting); }
  ~Locked() { ReleaseSRWLockExclusive(&starting); }
};

}  // namespace

bool startProcess(Spawn& spawn, PROCESS_INFORMATION* started) {
  SIZE_T size = 0;
  // Asked without a list, this call fails as expected and only writes the bytes needed for one
  // attribute into size. If size stays 0, no list is built and startProcess falls back to plain
  // inheritance.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  std::vector<HANDLE>& handles = spawn.inherited;
  Locked lock;
  // Where the system cannot name the handles, the child inherits every
  // inheritable one; under the lock those are only these.
  bool listed =
      size > 0 && !handles.empty() && InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
      UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                handles.size() * sizeof(HANDLE), nullptr, nullptr);
  // Needed with a list too: the list narrows what the child inherits, but a handle named in it
  // must still be inheritable itself.
  for (HANDLE handle : handles)
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOEXW startup{};
  // The size has to agree with EXTENDED_STARTUPINFO_PRESENT in the flags below, so both follow
  // `listed`.
  startup.StartupInfo.cb = listed ? sizeof startup : sizeof startup.StartupInfo;
  startup.lpAttributeList = listed ? attributes : nullptr;
  if (spawn.standardHandles) {
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = spawn.input;
    startup.StartupInfo.hStdOutput = spawn.output;
    startup.StartupInfo.hStdError = spawn.errors;
  }
  // Without CREATE_UNICODE_ENVIRONMENT the wide block would be read as ANSI text.
  DWORD flags = CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0) |
                (spawn.suspended ? CREATE_SUSPENDED : 0) |
                (spawn.environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0);
  // CreateProcessW may write into the command line, so it gets the string's own buffer and Spawn
  // is not const.
  BOOL ok = CreateProcessW(
      spawn.application, &spawn.commandLine[0], nullptr, nullptr, handles.empty() ? FALSE : TRUE,
      flags, const_cast<wchar_t*>(spawn.environment), spawn.folder, &startup.StartupInfo, started);
  // Kept at once, because the cleanup calls below can overwrite the value that runProgram reads
  // for its message.
  DWORD error = GetLastError();
  for (HANDLE handle : handles) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  if (listed) DeleteProcThreadAttributeList(attributes);
  SetLastError(error);
  return ok != 0;
}

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  // The first call only counts: the two UTF-8 bytes of an e with an acute accent give a size of 1.
  // With an explicit length no terminator is counted.
  int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], size);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int length = static_cast<int>(wide.size());
  // Counted the same way: a surrogate pair, two units, needs 4 bytes.
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &text[0], size, nullptr, nullptr);
  return text;
}

}  // namespace win32
}  // namespace platform
