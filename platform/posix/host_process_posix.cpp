// SPDX-License-Identifier: Apache-2.0
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include "platform/host_process.h"

extern char** environ;

namespace platform {

// The host finds its channel at this descriptor.
constexpr int kChannelDescriptor = 3;
// Socket buffers for a large call (10,000 names are about 600 KB) to cross
// in one send rather than in many small turns between the two processes;
// the system caps it at its own maximum.
constexpr int kChannelBufferBytes = 4 << 20;
// The host finds the memory it shares with the bridge at this descriptor.
constexpr int kSharedDescriptor = 4;

class HostProcess {
 public:
  pid_t pid = -1;
  int socket = -1;
  std::uint8_t* shared = nullptr;  // kSharedBytes, or null
};

class HostChannel {
 public:
  int socket = -1;
  std::uint8_t* shared = nullptr;
  std::size_t sharedSize = 0;
};

namespace {

std::string ownFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr) {
    return "";
  }
  std::string path = info.dli_fname;
  // In a program (revdoctor) this code is in the main executable, whose name
  // is what it was started as: a bare name from the PATH, or a symbolic
  // link in bin/.  Its folder is that of the file itself.
  char program[4096];
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length > 0) {
    program[length] = '\0';
    char* real = realpath(path.c_str(), nullptr);
    if (path.find('/') == std::string::npos || (real != nullptr && strcmp(real, program) == 0)) {
      path = program;
    }
    free(real);
  }
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

long long nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Looks for bytes for spinUs microseconds (kReplySpinUs, kCallSpinUs).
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
    next += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

std::string describe(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int number = WTERMSIG(status);
    const char* name = strsignal(number);
    return "signal " + std::to_string(number) +
           (name != nullptr ? std::string(" (") + name + ")" : "");
  }
  return "status " + std::to_string(status);
}

// Memory for sharedWithHost: a memory file of kSharedBytes (its pages are
// taken only as they are written) that can neither shrink nor grow, so a
// host cannot cut it under the bridge's writes.  -1 where it cannot be made.
int makeSharedFile() {
  int file = memfd_create("revhost-frames", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (file < 0) return -1;
  if (ftruncate(file, static_cast<off_t>(kSharedBytes)) != 0 ||
      fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    close(file);
    return -1;
  }
  return file;
}

std::uint8_t* mapShared(int file, std::size_t size) {
  void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  return at == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(at);
}

}  // namespace

Machine ownMachine() { return sizeof(void*) == 8 ? Machine::x64 : Machine::x86; }

Machine libraryMachine(const char*) { return Machine::unknown; }

std::string hostProgramPath(Machine) { return ownFolder() + "revhost"; }

HostProcess* startHost(Machine machine, int timeoutMs) {
  return startHostProgram(hostProgramPath(machine).c_str(), timeoutMs);
}

