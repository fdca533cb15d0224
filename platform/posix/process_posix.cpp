// SPDX-License-Identifier: Apache-2.0
// Programs on POSIX: posix_spawnp into a process group of its own, and poll
// over two pipes.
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

// Runs a program in a given folder with a changed environment and hands its output on while it
// runs. runProgram makes two pipes, starts the child with its input from /dev/null, and lets drain
// pass both streams to the caller until they end or the caller asks to stop. Only then does it
// wait for the child and turn its status into an exit code. The parent has to close its write ends
// before draining, or the end of the streams would never come.
extern char** environ;

namespace platform {
namespace {

struct Fd {
  // -1 means nothing to close, so the destructor can follow an early reset; a second close could
  // hit a number reused since.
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

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

using Clock = std::chrono::steady_clock;

// The time left before a deadline: -1 for none (poll's "for ever").
struct Deadline {
  bool set = false;
  Clock::time_point at;
  explicit Deadline(int milliseconds)
      : set(milliseconds > 0), at(Clock::now() + std::chrono::milliseconds(milliseconds)) {}
  int left() const {
    if (!set) return -1;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
  }
};

// A change with an empty value removes the variable, any other replaces or adds it. The '=' takes
// part in the comparison, so a change of PATH leaves PATHEXT alone.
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

enum class Drained { whole, stopped, timedOut };

// Hands both pipes to `output` as they fill, until both are closed, the
// reader asks to stop or the deadline passes.
Drained drain(int outFd, int errFd, ProgramOutput& output, const Deadline& deadline) {
  char buffer[65536];
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    int wait = deadline.left();
    if (wait == 0) return Drained::timedOut;
    int ready = ::poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Drained::whole;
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
  return Drained::whole;
}

// Whether the program has exited within `milliseconds` (-1: for ever); it
// stays a zombie, so its process group cannot be reused meanwhile.
bool exitedWithin(pid_t pid, int milliseconds) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  int pause = 1;
  for (;;) {
    siginfo_t info{};
    int flags = WEXITED | WNOWAIT | (milliseconds < 0 ? 0 : WNOHANG);
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, flags) == 0) {
      if (info.si_pid == pid) return true;
    } else if (errno != EINTR) {
      return true;  // reaped elsewhere (SIGCHLD ignored): nothing left to wait for
    }
    if (milliseconds < 0) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    ::usleep(static_cast<useconds_t>(pause < left ? pause : left) * 1000);
    if (pause < 20) pause *= 2;
  }
}

// Ends the program's process group as a program expects to be ended:
// SIGTERM, on which git removes its lock files, then SIGKILL for whatever
// still runs after the grace period.
void endGroup(pid_t pid, int graceMs) {
  ::kill(-pid, SIGTERM);
  exitedWithin(pid, graceMs);
  ::kill(-pid, SIGKILL);
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const Environment& changes,
                         ProgramOutput& output, const ProgramTimes& times) {
  ProgramResult result;
  Deadline deadline(times.deadlineMs);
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

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (std::string& arg : argv) argp.push_back(&arg[0]);
  argp.push_back(nullptr);
  std::vector<std::string> env = childEnvironment(changes);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  // A group of its own, so that what it starts is ended with it; the
  // signals it is ended by at their defaults, whatever this process does
  // with them.
  SpawnAttributes attributes;
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigemptyset(&none);
  posix_spawnattr_setpgroup(&attributes.attributes, 0);
  posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes.attributes, &none);
  posix_spawnattr_setflags(&attributes.attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, program.c_str(), &spawn.actions, &attributes.attributes,
                             argp.data(), envp.data());
  outWrite.reset();
  errWrite.reset();
  if (spawned != 0) {
    result.error = program + ": " + std::strerror(spawned);
    return result;
  }
  result.started = true;
  Drained drained = drain(outRead.fd, errRead.fd, output, deadline);
  // Closed first: a program that still writes meets a closed pipe.
  outRead.reset();
  errRead.reset();
  if (drained == Drained::whole && !exitedWithin(pid, deadline.left())) {
    drained = Drained::timedOut;
  }
  if (drained != Drained::whole) {
    endGroup(pid, times.graceMs);
    result.ended = drained == Drained::stopped;
    result.timedOut = drained == Drained::timedOut;
  }
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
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
