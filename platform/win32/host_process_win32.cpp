// SPDX-License-Identifier: Apache-2.0
// The bridge's end of a provider host: starting the host with its pipes and
// shared memory, the calls' bytes both ways, and ending it.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/host_process.h"
#include "platform/win32/channel_win32.h"
#include "platform/win32/spawn_win32.h"

namespace platform {

using win32::spinForBytes;
using win32::statusOf;

class HostProcess {
 public:
  HANDLE process = nullptr;
  // The bridge's ends of the two pipes, opened for overlapped use so that
  // every wait on them can have a deadline, and an event for each.
  HANDLE toHost = nullptr;
  HANDLE fromHost = nullptr;
  HANDLE sent = nullptr;
  HANDLE received = nullptr;
  std::uint8_t* shared = nullptr;  // a view of kSharedBytes, or null
};

namespace {

std::wstring ownFolder() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ownFolder), &module)) {
    return L"";
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

const wchar_t* programName(Machine machine) {
  switch (machine) {
    case Machine::x86:
      return L"revhost32.exe";
    case Machine::x64:
      return L"revhost64.exe";
    default:
      return nullptr;
  }
}

void closeHandle(HANDLE* handle) {
  if (*handle != nullptr) CloseHandle(*handle);
  *handle = nullptr;
}

// A deadline on GetTickCount64 for a timeout in milliseconds; 0 for none.
ULONGLONG deadlineOf(int timeoutMs) {
  return timeoutMs >= 0 ? GetTickCount64() + static_cast<ULONGLONG>(timeoutMs) + 1 : 0;
}

// What a wait may take until the deadline.
DWORD waitUntil(ULONGLONG deadline) {
  if (deadline == 0) return INFINITE;
  ULONGLONG now = GetTickCount64();
  return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// A security descriptor that lets only the user this process runs as open
// what it is given to.
class UserOnly {
 public:
  bool make() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    bool known = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!known) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    DWORD length = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE)) + GetLengthSid(sid);
    acl_.resize(length);
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    return InitializeAcl(acl, length, ACL_REVISION) &&
           AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) &&
           InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
  }
  // Not inheritable.
  SECURITY_ATTRIBUTES* attributes() {
    attributes_ = {sizeof attributes_, &descriptor_, FALSE};
    return &attributes_;
  }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

// A name no other pipe of this machine has: the process, a count of the
// hosts it started and the time.
std::wstring uniquePipeName() {
  static volatile LONG started = 0;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return L"\\\\.\\pipe\\revhost-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(InterlockedIncrement(&started)) + L"-" +
         std::to_wstring(static_cast<unsigned long long>(now.QuadPart));
}

// The one instance of a pipe of that name, for a host of this user on this
// machine only; null when the name is taken.
HANDLE makePipe(const std::wstring& name, DWORD direction, UserOnly* security) {
  HANDLE pipe = CreateNamedPipeW(
      name.c_str(), direction | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0x10000,
      0x10000, 0, security->attributes());
  return pipe == INVALID_HANDLE_VALUE ? nullptr : pipe;
}

// Waits until the host has opened the pipe, or has ended first, or until
// the deadline (GetTickCount64; none when it is 0); true only when the one
// who opened it is the host.
bool connect(HANDLE pipe, HANDLE event, HANDLE process, ULONGLONG deadline) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  if (!ConnectNamedPipe(pipe, &overlapped)) {
    DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) {
      HANDLE waits[] = {event, process};
      DWORD moved = 0;
      if (WaitForMultipleObjects(2, waits, FALSE, waitUntil(deadline)) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &overlapped);
        GetOverlappedResult(pipe, &overlapped, &moved, TRUE);
        return false;
      }
      if (!GetOverlappedResult(pipe, &overlapped, &moved, FALSE)) return false;
    } else if (error != ERROR_PIPE_CONNECTED) {
      return false;
    }
  }
  ULONG client = 0;
  return GetNamedPipeClientProcessId(pipe, &client) && client == GetProcessId(process);
}

