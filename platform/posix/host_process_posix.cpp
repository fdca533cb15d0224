// SPDX-License-Identifier: Apache-2.0
// The bridge's end of a provider host: starting the host with its channel
// and shared memory, the calls' bytes both ways, and ending it.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/host_process.h"
#include "platform/posix/channel_posix.h"

extern char** environ;

namespace platform {

using namespace posix_channel;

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

}  // namespace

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

void releaseShared(HostProcess* host, std::size_t from, std::size_t to) {
  if (host == nullptr || host->shared == nullptr) return;
  auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  from = (from + page - 1) / page * page;
  to = std::min(to, kSharedBytes) / page * page;
  // The memory file's pages themselves go, not only this mapping of them.
  if (from < to) madvise(host->shared + from, to - from, MADV_REMOVE);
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

}  // namespace platform
