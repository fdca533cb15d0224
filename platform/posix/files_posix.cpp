// SPDX-License-Identifier: Apache-2.0
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>

#include "platform/files.h"

namespace platform {

// Answers questions about files and changes them through direct system calls, with failures shown
// in the return value. lstat is used where a symbolic link counts as itself, stat where its target
// counts. Paths become comparable through canonicalPath or EntryResolver; relativePath then works
// on the text alone. A FileLock lives in one open descriptor, so note needs a tryLock that gave
// held.
bool isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isFileEntry(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool makeWritable(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return false;
  // chmod follows links, so going on with a link would change its target instead.
  if (S_ISLNK(info.st_mode) || (info.st_mode & S_IWUSR) != 0) return true;
  // The mask drops the file type and keeps the set-id and sticky bits: 0444 becomes 0644.
  return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

bool isReadOnlyFile(const std::string& path) {
  struct stat info;
  // Looks at the mode bits, not at what this user may do, so the answer is the same for root.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool makeReadOnly(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return false;
  constexpr mode_t kWrite = S_IWUSR | S_IWGRP | S_IWOTH;
  if (S_ISLNK(info.st_mode) || (info.st_mode & kWrite) == 0) return true;
  return ::chmod(path.c_str(), (info.st_mode & 07777) & ~kWrite) == 0;
}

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
  // Climbs until a folder resolves: for /a/x/y where only /a exists, /a is resolved first, then x
  // and y are put back. A path directly under the root ends the climb.
  std::string parent = canonicalPath(absolute.substr(0, slash));
  return (parent == "/" ? "" : parent) + "/" + name;
}

std::string EntryResolver::resolve(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    if (current_.empty()) {
      char cwd[PATH_MAX];
      current_ = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
    }
    absolute = current_ + "/" + absolute;
  }
  std::size_t slash = absolute.find_last_of('/');
  std::string name = absolute.substr(slash + 1);
  // "." and ".." name folders, not entries of them.
  if (name.empty() || name == "." || name == ".." || slash == 0) return canonicalPath(absolute);
  std::string folder = absolute.substr(0, slash);
  auto known = folders_.find(folder);
  // Keyed by the folder's spelling as given. A link that changes later is not noticed while this
  // resolver lives.
  if (known == folders_.end()) known = folders_.emplace(folder, canonicalPath(folder)).first;
  const std::string& parent = known->second;
  return (parent == "/" ? "" : parent) + "/" + name;
}

bool relativePath(const std::string& top, const std::string& path, std::string* relative) {
  if (path == top) {
    relative->clear();
    return true;
  }
  // The closing slash keeps /a/bc from passing as part of /a/b; the root already ends in one.
  std::string prefix = top == "/" ? top : top + "/";
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  *relative = path.substr(prefix.size());
  return true;
}

bool pathsIgnoreCase() { return false; }

std::string pathKey(const std::string& relative) { return relative; }

std::string nativePath(const std::string& path) { return path; }

std::FILE* openFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool moveFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// A file that is already gone counts as removed.
bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

std::string uniqueFileName(const std::string& folder, const std::string& stem, const void* token) {
  return folder + "/" + stem + "." + std::to_string(::getpid()) + "." +
         std::to_string(reinterpret_cast<std::uintptr_t>(token));
}

std::vector<std::string> namesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return names;
  while (dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

FileLock::Status FileLock::tryLock(const std::string& path) {
  // Any lock this object holds is given up first, even if the new attempt then fails.
  unlock();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Status::failed;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Whole file; an open file description lock belongs to this descriptor,
  // not to the process, and ends when it is closed or the process ends.
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    // Saved before close, which may overwrite errno.
    int error = errno;
    ::close(fd);
    return error == EAGAIN || error == EACCES ? Status::busy : Status::failed;
  }
  handle_ = fd;
  return Status::held;
}

bool FileLock::note(const std::string& content) {
  if (handle_ < 0) return false;
  int fd = static_cast<int>(handle_);
  // Emptied first, so that a shorter note leaves no tail of a longer one.
  return ::ftruncate(fd, 0) == 0 &&
         ::pwrite(fd, content.data(), content.size(), 0) == static_cast<ssize_t>(content.size());
}

void FileLock::unlock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  // Marks that nothing is held, so the destructor may follow an explicit unlock.
  handle_ = -1;
}

CreateStatus createNewFile(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? CreateStatus::exists : CreateStatus::failed;
  bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  // close stands first so that it runs even after a failed write; its own error counts as failure
  // too.
  ok = ::close(fd) == 0 && ok;
  if (ok) return CreateStatus::created;
  ::unlink(path.c_str());
  return CreateStatus::failed;
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

std::string machineName() {
  char name[256] = "";
  // The last byte stays zero, because a name that is cut short may come without a terminator.
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

bool processRuns(unsigned long id) {
  // Signal 0 only checks that the process can be signalled; EPERM means it exists but belongs to
  // someone else.
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

void sleepMilliseconds(int milliseconds) {
  timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // nanosleep stores the time left in wait, so a signal does not shorten or restart the sleep.
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
