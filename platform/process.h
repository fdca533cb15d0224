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

struct ProgramResult {
  bool started = false;   // false: the program could not be run; `error` says why
  int exitCode = -1;      // the exit status, 128 + signal number, or -1 when unknown
  bool ended = false;     // ended because the reader said so
  bool timedOut = false;  // ended at its deadline, with everything it started
  std::string error;
};

// No deadline: the program runs until it ends or the reader stops it.
constexpr int kNoDeadline = -1;

// Runs `program` (a path, or a bare name looked up in PATH) with `args`
// (argv[1..]) in `folder` (UTF-8), with the environment changed by `changes`.
// With a deadline (milliseconds from the start), the program and every
// process it started (its process group on POSIX, its job on Win32) are
// ended when it has not finished by then, and the call returns at once.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const Environment& changes,
                         ProgramOutput& output, int deadlineMs = kNoDeadline);

}  // namespace platform
