// SPDX-License-Identifier: Apache-2.0
// Programs on Win32: a quoted command line, no console window, standard
// output read on the calling thread and standard error on a second one.
#include <windows.h>

#include <atomic>

#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/utf16.h"
#include "platform/win32/spawn_win32.h"

namespace platform {
namespace {

using win32::narrow;
using win32::widen;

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
  std::vector<std::wstring> entries;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';
       entry += wcslen(entry) + 1) {
    std::wstring text(entry);
    // Names start after a leading '=' (the per-drive folders).
    std::size_t equals = text.find(L'=', 1);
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
  block.push_back(L'\0');
  return block;
}

bool hasSeparator(const std::string& path) {
  return path.find_first_of("\\/:") != std::string::npos;
}

// What both readers share: the caller's output, taken by one at a time, and
// whether it has asked to stop.
struct Readers {
  ProgramOutput* output;
  SRWLOCK lock = SRWLOCK_INIT;
  std::atomic<bool> stopped{false};
  HANDLE process = nullptr;
  HANDLE otherThread = nullptr;  // the reader to wake when this one stops

  bool give(bool errors, const char* data, std::size_t size) {
    AcquireSRWLockExclusive(&lock);
    bool more = !stopped && (errors ? output->errors(data, size) : output->output(data, size));
    ReleaseSRWLockExclusive(&lock);
    return more;
  }
  void stop(HANDLE wake) {
    if (stopped.exchange(true)) return;
    TerminateProcess(process, 1);
    // A child of the program may still hold the pipe open.
    if (wake != nullptr) CancelSynchronousIo(wake);
  }
};

// Ends the program's job (the program and every process it started) when
// the deadline passes before `finished` is set.
struct Watchdog {
  HANDLE job = nullptr;
  HANDLE process = nullptr;
  HANDLE finished = nullptr;
  DWORD deadlineMs = 0;
  Readers* readers = nullptr;
  HANDLE wake[2] = {nullptr, nullptr};  // the readers, blocked in ReadFile
  std::atomic<bool> timedOut{false};
};

DWORD WINAPI watch(LPVOID parameter) {
  auto* dog = static_cast<Watchdog*>(parameter);
  if (WaitForSingleObject(dog->finished, dog->deadlineMs) != WAIT_TIMEOUT) return 0;
  dog->timedOut = true;
  dog->readers->stopped = true;
  if (dog->job != nullptr) TerminateJobObject(dog->job, 1);
  TerminateProcess(dog->process, 1);
  for (HANDLE thread : dog->wake) {
    if (thread != nullptr) CancelSynchronousIo(thread);
  }
  return 0;
}

struct ErrorReader {
  Readers* readers;
  HANDLE pipe;
  HANDLE mainThread;
};

void readPipe(Readers& readers, HANDLE pipe, bool errors, HANDLE wake) {
  char buffer[65536];
  DWORD got = 0;
  while (!readers.stopped && ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    if (!readers.give(errors, buffer, got)) {
      readers.stop(wake);
      return;
    }
  }
}

DWORD WINAPI readErrors(LPVOID parameter) {
  auto* reader = static_cast<ErrorReader*>(parameter);
  readPipe(*reader->readers, reader->pipe, true, reader->mainThread);
  return 0;
}

}  // namespace

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const Environment& changes,
                         ProgramOutput& output, int deadlineMs) {
  ProgramResult result;
  bool limited = deadlineMs >= 0;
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
  // With a deadline the program runs in a job of its own, so that ending it
  // ends what it started too; closing the job's last handle ends them all.
  Handle job;
  if (limited) {
    job.handle = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job.handle != nullptr) {
      SetInformationJobObject(job.handle, JobObjectExtendedLimitInformation, &limits,
                              sizeof limits);
    }
    spawn.suspended = true;
  }
  PROCESS_INFORMATION process = {};
  bool created = win32::startProcess(spawn, &process);
  DWORD error = GetLastError();
  if (created && limited) {
    // A process already in a job that forbids another stays out of ours;
    // the program itself is still ended at the deadline.
    if (job.handle != nullptr && !AssignProcessToJobObject(job.handle, process.hProcess)) {
      job.reset();
    }
    ResumeThread(process.hThread);
  }
  outWrite.reset();
  errWrite.reset();
  input.reset();
  if (!created) {
    result.error = program + ": cannot be started (error " + std::to_string(error) + ")";
    return result;
  }
  result.started = true;
  Handle processHandle{process.hProcess}, threadHandle{process.hThread};
  Readers readers;
  readers.output = &output;
  readers.process = processHandle.handle;
  Handle mainThread;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread.handle,
                  0, FALSE, DUPLICATE_SAME_ACCESS);
  ErrorReader errReader = {&readers, errRead.handle, mainThread.handle};
  Handle errThread{CreateThread(nullptr, 0, readErrors, &errReader, 0, nullptr)};
  Watchdog dog;
  Handle finished, dogThread;
  if (limited) {
    finished.handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    dog.job = job.handle;
    dog.process = processHandle.handle;
    dog.finished = finished.handle;
    dog.deadlineMs = static_cast<DWORD>(deadlineMs);
    dog.readers = &readers;
    dog.wake[0] = mainThread.handle;
    dog.wake[1] = errThread.handle;
    if (finished.handle != nullptr) {
      dogThread.handle = CreateThread(nullptr, 0, watch, &dog, 0, nullptr);
    }
  }
  readPipe(readers, outRead.handle, false, errThread.handle);
  if (errThread.handle != nullptr) {
    if (readers.stopped) CancelSynchronousIo(errThread.handle);
    WaitForSingleObject(errThread.handle, INFINITE);
  } else {
    readPipe(readers, errRead.handle, true, nullptr);
  }
  // The outputs are closed; the watchdog still ends a program that does
  // not exit by the deadline.
  WaitForSingleObject(processHandle.handle, INFINITE);
  if (dogThread.handle != nullptr) {
    SetEvent(finished.handle);
    WaitForSingleObject(dogThread.handle, INFINITE);
  }
  result.timedOut = dog.timedOut;
  DWORD code = 0;
  GetExitCodeProcess(processHandle.handle, &code);
  result.exitCode = static_cast<int>(code);
  result.ended = readers.stopped && !result.timedOut;
  return result;
}

}  // namespace platform
