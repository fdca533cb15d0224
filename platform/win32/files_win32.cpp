// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/files.h"
#include "platform/win32/spawn_win32.h"

namespace platform {
namespace {

using win32::narrow;
using win32::widen;

// Both lengths are passed, so the compare does not stop at a null. A failed compare returns 0, not
// CSTR_EQUAL, and so counts as a different name.
bool sameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool isDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  // The invalid value has every bit set, so the directory bit alone would make a missing path look
  // like a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isFileEntry(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool makeWritable(const std::string& path) {
  std::wstring name = widen(path);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return true;
  return SetFileAttributesW(name.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) != 0;
}

bool isReadOnlyFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool makeReadOnly(const std::string& path) {
  std::wstring name = widen(path);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return true;
  return SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_READONLY) != 0;
}

std::string canonicalPath(const std::string& path) {
  std::wstring name = widen(path);
  // With no buffer the call returns the size including the final null, the second call the length
  // without it: 5, then 4 for C:\a. The resize drops that null.
  DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  DWORD length = GetFullPathNameW(name.c_str(), size, &full[0], nullptr);
  full.resize(length);
  std::string result = narrow(full);
  // Trailing slashes go only while more than three characters remain: C:/dir/ becomes C:/dir, but
  // C:/ stays, since C: alone means the drive's current folder.
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  while (result.size() > 3 && result.back() == '/') result.pop_back();
  return result;
}

// GetFullPathNameW resolves names as text, links not at all: nothing to
// keep per folder.
std::string EntryResolver::resolve(const std::string& path) { return canonicalPath(path); }

// Compares text only, so both paths need forward slashes already, as canonicalPath gives them. On
// false, *relative is left untouched.
bool relativePath(const std::string& top, const std::string& path, std::string* relative) {
  std::wstring wideTop = widen(top), widePath = widen(path);
  if (sameNameIgnoringCase(wideTop, widePath)) {
    relative->clear();
    return true;
  }
  // The closing slash keeps C:/ab from passing as a path inside C:/a. With top C:/Src,
  // c:/src/Main.cpp gives Main.cpp, in the path's own case.
  std::wstring prefix = wideTop.empty() || wideTop.back() == L'/' ? wideTop : wideTop + L"/";
  if (widePath.size() <= prefix.size() ||
      !sameNameIgnoringCase(prefix, widePath.substr(0, prefix.size()))) {
    return false;
  }
  *relative = narrow(widePath.substr(prefix.size()));
  return true;
}

bool pathsIgnoreCase() { return true; }

std::string pathKey(const std::string& relative) {
  std::wstring units = widen(relative);
  if (!units.empty()) CharLowerBuffW(&units[0], static_cast<DWORD>(units.size()));
  return narrow(units);
}

std::string nativePath(const std::string& path) {
  std::string result = path;
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

std::FILE* openFile(const std::string& path, const char* mode) {
  return _wfopen(widen(path).c_str(), widen(mode).c_str());
}

bool moveFile(const std::string& from, const std::string& to) {
  // Replaces an existing target file. Copying is not allowed for, so a move to another volume
  // fails.
  return MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool removeFile(const std::string& path) {
  // A file already gone counts as removed; a missing parent folder is a different error and gives
  // false.
  return DeleteFileW(widen(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// The process id separates processes and the token's address separates live objects within one;
// the token is never read through.
std::string uniqueFileName(const std::string& folder, const std::string& stem, const void* token) {
  return folder + "/" + stem + "." + std::to_string(GetCurrentProcessId()) + "." +
         std::to_string(reinterpret_cast<std::uintptr_t>(token));
}

std::vector<std::string> namesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(widen(folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = narrow(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

namespace {

// The byte that is locked: far past any content a lock file holds.
OVERLAPPED lockedByte() {
  OVERLAPPED at = {};
  at.Offset = 0;
  at.OffsetHigh = 0x7fffffff;
  return at;
}

}  // namespace

FileLock::Status FileLock::tryLock(const std::string& path) {
  unlock();
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Status::failed;
  OVERLAPPED at = lockedByte();
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    DWORD error = GetLastError();
    CloseHandle(file);
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Status::busy
                                                                      : Status::failed;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return Status::held;
}

bool FileLock::note(const std::string& content) {
  if (handle_ == -1) return false;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  DWORD written = 0;
  return SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(file) &&
         WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
         written == content.size();
}

void FileLock::unlock() {
  if (handle_ == -1) return;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED at = lockedByte();
  UnlockFileEx(file, 0, 1, 0, &at);
  CloseHandle(file);
  handle_ = -1;
}

CreateStatus createNewFile(const std::string& path, const std::string& content) {
  // CREATE_NEW checks and creates in one step, so of several callers racing for a path only one
  // succeeds.
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateStatus::exists
                                                                       : CreateStatus::failed;
  }
  DWORD written = 0;
  bool ok =
      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
      written == content.size();
  // CloseHandle stands first so that it runs even after a failed write.
  ok = CloseHandle(file) && ok;
  if (ok) return CreateStatus::created;
  // A partial file would make the next attempt report exists. It can go only after the close, as
  // the handle did not share deletion.
  DeleteFileW(widen(path).c_str());
  return CreateStatus::failed;
}

unsigned long processId() { return GetCurrentProcessId(); }

std::string machineName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? narrow(std::wstring(name, size)) : std::string();
}

bool processRuns(unsigned long id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  // Denied access still proves that a process has this id.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  // An ended process can still be opened while others hold handles to it, so the zero wait
  // decides: a timeout means it has not ended.
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

void sleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace platform
