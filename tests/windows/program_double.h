// SPDX-License-Identifier: Apache-2.0
// What the program test doubles (git.exe, svn.exe) share: UTF-8 of wide
// text, the environment, whole reads and writes, and the record of each run
// the tests read back (support::recordedCalls).
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>

namespace double_program {

inline std::string utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                      nullptr, nullptr);
  return out;
}

// The variable's value; `*present` says whether it is set at all.
inline std::wstring variable(const wchar_t* name, bool* present = nullptr) {
  wchar_t buffer[32768];
  DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  if (present != nullptr) *present = length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

// All of `bytes`, in pieces of at most 64 KiB, until a write fails.
inline void writeAll(HANDLE handle, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 65536));
    if (!WriteFile(handle, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) return;
    done += wrote;
  }
}

// The bytes of a file; empty when it cannot be read.
inline std::string readAll(const std::wstring& path) {
  HANDLE in =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (in != INVALID_HANDLE_VALUE && ReadFile(in, buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
    bytes.append(buffer, got);
  }
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  return bytes;
}

// This run as call-<n>.txt (the first n free) in the folder the variable
// `logFolder` names, when it is set: records ending in NUL, "cwd=",
// "stdin=" (empty or not), the double's own `fields` (records already),
// then "argv" and each argument (argv[1] on) in UTF-8.
inline void record(const wchar_t* logFolder, const std::string& fields, int argc, wchar_t** argv) {
  std::wstring folder = variable(logFolder);
  if (folder.empty()) return;
  std::string log;
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  log += "cwd=" + utf8(cwd) + '\0';
  char byte;
  DWORD got = 0;
  BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
  log += std::string("stdin=") + (read && got > 0 ? "data" : "empty") + '\0';
  log += fields;
  log += std::string("argv") + '\0';
  for (int i = 1; i < argc; ++i) log += utf8(argv[i]) + '\0';
  for (int n = 0;; ++n) {
    std::wstring path = folder + L"\\call-" + std::to_wstring(n) + L".txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return;
    }
    writeAll(file, log);
    CloseHandle(file);
    return;
  }
}

}  // namespace double_program
