// SPDX-License-Identifier: Apache-2.0
// Programs on POSIX: posix_spawnp and poll over two pipes.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

std::vector<std::string> childEnvironment(const Environment& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string text = *entry;
    bool replaced = false;
    for (const auto& change : changes) {
      if (text.compare(0, change.first.size() + 1, change.first + "=") == 0) replaced = true;
    }
    if (!replaced) entries.push_back(text);
  }
  for (const auto& change : changes) {
    if (!change.second.empty()) entries.push_back(change.first + "=" + change.second);
  }
  return entries;
}

enum class Drained { all, stopped, timedOut };

using Clock = std::chrono::steady_clock;

// When a call must be over; none without a deadline.
struct Deadline {
  bool set = false;
  Clock::time_point end;
  // Milliseconds left (at least 0), or -1 without a deadline.
  int left() const {
    if (!set) return -1;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return ms <= 0 ? 0 : static_cast<int>(ms) + 1;
  }
  bool passed() const { return set && Clock::now() >= end; }
};

// Hands both pipes to `output` as they fill, until both are closed, the
// reader asks to stop, or the deadline (when there is one) has passed.
Drained drain(int outFd, int errFd, ProgramOutput& output, const Deadline& deadline) {
  char buffer[65536];
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (deadline.passed()) return Drained::timedOut;
    int ready = ::poll(fds, 2, deadline.left());
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Drained::all;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        auto size = static_cast<std::size_t>(got);
        if (!(i == 0 ? output.output(buffer, size) : output.errors(buffer, size))) {
          return Drained::stopped;
        }
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return Drained::all;
}

// Waits for the program; past the deadline its group is ended first.
pid_t reap(pid_t pid, int* status, const Deadline& deadline, bool* timedOut) {
  if (deadline.set && !*timedOut) {
    // Its outputs are closed; what remains is its exit, polled until the end.
    while (true) {
      pid_t waited = ::waitpid(pid, status, WNOHANG);
      if (waited != 0 && !(waited < 0 && errno == EINTR)) return waited;
      if (deadline.passed()) break;
      ::usleep(1000);
    }
    *timedOut = true;
    ::kill(-pid, SIGKILL);
  }
  pid_t waited;
  while ((waited = ::waitpid(pid, status, 0)) < 0 && errno == EINTR) {
  }
  return waited;
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const Environment& changes,
                         ProgramOutput& output, int deadlineMs) {
  ProgramResult result;
  Deadline deadline;
  if (deadlineMs >= 0) {
    deadline.set = true;
    deadline.end = Clock::now() + std::chrono::milliseconds(deadlineMs);
  }
  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  Fd outRead{outPipe[0]}, outWrite{outPipe[1]};
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  Fd errRead{errPipe[0]}, errWrite{errPipe[1]};

  SpawnActions spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, outWrite.fd, 1);
  posix_spawn_file_actions_adddup2(&spawn.actions, errWrite.fd, 2);
  posix_spawn_file_actions_addchdir_np(&spawn.actions, folder.c_str());
  // With a deadline the program leads a process group of its own, so that
  // ending it ends what it started (git's ssh, its remote helpers) too.
  bool group = deadline.set;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (std::string& arg : argv) argp.push_back(&arg[0]);
  argp.push_back(nullptr);
  std::vector<std::string> env = childEnvironment(changes);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  pid_t pid = 0;
  int spawned =
      posix_spawnp(&pid, program.c_str(), &spawn.actions, &attributes, argp.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  outWrite.reset();
  errWrite.reset();
  if (spawned != 0) {
    result.error = program + ": " + std::strerror(spawned);
    return result;
  }
  result.started = true;
  Drained drained = drain(outRead.fd, errRead.fd, output, deadline);
  if (drained == Drained::stopped) {
    // Closing our ends ends whatever the program started that still writes.
    ::kill(group ? -pid : pid, SIGKILL);
    result.ended = true;
  } else if (drained == Drained::timedOut) {
    ::kill(-pid, SIGKILL);
    result.timedOut = true;
  }
  outRead.reset();
  errRead.reset();
  int status = 0;
  pid_t waited =
      reap(pid, &status, drained == Drained::stopped ? Deadline{} : deadline, &result.timedOut);
  if (waited != pid) {
    // A process that ignores SIGCHLD has the child reaped unseen.
    result.exitCode = -1;
    result.error = "the exit status is unknown (is SIGCHLD ignored?)";
  } else if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace platform
