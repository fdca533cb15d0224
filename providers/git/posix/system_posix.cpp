// revgit's operating-system services on POSIX: posix_spawnp, poll over two
// pipes, and uselocale for the conversions.
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/utf16.h"
#include "providers/git/system.h"

// Runs a program in a child process, collects its output and result, and supplies the file, path
// and text helpers that go with it. runProcess makes two pipes, spawns the child with its own
// folder and environment, closes the parent's write ends, drains both pipes and only then waits
// for the child. LocalEncoding keeps one locale object, which its conversions install on the
// calling thread for the length of a call. Paths are handled as plain bytes, so relativePath needs
// both of its arguments in canonical form.
extern char** environ;

namespace revgit {
namespace {

// Owns one descriptor; -1 means none, so reset can run early and again from the destructor without
// closing a number twice.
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

// Builds the child's list from the parent's variables that no change names, followed by the
// changes with a value. A change to LANG with an empty value therefore drops LANG altogether.
std::vector<std::string> childEnvironment(const Environment& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string text = *entry;
    bool replaced = false;
    for (const auto& change : changes) {
      // The '=' is part of the comparison, so a change to PATH does not also hit PATHEXT=.
      if (text.compare(0, change.first.size() + 1, change.first + "=") == 0) replaced = true;
    }
    if (!replaced) entries.push_back(text);
  }
  for (const auto& change : changes) {
    if (!change.second.empty()) entries.push_back(change.first + "=" + change.second);
  }
  return entries;
}

// Reads both pipes as they fill, so that git never blocks on a full pipe.
void drain(int outFd, int errFd, std::string* out, std::string* err) {
  char buffer[65536];
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {out, err};
  int open = 2;
  while (open > 0) {
    int ready = ::poll(fds, 2, -1);
    // A signal only interrupts the wait, so it starts again; other failures end the reading with
    // what has arrived so far.
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // poll ignores a negative descriptor and reports no events for it, which is how a finished
      // pipe stays in the array.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // End of file or a real read error retires this pipe. The descriptor itself is still
        // closed by its owner in runProcess.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const Environment& changes) {
  ProcessResult result;
  int outPipe[2];
  int errPipe[2];
  // O_CLOEXEC keeps these ends out of programs that other threads start meanwhile. The copies made
  // by dup2 below do not carry the flag, so the child keeps its outputs 1 and 2.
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

  // The folder changes in the child only; the working directory of this process is shared by all
  // its threads and stays as it is.
  posix_spawn_file_actions_addchdir_np(&spawn.actions, folder.c_str());

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  // The pointers refer into the strings of argv, so argv must be complete before this loop and
  // unchanged until the spawn. The same holds for env and envp.
  for (std::string& arg : argv) argp.push_back(&arg[0]);
  argp.push_back(nullptr);
  std::vector<std::string> env = childEnvironment(changes);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(&entry[0]);
  envp.push_back(nullptr);

  pid_t pid = 0;
  int spawned =
      posix_spawnp(&pid, program.c_str(), &spawn.actions, nullptr, argp.data(), envp.data());
  // The parent's write ends must go before drain: while one is open, the pipe never reports end of
  // file and drain would wait forever.
  outWrite.reset();
  errWrite.reset();
  if (spawned != 0) {
    // posix_spawnp returns the error number itself, so errno is not consulted.
    result.error = program + ": " + std::strerror(spawned);
    return result;
  }
  drain(outRead.fd, errRead.fd, &result.out, &result.err);
  int status = 0;
  pid_t waited;
  // Waiting comes after draining, because a child blocked on a full pipe would never exit.
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  result.started = true;
  if (waited != pid) {
    // A host that ignores SIGCHLD has the child reaped unseen: its exit
    // status is unknown, so it counts as a failure.
    result.exitCode = -1;
    result.err += "the exit status of git is unknown (is SIGCHLD ignored?)\n";
  } else if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A child ended by signal 9 gives 137, which keeps it apart from ordinary small exit codes.
    result.exitCode = 128 + WTERMSIG(status);
  }
  return result;
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFile(const std::string& path) {
  struct stat info;
  // Whatever exists and is no directory counts, devices included. stat follows symbolic links, so
  // a dangling link is neither file nor directory.
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool makeWritable(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  if ((info.st_mode & S_IWUSR) != 0) return true;
  // The mask strips the file type and keeps the permission and set-id bits: 0444 becomes 0644.
  return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

// Resolves the whole path if it exists, else its parent by recursion, and puts the missing name
// back. With /link pointing to /data, the missing /link/new.txt gives /data/new.txt. Each step
// removes one component, so the recursion stops at the root at the latest.
std::string canonicalPath(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) absolute = std::string(cwd) + "/" + absolute;
  }
  char resolved[PATH_MAX];
  if (::realpath(absolute.c_str(), resolved) != nullptr) return resolved;
  // A file that does not exist: resolve its folder, keep its name.
  std::size_t slash = absolute.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return absolute;
  std::string name = absolute.substr(slash + 1);
  std::string parent = canonicalPath(absolute.substr(0, slash));
  return (parent == "/" ? "" : parent) + "/" + name;
}

bool relativePath(const std::string& top, const std::string& path, std::string* relative) {
  if (path == top) {
    relative->clear();
    return true;
  }
  // The added slash makes the match end at a folder boundary: /repo contains /repo/src/a.c, giving
  // src/a.c, but not /repo2/a.c. The root already ends in a slash and gets no second one.
  std::string prefix = top == "/" ? top : top + "/";
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  *relative = path.substr(prefix.size());
  return true;
}

std::string pathKey(const std::string& relative) { return relative; }

std::string nativePath(const std::string& path) { return path; }

std::FILE* openFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool moveFile(const std::string& from, const std::string& to) {
  // rename replaces an existing target in one step, but fails if the two paths are on different
  // file systems.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// A file that is already gone counts as removed; errno is looked at only after unlink has failed.
bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

std::string uniqueFileName(const std::string& folder, const std::string& stem, const void* token) {
  // With process 4242 and a token at address 16, the stem "msg" gives msg.4242.16 in the folder.
  return folder + "/" + stem + "." + std::to_string(::getpid()) + "." +
         std::to_string(reinterpret_cast<std::uintptr_t>(token));
}

struct LocalEncoding::State {
  locale_t locale = nullptr;
};

LocalEncoding::LocalEncoding() : state_(new State) {
  // The empty name selects the locale from the user's environment. Only character classification
  // is taken from it, and the "C" locale stands in if that setting cannot be loaded.
  state_->locale = ::newlocale(LC_CTYPE_MASK, "", nullptr);
  if (state_->locale == nullptr) state_->locale = ::newlocale(LC_CTYPE_MASK, "C", nullptr);
}

LocalEncoding::~LocalEncoding() {
  if (state_->locale != nullptr) ::freelocale(state_->locale);
}

namespace {

// The thread's locale switched for the lifetime of the object.
struct UsingLocale {
  locale_t previous;
  // uselocale affects the calling thread only, so the host's other threads keep their locale. The
  // destructor restores the previous one on every way out.
  explicit UsingLocale(locale_t locale) : previous(::uselocale(locale)) {}
  ~UsingLocale() { ::uselocale(previous); }
};

}  // namespace

bool LocalEncoding::toUtf8(const char* text, std::string* utf8) const {
  utf8->clear();
  UsingLocale scope(state_->locale);
  std::mbstate_t shift{};
  std::size_t left = std::strlen(text);
  while (left > 0) {
    wchar_t c;
    std::size_t used = std::mbrtowc(&c, text, left, &shift);
    // The two values mean an invalid sequence and one cut off by the end of the text. On false,
    // utf8 may hold the characters converted before it.
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) return false;
    if (used == 0) break;
    platform::appendUtf8(utf8, static_cast<char32_t>(c));
    text += used;
    left -= used;
  }
  return true;
}

std::string LocalEncoding::fromUtf8(const std::string& utf8) const {
  UsingLocale scope(state_->locale);
  std::string out;
  std::mbstate_t shift{};
  char buffer[MB_LEN_MAX];
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t c = 0;
    if (!platform::decodeUtf8(utf8, &at, &c)) {
      out.push_back('?');
      // Moves past the byte that could not be decoded, so that bad input cannot stall the loop.
      ++at;
      continue;
    }
    std::size_t wrote = std::wcrtomb(buffer, static_cast<wchar_t>(c), &shift);
    if (wrote == static_cast<std::size_t>(-1)) {
      out.push_back('?');
      // After a failed conversion the shift state is unspecified, so the next character starts
      // from a fresh one.
      shift = std::mbstate_t{};
    } else {
      out.append(buffer, wrote);
    }
  }
  return out;
}

bool LocalEncoding::pathToGit(const char* name, std::string* path) const {
  *path = name;
  return true;
}

std::string LocalEncoding::pathFromGit(const std::string& path) const { return path; }

std::string registryTextToUtf8(const std::string& text) { return text; }

}  // namespace revgit
