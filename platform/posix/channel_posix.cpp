// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/channel_posix.h"

#include <errno.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace posix_channel {

// Serves both ends of a host's channel over its socket. Deadlines come from the monotonic clock,
// so setting the wall clock cannot stretch or cut a wait.
long long nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void spinForBytes(int socket, int spinUs) {
  static const bool alone = sysconf(_SC_NPROCESSORS_ONLN) < 2;
  if (alone) return;
  long long until = 0;
  for (;;) {
    pollfd wanted{socket, POLLIN, 0};
    if (poll(&wanted, 1, 0) != 0) return;  // bytes, the end, or an error
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    // The first empty poll sets the deadline, so bytes already waiting cost no clock read; a
    // spinUs of 30 ends the search 30,000 ns after that poll.
    if (until == 0) {
      until = ns + spinUs * 1000LL;
    } else if (ns >= until) {
      return;
    }
  }
}

bool sendAll(int socket, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    // No SIGPIPE for the process when the other end has gone.
    ssize_t sent = send(socket, next, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    // A send may take only part: with 60 of 100 bytes gone, the next round starts at byte 60 with
    // 40 left.
    next += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

std::uint8_t* mapShared(int file, std::size_t size) {
  void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  return at == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(at);
}

}  // namespace posix_channel
}  // namespace platform
