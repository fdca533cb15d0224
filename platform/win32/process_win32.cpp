// SPDX-License-Identifier: Apache-2.0
// Programs on Win32: a quoted command line, no console window, in a job
// object of its own; each output read on a thread of its own while the
// calling thread keeps the deadline.
#include <windows.h>

#include <atomic>
#include <chrono>

#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/utf16.h"
#include "platform/win32/spawn_win32.h"

namespace platform {
namespace {

using win32::narrow;
using win32::widen;

// Closes its handle once, at reset() or at the end of the scope. CreateFileW reports failure as
// INVALID_HANDLE_VALUE where other calls give null, so both count as nothing to close.
struct Handle {
  HANDLE handle = nullptr;
  ~Handle() { reset(); }
  void reset() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
  }
};

bool sameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The process's environment block with `changes` applied.
std::wstring environmentBlock(const Environment& changes) {
  // Inherited entries that a change names are dropped, then the changes with a value are added. A
  // change with an empty value therefore removes its variable: {"PATH", ""} drops "Path=C:\bin"
  // and adds nothing.
  std::vector<std::wstring> entries;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';
       entry += wcslen(entry) + 1) {
    std::wstring text(entry);
    // Names start after a leading '=' (the per-drive folders).
    std::size_t equals = text.find(L'=', 1);
    // For "=C:=C:\src" the search from index 1 finds the '=' at 3, so the name is "=C:" and not
    // empty.
    std::wstring name = text.substr(0, equals);
    bool replaced = false;
    for (const auto& change : changes) {
      if (sameNameIgnoringCase(name, widen(change.first))) replaced = true;
    }
    if (!replaced) entries.push_back(text);
  }
  if (strings != nullptr) FreeEnvironmentStringsW(strings);
  for (const auto& change : changes) {
    if (!change.second.empty()) entries.push_back(widen(change.first + "=" + change.second));
  }
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block.push_back(L'\0');
  }
  // Each entry carries its own terminator; this additional one marks the end of the block.
  block.push_back(L'\0');
  return block;
}

// The colon counts too, so "C:tool.exe" is taken as a path and not as a bare name.
bool hasSeparator(const std::string& path) {
  return path.find_first_of("\\/:") != std::string::npos;
}

// What both readers share: the caller's output, taken by one at a time, and
// whether it has asked to stop.
struct Readers {
  ProgramOutput* output;
  SRWLOCK lock = SRWLOCK_INIT;
  std::atomic<bool> stopped{false};
  HANDLE threads[2] = {nullptr, nullptr};

  bool give(bool errors, const char* data, std::size_t size) {
    AcquireSRWLockExclusive(&lock);
    bool more = !stopped && (errors ? output->errors(data, size) : output->output(data, size));
    ReleaseSRWLockExclusive(&lock);
    return more;
  }
  // Both readers leave their pipes; a read that starts after this returns
  // once the program's processes are ended.
  void stop() {
    stopped = true;
    for (HANDLE thread : threads) {
      if (thread != nullptr) CancelSynchronousIo(thread);
    }
  }
};

struct Reader {
  Readers* readers;
  HANDLE pipe;
  bool errors;
  bool stoppedIt = false;
};

