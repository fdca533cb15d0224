// SPDX-License-Identifier: Apache-2.0
// The host's end of its channel: the pipes and memory it was handed, its
// sends and reads, and the watch that ends it with the bridge.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/host_process.h"
#include "platform/win32/channel_win32.h"

namespace platform {

using win32::spinForBytes;
using win32::statusOf;

class HostChannel {
 public:
  HANDLE in = nullptr;
  HANDLE out = nullptr;
  std::uint8_t* shared = nullptr;
};

namespace {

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

LONG WINAPI endWithTheFault(EXCEPTION_POINTERS* fault) {
  TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void prepareHostProcess() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(endWithTheFault);
}

HostChannel* inheritedChannel(int argc, char** argv) {
  if ((argc != 3 && argc != 5) || std::string(argv[1]) != "--channel") return nullptr;
  if (argc == 5 && std::string(argv[3]) != "--shared") return nullptr;
  // Opened without inheritance: programs the provider starts do not get
  // the channel.
  std::string name = argv[2];
  HANDLE in =
      CreateFileA((name + "-in").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE out =
      CreateFileA((name + "-out").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    CloseHandle(in);
    return nullptr;
  }
  auto* channel = new (std::nothrow) HostChannel;
  if (channel == nullptr) return nullptr;
  channel->in = in;
  channel->out = out;
  if (argc == 5) {
    // Inherited, and so inheritable here: closed once mapped, so that no
    // program the provider starts gets it.  A view of kSharedBytes is refused
    // by a smaller section.
    char* end = nullptr;
    unsigned long long value = std::strtoull(argv[4], &end, 10);
    auto* section = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
    if (*end == '\0' && value != 0) {
      channel->shared =
          static_cast<std::uint8_t*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, kSharedBytes));
      CloseHandle(section);
    }
  }
  return channel;
}

bool sendToBridge(HostChannel* channel, const void* data, std::size_t size) {
  return channel != nullptr && writeAll(channel->out, data, size);
}

std::uint8_t* sharedFromBridge(HostChannel* channel, std::size_t* size) {
  *size = channel != nullptr && channel->shared != nullptr ? kSharedBytes : 0;
  return *size != 0 ? channel->shared : nullptr;
}

namespace {

struct Watch {
  HANDLE in;
  bool (*busy)();
  HANDLE running;  // set once the thread runs its own code
};

DWORD WINAPI watchChannel(void* argument) {
  const Watch watch = *static_cast<Watch*>(argument);
  SetEvent(watch.running);
  // The host's ends are not opened for overlapped use: look now and then
  // whether the bridge's end is still there.
  ULONGLONG closedAt = 0;
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(watch.in, nullptr, 0, nullptr, &available, nullptr) &&
        statusOf(GetLastError()) == ChannelStatus::closed) {
      if (watch.busy()) TerminateProcess(GetCurrentProcess(), 0);
      // Not busy: the reader shuts down, unless a call that came before the
      // end is still being started.
      if (closedAt == 0) closedAt = GetTickCount64();
      if (GetTickCount64() - closedAt > static_cast<ULONGLONG>(kUnloadMs)) {
        TerminateProcess(GetCurrentProcess(), 0);
      }
    }
    Sleep(50);
  }
}

}  // namespace

void endWithTheBridge(HostChannel* channel, bool (*busy)()) {
  if (channel == nullptr) return;
  // A new thread first takes the loader lock to attach to the loaded
  // libraries, and a library being loaded holds that lock while its own code
  // runs: a watch that has not started by then waits for the load it should
  // watch.  So the host goes on only once the thread runs.
  Watch watch{channel->in, busy, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (watch.running == nullptr) return;
  HANDLE thread = CreateThread(nullptr, 0, watchChannel, &watch, 0, nullptr);
  if (thread != nullptr) {
    HANDLE waits[] = {watch.running, thread};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    CloseHandle(thread);
  }
  CloseHandle(watch.running);
}

bool receiveFromBridge(HostChannel* channel, void* data, std::size_t size, int spinUs) {
  if (channel == nullptr) return false;
  char* next = static_cast<char*>(data);
  while (size > 0) {
    spinForBytes(channel->in, spinUs);
    DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(channel->in, next, chunk, &got, nullptr) || got == 0) return false;
    next += got;
    size -= got;
  }
  return true;
}

}  // namespace platform