void closeHost(HostProcess* host) {
  if (host->shared != nullptr) UnmapViewOfFile(host->shared);
  closeHandle(&host->toHost);
  closeHandle(&host->fromHost);
  closeHandle(&host->sent);
  closeHandle(&host->received);
  closeHandle(&host->process);
  delete host;
}

// The host opens the two pipes by the name on its command line, which only
// this user can open, so no process that another thread starts meanwhile
// can hold an end of the channel.  It inherits one handle, the shared
// memory's, through the one spawn, which no other child inherits.
HostProcess* startProgram(const std::wstring& path, int timeoutMs) {
  if (path.empty()) return nullptr;
  ULONGLONG deadline = deadlineOf(timeoutMs);
  UserOnly security;
  if (!security.make()) return nullptr;
  auto* host = new (std::nothrow) HostProcess;
  if (host == nullptr) return nullptr;
  std::wstring name;
  for (int attempt = 0; attempt < 8 && host->fromHost == nullptr; ++attempt) {
    closeHandle(&host->toHost);
    name = uniquePipeName();
    host->toHost = makePipe(name + L"-in", PIPE_ACCESS_OUTBOUND, &security);
    if (host->toHost != nullptr)
      host->fromHost = makePipe(name + L"-out", PIPE_ACCESS_INBOUND, &security);
  }
  host->sent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  host->received = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (host->fromHost == nullptr || host->sent == nullptr || host->received == nullptr) {
    closeHost(host);
    return nullptr;
  }
  // Memory from the paging file, taken only as it is written; without it
  // every frame crosses the pipes.  A section cannot be made smaller, so a
  // host cannot cut it under the bridge's writes.
  HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(kSharedBytes), nullptr);
  if (section != nullptr) {
    host->shared =
        static_cast<std::uint8_t*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, kSharedBytes));
  }
  win32::Spawn spawn;
  spawn.application = path.c_str();
  spawn.commandLine = L"\"" + path + L"\" --channel " + name;
  if (host->shared != nullptr) {
    spawn.commandLine += L" --shared " + std::to_wstring(reinterpret_cast<std::uintptr_t>(section));
    spawn.inherited.push_back(section);
  }
  PROCESS_INFORMATION started{};
  bool made = win32::startProcess(spawn, &started);
  // The view keeps the memory; the host has its own handle of it.
  if (section != nullptr) CloseHandle(section);
  if (!made) {
    closeHost(host);
    return nullptr;
  }
  CloseHandle(started.hThread);
  host->process = started.hProcess;
  if (!connect(host->toHost, host->sent, host->process, deadline) ||
      !connect(host->fromHost, host->received, host->process, deadline)) {
    TerminateProcess(host->process, 1);
    WaitForSingleObject(host->process, INFINITE);
    closeHost(host);
    return nullptr;
  }
  return host;
}

// One read or write of up to `size` bytes on the bridge's end of a pipe,
// waited for until `deadline` (GetTickCount64; none when it is 0).
ChannelStatus transfer(HANDLE pipe, HANDLE event, bool writing, void* data, DWORD size,
                       ULONGLONG deadline, DWORD* moved) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  BOOL done = writing ? WriteFile(pipe, data, size, nullptr, &overlapped)
                      : ReadFile(pipe, data, size, nullptr, &overlapped);
  if (!done && GetLastError() != ERROR_IO_PENDING) return statusOf(GetLastError());
  if (WaitForSingleObject(event, waitUntil(deadline)) != WAIT_OBJECT_0) {
    CancelIoEx(pipe, &overlapped);
    GetOverlappedResult(pipe, &overlapped, moved, TRUE);
    return ChannelStatus::timedOut;
  }
  if (!GetOverlappedResult(pipe, &overlapped, moved, FALSE)) return statusOf(GetLastError());
  return ChannelStatus::ok;
}

}  // namespace

