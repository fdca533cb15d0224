// SPDX-License-Identifier: Apache-2.0
// Programs on POSIX: posix_spawnp and poll over two pipes.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Hands both pipes to `output` as they fill; false when it asked to stop.
bool drain(int outFd, int errFd, ProgramOutput& output) {
  char buffer[65536];
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return true;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors, so -1 masks a stream that has ended. A hang-up sets
      // revents as well, and read then gives what is left before it returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        auto size = static_cast<std::size_t>(got);
        if (!(i == 0 ? output.output(buffer, size) : output.errors(buffer, size))) return false;
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const Environment& changes,
                         ProgramOutput& output) {
  ProgramResult result;
  int outPipe[2];
  int errPipe[2];
  // Close-on-exec keeps the pipes out of other programs started meanwhile, whose copy of a write
  // end would hold the stream open; dup2 below gives the child 1 and 2 without the flag.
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
  // argp and envp point into these strings, so neither vector may change before the spawn.
  for (std::string& arg : argv) argp.push_back(&arg[0]);
  argp.push_back(nullptr);
  std::vector<std::string> env = childEnvironment(changes);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  pid_t pid = 0;
  int spawned =
      posix_spawnp(&pid, program.c_str(), &spawn.actions, nullptr, argp.data(), envp.data());
  outWrite.reset();
  errWrite.reset();
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (spawned != 0) {
    result.error = program + ": " + std::strerror(spawned);
    return result;
  }
  result.started = true;
  if (!drain(outRead.fd, errRead.fd, output)) {
    // Closing our ends ends whatever the program started that still writes.
    ::kill(pid, SIGKILL);
    result.ended = true;
  }
  outRead.reset();
  errRead.reset();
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
    // The shells' convention: a child ended by SIGKILL, 9, gives 137.
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace platform
