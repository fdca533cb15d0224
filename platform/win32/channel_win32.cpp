// SPDX-License-Identifier: Apache-2.0
#include "platform/win32/channel_win32.h"

namespace platform {
namespace win32 {

ChannelStatus statusOf(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED
             ? ChannelStatus::closed
             : ChannelStatus::failed;
}

void spinForBytes(HANDLE pipe, int spinUs) {
  static const bool alone = [] {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system.dwNumberOfProcessors < 2;
  }();
  if (alone) return;
  LARGE_INTEGER frequency{};
  LARGE_INTEGER start{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const LONGLONG ticks = frequency.QuadPart * spinUs / 1000000;
  for (;;) {
    DWORD available = 0;
    // Bytes, the end, or an error: the read that follows tells which.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0) return;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    if (now.QuadPart - start.QuadPart >= ticks) return;
  }
}

}  // namespace win32
}  // namespace platform