std::string hostProgramPath(Machine machine) {
  const wchar_t* name = programName(machine);
  return name != nullptr ? win32::narrow(ownFolder() + name) : std::string();
}

HostProcess* startHost(Machine machine, int timeoutMs) {
  const wchar_t* name = programName(machine);
  if (name == nullptr) return nullptr;
  std::wstring folder = ownFolder();
  if (folder.empty()) return nullptr;
  return startProgram(folder + name, timeoutMs);
}

HostProcess* startHostProgram(const char* path, int timeoutMs) {
  if (path == nullptr) return nullptr;
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (size <= 0) return nullptr;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], size);
  wide.resize(static_cast<std::size_t>(size - 1));
  return startProgram(wide, timeoutMs);
}

ChannelStatus sendToHost(HostProcess* host, const void* data, std::size_t size, int timeoutMs) {
  if (host == nullptr || host->toHost == nullptr) return ChannelStatus::failed;
  ULONGLONG deadline = deadlineOf(timeoutMs);
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    ChannelStatus status = transfer(host->toHost, host->sent, true, const_cast<char*>(next), chunk,
                                    deadline, &written);
    if (status != ChannelStatus::ok) return status;
    if (written == 0) return ChannelStatus::failed;
    next += written;
    size -= written;
  }
  return ChannelStatus::ok;
}

ChannelStatus receiveFromHost(HostProcess* host, void* data, std::size_t size, int timeoutMs) {
  if (host == nullptr || host->fromHost == nullptr) return ChannelStatus::failed;
  ULONGLONG deadline = deadlineOf(timeoutMs);
  char* next = static_cast<char*>(data);
  while (size > 0) {
    spinForBytes(host->fromHost, kReplySpinUs);
    DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    ChannelStatus status =
        transfer(host->fromHost, host->received, false, next, chunk, deadline, &got);
    if (status != ChannelStatus::ok) return status;
    if (got == 0) return ChannelStatus::closed;
    next += got;
    size -= got;
  }
  return ChannelStatus::ok;
}

std::uint8_t* sharedWithHost(HostProcess* host, std::size_t* size) {
  *size = host != nullptr && host->shared != nullptr ? kSharedBytes : 0;
  return *size != 0 ? host->shared : nullptr;
}

void releaseShared(HostProcess* host, std::size_t from, std::size_t to) {
  if (host == nullptr || host->shared == nullptr) return;
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  std::size_t page = system.dwPageSize;
  from = (from + page - 1) / page * page;
  to = std::min(to, kSharedBytes) / page * page;
  // The pages leave the working set and are never written to the paging
  // file: their memory is the system's again.
  if (from < to) VirtualAlloc(host->shared + from, to - from, MEM_RESET, PAGE_READWRITE);
}

std::string endHost(HostProcess* host, int waitMs) {
  if (host == nullptr) return "";
  // A host that is not given time is ended before its channel closes, so
  // that it is not seen to end of itself when it notices the close.
  bool ended = WaitForSingleObject(host->process, 0) == WAIT_OBJECT_0;
  if (waitMs <= 0 && !ended) TerminateProcess(host->process, 1);
  closeHandle(&host->toHost);
  closeHandle(&host->fromHost);
  std::string how;
  if (ended || (waitMs > 0 &&
                WaitForSingleObject(host->process, static_cast<DWORD>(waitMs)) == WAIT_OBJECT_0)) {
    DWORD code = 0;
    GetExitCodeProcess(host->process, &code);
    char text[48];
    if (code >= 0xC0000000u) {
      std::snprintf(text, sizeof text, "exception 0x%08lx", static_cast<unsigned long>(code));
    } else {
      std::snprintf(text, sizeof text, "exit code %lu", static_cast<unsigned long>(code));
    }
    how = text;
  } else {
    TerminateProcess(host->process, 1);
    WaitForSingleObject(host->process, INFINITE);
    how = "ended by the bridge";
  }
  closeHost(host);
  return how;
}

}  // namespace platform
