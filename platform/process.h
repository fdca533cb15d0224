// SPDX-License-Identifier: Apache-2.0
// Running a program with its output captured as it arrives.  Standard input
// is empty; both outputs are read at once, so the program never blocks on
// a full pipe, and the reader decides what to keep.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Changes to the process environment: an empty value removes the variable.
using Environment = std::vector<std::pair<std::string, std::string>>;

// Takes a program's output as it arrives.  Calls never overlap, though on
// Win32 they may come from a second thread.  Returning false ends the
// program at once; nothing more is read.
class ProgramOutput {
 public:
  virtual bool output(const char* data, std::size_t size) = 0;
  virtual bool errors(const char* data, std::size_t size) = 0;

 protected:
  ~ProgramOutput() = default;
};

// How long a program may run.  A program that is ended (its reader said
// so, or its deadline passed) is ended with what it started, the way it
// expects so that it can remove its own lock files: POSIX: the program runs
// in a process group of its own, which gets SIGTERM and, `graceMs` later,
// SIGKILL; Win32: the program runs in a job object, whose processes are
// ended `graceMs` after the pipes were closed.
constexpr int kEndGraceMs = 2000;
struct ProgramTimes {
  int deadlineMs = 0;  // 0: no deadline
  int graceMs = kEndGraceMs;
};

struct ProgramResult {
  bool started = false;   // false: the program could not be run; `error` says why
  int exitCode = -1;      // the exit status, 128 + signal number, or -1 when unknown
  bool ended = false;     // ended because the reader said so
  bool timedOut = false;  // ended because its deadline passed
  std::string error;
};

// Runs `program` (a path, or a bare name looked up in PATH) with `args`
// (argv[1..]) in `folder` (UTF-8), with the environment changed by `changes`.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const Environment& changes,
                         ProgramOutput& output, const ProgramTimes& times = {});

}  // namespace platform