// A socketpair is connected from the start: there is nothing to wait for.
HostProcess* startHostProgram(const char* path, int) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
  for (int end : ends) {
    for (int option : {SO_SNDBUF, SO_RCVBUF}) {
      setsockopt(end, SOL_SOCKET, option, &kChannelBufferBytes, sizeof kChannelBufferBytes);
    }
  }
  // The child's end is moved above the descriptor it is given at, so that
  // dup2 always makes a fresh, inheritable copy there.
  int childEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, kChannelDescriptor + 1);
  close(ends[1]);
  if (childEnd < 0) {
    close(ends[0]);
    return nullptr;
  }
  // The shared memory, when there is some, goes the same way; without it
  // every frame crosses the channel.
  int sharedFile = makeSharedFile();
  std::uint8_t* shared = nullptr;
  if (sharedFile >= 0) {
    int moved = fcntl(sharedFile, F_DUPFD_CLOEXEC, kSharedDescriptor + 1);
    close(sharedFile);
    sharedFile = moved;
    shared = sharedFile >= 0 ? mapShared(sharedFile, kSharedBytes) : nullptr;
    if (shared == nullptr && sharedFile >= 0) {
      close(sharedFile);
      sharedFile = -1;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childEnd, kChannelDescriptor);
  if (sharedFile >= 0) posix_spawn_file_actions_adddup2(&actions, sharedFile, kSharedDescriptor);
  posix_spawnattr_init(&attributes);
  // The host starts with no signal blocked and every signal at its default,
  // whatever the calling thread of the JVM had.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string program = path;
  std::string descriptor = std::to_string(kChannelDescriptor);
  std::string sharedDescriptor = std::to_string(kSharedDescriptor);
  char* arguments[] = {
      &program[0],          const_cast<char*>("--channel"),
      &descriptor[0],       sharedFile >= 0 ? const_cast<char*>("--shared") : nullptr,
      &sharedDescriptor[0], nullptr};
  pid_t pid = -1;
  int error = posix_spawn(&pid, path, &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(childEnd);
  // The mapping keeps the memory; the host has its own descriptor of it.
  if (sharedFile >= 0) close(sharedFile);
  auto* host = error == 0 ? new (std::nothrow) HostProcess : nullptr;
  if (host == nullptr) {
    close(ends[0]);
    if (shared != nullptr) munmap(shared, kSharedBytes);
    if (error == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return nullptr;
  }
  host->pid = pid;
  host->socket = ends[0];
  host->shared = shared;
  return host;
}

ChannelStatus sendToHost(HostProcess* host, const void* data, std::size_t size, int timeoutMs) {
  if (host == nullptr || host->socket < 0) return ChannelStatus::failed;
  // A host that has stopped reading fills the socket's buffer: wait for room
  // only as long as the call may still take.
  const char* next = static_cast<const char*>(data);
  long long deadline = timeoutMs >= 0 ? nowMs() + timeoutMs : 0;
  while (size > 0) {
    // No SIGPIPE for the process when the other end has gone.
    ssize_t sent = send(host->socket, next, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      long long left = -1;
      if (timeoutMs >= 0) {
        left = deadline - nowMs();
        if (left <= 0) return ChannelStatus::timedOut;
      }
      pollfd wanted{host->socket, POLLOUT, 0};
      if (poll(&wanted, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
        return ChannelStatus::failed;
      }
      continue;
    }
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) return ChannelStatus::closed;
    if (sent <= 0) return ChannelStatus::failed;
    next += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return ChannelStatus::ok;
}

ChannelStatus receiveFromHost(HostProcess* host, void* data, std::size_t size, int timeoutMs) {
  if (host == nullptr || host->socket < 0) return ChannelStatus::failed;
  char* next = static_cast<char*>(data);
  long long deadline = timeoutMs >= 0 ? nowMs() + timeoutMs : 0;
  while (size > 0) {
    spinForBytes(host->socket, kReplySpinUs);
    if (timeoutMs >= 0) {
      long long left = deadline - nowMs();
      if (left < 0) left = 0;
      pollfd wanted{host->socket, POLLIN, 0};
      int ready = poll(&wanted, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return ChannelStatus::failed;
      if (ready == 0) return ChannelStatus::timedOut;
    }
    ssize_t got = recv(host->socket, next, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return ChannelStatus::closed;
    if (got < 0) return ChannelStatus::failed;
    next += got;
    size -= static_cast<std::size_t>(got);
  }
  return ChannelStatus::ok;
}

std::uint8_t* sharedWithHost(HostProcess* host, std::size_t* size) {
  *size = host != nullptr && host->shared != nullptr ? kSharedBytes : 0;
  return *size != 0 ? host->shared : nullptr;
}

std::string endHost(HostProcess* host, int waitMs) {
  if (host == nullptr) return "";
  std::string how;
  int status = 0;
  pid_t done = 0;
  // A host that is not given time is ended before its channel closes, so
  // that it is not seen to end of itself when it notices the close.
  if (waitMs <= 0) {
    done = waitpid(host->pid, &status, WNOHANG);
    if (done == 0) kill(host->pid, SIGKILL);
  }
  if (host->socket >= 0) close(host->socket);
  long long deadline = nowMs() + waitMs;
  while (done == 0 && waitMs > 0) {
    done = waitpid(host->pid, &status, WNOHANG);
    if (done != 0 || nowMs() >= deadline) break;
    timespec pause{0, 2 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  if (done == host->pid) {
    how = describe(status);
  } else if (done == 0) {
    kill(host->pid, SIGKILL);
    while (waitpid(host->pid, &status, 0) < 0 && errno == EINTR) {
    }
    how = "ended by the bridge";
  } else {
    how = "not collected";
  }
  if (host->shared != nullptr) munmap(host->shared, kSharedBytes);
  delete host;
  return how;
}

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
  closeDescriptorsFrom(socket + 1);
  return channel;
}

// close_range is called by its number: glibc declares it only from 2.34.
// Closing while /proc/self/fd is read may skip entries: a batch is read,
// then closed, until a reading finds no more.
void closeDescriptorsFrom(int first, CloseWay way) {
#ifdef __NR_close_range
  if (way == CloseWay::systemCall &&
      syscall(__NR_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) {
    return;
  }
#endif
  if (way != CloseWay::eachNumber) {
    if (DIR* folder = opendir("/proc/self/fd")) {
      int own = dirfd(folder);
      int open[256];
      bool more = true;
      for (int round = 0; more && round < 64; ++round) {
        int count = 0;
        more = false;
        rewinddir(folder);
        while (dirent* entry = readdir(folder)) {
          if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
          int descriptor = std::atoi(entry->d_name);
          if (descriptor < first || descriptor == own) continue;
          if (count == 256) {
            more = true;
            break;
          }
          open[count++] = descriptor;
        }
        for (int i = 0; i < count; ++i) close(open[i]);
      }
      closedir(folder);
      return;
    }
  }
  rlimit limit{};
  int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                     limit.rlim_cur < 65536
                 ? static_cast<int>(limit.rlim_cur)
                 : 65536;
  for (int descriptor = first; descriptor < last; ++descriptor) close(descriptor);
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
