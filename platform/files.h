// SPDX-License-Identifier: Apache-2.0
// File system services of the providers: paths are UTF-8 throughout, with
// '/' separators in canonical form.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

bool isDirectory(const std::string& path);
// Whether there is an entry other than a folder at `path`; a symbolic link
// counts as an entry of its own, wherever it points.
bool isFileEntry(const std::string& path);
// Gives the owner write permission (Win32: clears the read-only attribute).
// A symbolic link has no permissions of its own and is left as it is.
bool makeWritable(const std::string& path);
// Whether `path` is a file nobody may write to: no write permission at all
// (Win32: the read-only attribute).  False for what is not there.
bool isReadOnlyFile(const std::string& path);
// Takes every write permission away (the read-only attribute on Windows);
// a symbolic link is left alone.
bool makeReadOnly(const std::string& path);
// An absolute path with '/' separators and, where the path exists, with
// symbolic links resolved.
std::string canonicalPath(const std::string& path);

// Resolves the names of entries: the folders they are in are made canonical
// (each folder once, however many of its entries are named), the entry's
// own name is kept, so that a symbolic link is named as itself.
class EntryResolver {
 public:
  std::string resolve(const std::string& path);

 private:
  std::unordered_map<std::string, std::string> folders_;
  std::string current_;  // the working folder, once asked for
};

// Whether `path` (canonical) lies in the folder `top` (canonical), and its
// path relative to `top` with '/' separators.
bool relativePath(const std::string& top, const std::string& path, std::string* relative);
// Whether the file system compares names without regard to letter case.
bool pathsIgnoreCase();
// A relative path as a key that compares the way the file system compares
// names: the path itself where pathsIgnoreCase() is false.
std::string pathKey(const std::string& relative);
// The platform's spelling of a canonical path (Win32: backslashes).
std::string nativePath(const std::string& path);

// std::fopen of a UTF-8 path (Win32: through the wide name).
std::FILE* openFile(const std::string& path, const char* mode);
// Moves the file `from` over `to`, replacing it.
bool moveFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
// A file name of `folder` for scratch files: the process and `token` (an
// address of the caller's, a different one for every concurrent caller)
// make it one no other caller gets.
std::string uniqueFileName(const std::string& folder, const std::string& stem, const void* token);

// The names of the entries of `folder` (not "." and ".."); empty when it
// cannot be read.
std::vector<std::string> namesInFolder(const std::string& folder);

// A lock on a file that the system ends with its holder, however the holder
// ends: POSIX, an open file description lock (fcntl F_OFD_SETLK) on the
// whole file; Win32, LockFileEx on one byte far past any content, so the
// content stays readable.  Two holders conflict even in one process.  The
// file is made when missing and never removed (a file that is removed and
// made again would let two holders lock two files of one name).
class FileLock {
 public:
  enum class Status { held, busy, failed };
  FileLock() = default;
  ~FileLock() { unlock(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // One attempt, no wait.
  Status tryLock(const std::string& path);
  // Replaces the file's content while held (who holds it, for messages).
  bool note(const std::string& content);
  void unlock();

 private:
  std::intptr_t handle_ = -1;
};

enum class CreateStatus { created, exists, failed };
// Creates `path` holding `content` only when there is no such file yet, as
// one step no other process can come between.
CreateStatus createNewFile(const std::string& path, const std::string& content);

// This process, this machine, and whether a process of this machine runs.
unsigned long processId();
std::string machineName();
bool processRuns(unsigned long id);
void sleepMilliseconds(int milliseconds);

}  // namespace platform
