// SPDX-License-Identifier: Apache-2.0
// The host's end of its channel: the descriptors it inherited, its sends
// and reads, and the watch that ends it with the bridge.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "platform/host_process.h"
#include "platform/posix/channel_posix.h"

namespace platform {

using namespace posix_channel;

class HostChannel {
 public:
  int socket = -1;
  std::uint8_t* shared = nullptr;
  std::size_t sharedSize = 0;
};

void prepareHostProcess() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

HostChannel* inheritedChannel(int argc, char** argv) {
  if ((argc != 3 && argc != 5) || std::string(argv[1]) != "--channel") return nullptr;
  if (argc == 5 && std::string(argv[3]) != "--shared") return nullptr;
  int socket = std::atoi(argv[2]);
  if (socket < 0 || fcntl(socket, F_GETFD) < 0) return nullptr;
  fcntl(socket, F_SETFD, FD_CLOEXEC);
  auto* channel = new (std::nothrow) HostChannel;
  if (channel == nullptr) return nullptr;
  channel->socket = socket;
  if (argc == 5) {
    // Mapped whole, at the size the bridge made it; the descriptor is not
    // needed once it is mapped.
    int file = std::atoi(argv[4]);
    struct stat about {};
    if (file > socket && fstat(file, &about) == 0 && about.st_size > 0 &&
        static_cast<std::uint64_t>(about.st_size) <= kSharedBytes) {
      channel->sharedSize = static_cast<std::size_t>(about.st_size);
      channel->shared = mapShared(file, channel->sharedSize);
      if (channel->shared == nullptr) channel->sharedSize = 0;
    }
  }
  // Nothing else the bridge's process had open stays open here.
  close_range(static_cast<unsigned>(socket) + 1, ~0U, 0);
  return channel;
}

bool sendToBridge(HostChannel* channel, const void* data, std::size_t size) {
  return channel != nullptr && sendAll(channel->socket, data, size);
}

std::uint8_t* sharedFromBridge(HostChannel* channel, std::size_t* size) {
  *size = channel != nullptr ? channel->sharedSize : 0;
  return *size != 0 ? channel->shared : nullptr;
}

namespace {

struct Watch {
  int socket;
  bool (*busy)();
};

void* watchChannel(void* argument) {
  const Watch watch = *static_cast<Watch*>(argument);
  delete static_cast<Watch*>(argument);
  long long closedAt = -1;
  for (;;) {
    // No events asked for: poll reports only the end of the other side.
    pollfd wanted{watch.socket, 0, 0};
    int ready = poll(&wanted, 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return nullptr;
    if (watch.busy()) _exit(0);
    // Not busy: the reader shuts down, unless a call that came before the
    // end is still being started; look again.
    if (closedAt < 0) closedAt = nowMs();
    if (nowMs() - closedAt > kUnloadMs) _exit(0);
    timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

void endWithTheBridge(HostChannel* channel, bool (*busy)()) {
  if (channel == nullptr) return;
  auto* watch = new (std::nothrow) Watch{channel->socket, busy};
  if (watch == nullptr) return;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, watchChannel, watch) != 0) delete watch;
  pthread_attr_destroy(&attributes);
}

bool receiveFromBridge(HostChannel* channel, void* data, std::size_t size, int spinUs) {
  if (channel == nullptr) return false;
  char* next = static_cast<char*>(data);
  while (size > 0) {
    spinForBytes(channel->socket, spinUs);
    ssize_t got = recv(channel->socket, next, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    next += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace platform
