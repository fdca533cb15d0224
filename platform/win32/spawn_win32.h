// SPDX-License-Identifier: Apache-2.0
// The one way this process starts programs on Win32, for the host channel
// and for captured output alike.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace platform {
namespace win32 {

struct Spawn {
  const wchar_t* application = nullptr;  // null: the command line's first word, looked up
  std::wstring commandLine;
  const wchar_t* environment = nullptr;  // a Unicode block; null: this process's
  const wchar_t* folder = nullptr;       // null: this process's
  // The child's standard handles, when `standardHandles` is set.
  bool standardHandles = false;
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE errors = nullptr;
  // Exactly the handles the child inherits (the standard ones among them).
  std::vector<HANDLE> inherited;
  // Started with its first thread suspended (to put it in a job first).
  bool suspended = false;
};

// Starts the program with `spawn.inherited` as its only inherited handles.
// They need not be inheritable: they are made so only while the child
// starts, under a lock every start of this process takes, so no child
// started on another thread meanwhile inherits them.  False with
// GetLastError() set when the program cannot be started.
bool startProcess(Spawn& spawn, PROCESS_INFORMATION* started);

// UTF-16 of UTF-8 and back (invalid sequences become U+FFFD).
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

}  // namespace win32
}  // namespace platform