DWORD WINAPI readPipe(LPVOID parameter) {
  auto* reader = static_cast<Reader*>(parameter);
  Readers& readers = *reader->readers;
  char buffer[65536];
  DWORD got = 0;
  while (!readers.stopped && ReadFile(reader->pipe, buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
    if (!readers.give(reader->errors, buffer, got)) {
      reader->stoppedIt = true;
      readers.stop();
      break;
    }
  }
  return 0;
}

using Clock = std::chrono::steady_clock;

DWORD millisecondsLeft(bool set, Clock::time_point deadline) {
  if (!set) return INFINITE;
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const Environment& changes,
                         ProgramOutput& output, const ProgramTimes& times) {
  ProgramResult result;
  Handle outRead, outWrite, errRead, errWrite, input;
  if (!CreatePipe(&outRead.handle, &outWrite.handle, nullptr, 0) ||
      !CreatePipe(&errRead.handle, &errWrite.handle, nullptr, 0)) {
    result.error = "no pipe (error " + std::to_string(GetLastError()) + ")";
    return result;
  }
  input.handle = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);

  std::vector<std::u16string> argv = {utf8ToUtf16(program)};
  for (const std::string& arg : args) argv.push_back(utf8ToUtf16(arg));
  std::u16string line = commandLine(argv);
  std::wstring application = hasSeparator(program) ? widen(program) : std::wstring();
  std::wstring environment = environmentBlock(changes);
  std::wstring directory = widen(folder);

  win32::Spawn spawn;
  spawn.application = application.empty() ? nullptr : application.c_str();
  spawn.commandLine.assign(line.begin(), line.end());
  spawn.environment = environment.c_str();
  spawn.folder = directory.c_str();
  spawn.standardHandles = true;
  spawn.input = input.handle;
  spawn.output = outWrite.handle;
  spawn.errors = errWrite.handle;
  spawn.inherited = {input.handle, outWrite.handle, errWrite.handle};
  spawn.suspended = true;
  PROCESS_INFORMATION process = {};
  bool created = win32::startProcess(spawn, &process);
  DWORD error = GetLastError();
  outWrite.reset();
  errWrite.reset();
  input.reset();
  if (!created) {
    result.error = program + ": cannot be started (error " + std::to_string(error) + ")";
    return result;
  }
  result.started = true;
  Handle processHandle{process.hProcess}, threadHandle{process.hThread};
  // In a job of its own, before it runs, so that what it starts is ended
  // with it.  Without one (a system that refuses nesting) the program alone.
  Handle job{CreateJobObjectW(nullptr, nullptr)};
  if (job.handle != nullptr && !AssignProcessToJobObject(job.handle, processHandle.handle)) {
    job.reset();
  }
  ResumeThread(threadHandle.handle);
  auto endAll = [&] {
    if (job.handle != nullptr) TerminateJobObject(job.handle, 1);
    TerminateProcess(processHandle.handle, 1);
  };

  bool deadlineSet = times.deadlineMs > 0;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(times.deadlineMs);
  Readers readers;
  readers.output = &output;
  Reader outReader = {&readers, outRead.handle, false};
  Reader errReader = {&readers, errRead.handle, true};
  Handle outThread{CreateThread(nullptr, 0, readPipe, &outReader, CREATE_SUSPENDED, nullptr)};
  Handle errThread{CreateThread(nullptr, 0, readPipe, &errReader, CREATE_SUSPENDED, nullptr)};
  if (outThread.handle == nullptr || errThread.handle == nullptr) {
    endAll();
    result.error =
        "no thread to read the program's output (error " + std::to_string(GetLastError()) + ")";
    if (outThread.handle != nullptr) ResumeThread(outThread.handle);
    if (errThread.handle != nullptr) ResumeThread(errThread.handle);
    HANDLE started[2];
    DWORD count = 0;
    for (HANDLE thread : {outThread.handle, errThread.handle})
      if (thread != nullptr) started[count++] = thread;
    if (count > 0) WaitForMultipleObjects(count, started, TRUE, INFINITE);
    WaitForSingleObject(processHandle.handle, INFINITE);
    return result;
  }
  readers.threads[0] = outThread.handle;
  readers.threads[1] = errThread.handle;
  ResumeThread(outThread.handle);
  ResumeThread(errThread.handle);

  // Both pipes read to their end, or a reader that stopped, or the deadline.
  HANDLE threads[2] = {outThread.handle, errThread.handle};
  bool timedOut = false;
  for (;;) {
    // In steps, so that a reader's stop is seen while the other still reads.
    DWORD left = millisecondsLeft(deadlineSet, deadline);
    if (WaitForMultipleObjects(2, threads, TRUE, left < 100 ? left : 100) != WAIT_TIMEOUT ||
        readers.stopped) {
      break;
    }
    if (deadlineSet && millisecondsLeft(deadlineSet, deadline) == 0) {
      timedOut = true;
      break;
    }
  }
  if (!timedOut && !readers.stopped &&
      WaitForSingleObject(processHandle.handle, millisecondsLeft(deadlineSet, deadline)) ==
          WAIT_TIMEOUT) {
    timedOut = true;
  }
  if (timedOut || readers.stopped) {
    // Ended as a program expects: its pipes closed first (git then stops
    // and removes its lock files), its job ended after the grace period.
    readers.stop();
    DWORD grace = static_cast<DWORD>(times.graceMs > 0 ? times.graceMs : 0);
    if (WaitForMultipleObjects(2, threads, TRUE, grace) != WAIT_TIMEOUT) {
      outRead.reset();
      errRead.reset();
      WaitForSingleObject(processHandle.handle, grace);
    }
    endAll();
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
  }
  WaitForSingleObject(processHandle.handle, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(processHandle.handle, &code);
  result.exitCode = static_cast<int>(code);
  result.ended = outReader.stoppedIt || errReader.stoppedIt;
  result.timedOut = timedOut && !result.ended;
  return result;
}

}  // namespace platform
