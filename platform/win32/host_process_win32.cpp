#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/host_process.h"
#include "platform/win32/spawn_win32.h"

namespace platform {

class HostProcess {
 public:
  HANDLE process = nullptr;
  HANDLE toHost = nullptr;
  HANDLE fromHost = nullptr;
};

class HostChannel {
 public:
  HANDLE in = nullptr;
  HANDLE out = nullptr;
};

namespace {

// IMAGE_FILE_HEADER.Machine values.
constexpr WORD kMachineI386 = 0x014c;
constexpr WORD kMachineAmd64 = 0x8664;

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

std::string utf8Of(const std::wstring& text) {
  if (text.empty()) return "";
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr,
                                 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
  }
  return out;
}

bool readExactly(HANDLE file, void* data, DWORD size) {
  DWORD got = 0;
  return ReadFile(file, data, size, &got, nullptr) && got == size;
}

bool writeAll(HANDLE pipe, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(pipe, next, chunk, &written, nullptr) || written == 0) return false;
    next += written;
    size -= written;
  }
  return true;
}

void closeHandle(HANDLE* handle) {
  if (*handle != nullptr) CloseHandle(*handle);
  *handle = nullptr;
}

HostProcess* startProgram(const std::wstring& path) {
  if (path.empty()) return nullptr;
  // The child's ends are made inheritable only while it starts (under the
  // lock of every start), so no host started on another thread inherits
  // them, and the end of a host never goes unseen while another one lives.
  HANDLE childIn = nullptr;
  HANDLE toHost = nullptr;
  HANDLE fromHost = nullptr;
  HANDLE childOut = nullptr;
  if (!CreatePipe(&childIn, &toHost, nullptr, 0)) return nullptr;
  if (!CreatePipe(&fromHost, &childOut, nullptr, 0)) {
    CloseHandle(childIn);
    CloseHandle(toHost);
    return nullptr;
  }
  std::wstring command = L"\"" + path + L"\" --channel " +
                         std::to_wstring(reinterpret_cast<std::uintptr_t>(childIn)) + L" " +
                         std::to_wstring(reinterpret_cast<std::uintptr_t>(childOut));
  win32::Spawn spawn;
  spawn.application = path.c_str();
  spawn.commandLine = command;
  spawn.inherited = {childIn, childOut};
  PROCESS_INFORMATION started{};
  bool ok = win32::startProcess(spawn, &started);
  CloseHandle(childIn);
  CloseHandle(childOut);
  if (!ok) {
    CloseHandle(toHost);
    CloseHandle(fromHost);
    return nullptr;
  }
  CloseHandle(started.hThread);
  auto* host = new (std::nothrow) HostProcess;
  if (host == nullptr) {
    TerminateProcess(started.hProcess, 1);
    CloseHandle(started.hProcess);
    CloseHandle(toHost);
    CloseHandle(fromHost);
    return nullptr;
  }
  host->process = started.hProcess;
  host->toHost = toHost;
  host->fromHost = fromHost;
  return host;
}

LONG WINAPI endWithTheFault(EXCEPTION_POINTERS* fault) {
  TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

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

std::string hostProgramPath(Machine machine) {
  const wchar_t* name = programName(machine);
  return name != nullptr ? utf8Of(ownFolder() + name) : std::string();
}

HostProcess* startHost(Machine machine) {
  const wchar_t* name = programName(machine);
  if (name == nullptr) return nullptr;
  std::wstring folder = ownFolder();
  if (folder.empty()) return nullptr;
  return startProgram(folder + name);
}

HostProcess* startHostProgram(const char* path) {
  if (path == nullptr) return nullptr;
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (size <= 0) return nullptr;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], size);
  wide.resize(static_cast<std::size_t>(size - 1));
  return startProgram(wide);
}

bool sendToHost(HostProcess* host, const void* data, std::size_t size) {
  return host != nullptr && host->toHost != nullptr && writeAll(host->toHost, data, size);
}

ReceiveStatus receiveFromHost(HostProcess* host, void* data, std::size_t size, int timeoutMs) {
  if (host == nullptr || host->fromHost == nullptr) return ReceiveStatus::failed;
  char* next = static_cast<char*>(data);
  ULONGLONG deadline = timeoutMs >= 0 ? GetTickCount64() + static_cast<ULONGLONG>(timeoutMs) : 0;
  while (size > 0) {
    DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    if (timeoutMs >= 0) {
      // Anonymous pipes have no timed read: wait until bytes are there.
      DWORD available = 0;
      if (!PeekNamedPipe(host->fromHost, nullptr, 0, nullptr, &available, nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? ReceiveStatus::closed : ReceiveStatus::failed;
      }
      if (available == 0) {
        if (GetTickCount64() >= deadline) return ReceiveStatus::timedOut;
        Sleep(1);
        continue;
      }
      if (available < chunk) chunk = available;
    }
    DWORD got = 0;
    if (!ReadFile(host->fromHost, next, chunk, &got, nullptr)) {
      return GetLastError() == ERROR_BROKEN_PIPE ? ReceiveStatus::closed : ReceiveStatus::failed;
    }
    if (got == 0) return ReceiveStatus::closed;
    next += got;
    size -= got;
  }
  return ReceiveStatus::ok;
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
  CloseHandle(host->process);
  delete host;
  return how;
}

void prepareHostProcess() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(endWithTheFault);
}

HostChannel* inheritedChannel(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "--channel") return nullptr;
  auto in =
      reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10)));
  auto out =
      reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(argv[3], nullptr, 10)));
  DWORD flags = 0;
  if (!GetHandleInformation(in, &flags) || !GetHandleInformation(out, &flags)) return nullptr;
  // Programs the provider starts do not get the channel.
  SetHandleInformation(in, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
  auto* channel = new (std::nothrow) HostChannel;
  if (channel == nullptr) return nullptr;
  channel->in = in;
  channel->out = out;
  return channel;
}

bool sendToBridge(HostChannel* channel, const void* data, std::size_t size) {
  return channel != nullptr && writeAll(channel->out, data, size);
}

namespace {

struct Watch {
  HANDLE in;
  const std::atomic<bool>* busy;
};

DWORD WINAPI watchChannel(void* argument) {
  const Watch watch = *static_cast<Watch*>(argument);
  delete static_cast<Watch*>(argument);
  // Anonymous pipes cannot be waited on: look now and then whether the
  // bridge's end is still there.
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(watch.in, nullptr, 0, nullptr, &available, nullptr) &&
        GetLastError() == ERROR_BROKEN_PIPE && watch.busy->load()) {
      TerminateProcess(GetCurrentProcess(), 0);
    }
    Sleep(50);
  }
}

}  // namespace

void endWithTheBridge(HostChannel* channel, const std::atomic<bool>* busy) {
  if (channel == nullptr) return;
  auto* watch = new (std::nothrow) Watch{channel->in, busy};
  if (watch == nullptr) return;
  HANDLE thread = CreateThread(nullptr, 0, watchChannel, watch, 0, nullptr);
  if (thread == nullptr) {
    delete watch;
    return;
  }
  CloseHandle(thread);
}

bool receiveFromBridge(HostChannel* channel, void* data, std::size_t size) {
  if (channel == nullptr) return false;
  char* next = static_cast<char*>(data);
  while (size > 0) {
    DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(channel->in, next, chunk, &got, nullptr) || got == 0) return false;
    next += got;
    size -= got;
  }
  return true;
}

}  // namespace platform
