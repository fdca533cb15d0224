// SPDX-License-Identifier: Apache-2.0
// A provider's program run with its output bounded: what one call keeps,
// what it hands on as it arrives, and how long it may take.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace providers {

using platform::Environment;

// Takes standard output as it arrives; false ends the program at once
// (nothing more is read, and the run counts as failed).
using OutputConsumer = std::function<bool(const char* data, std::size_t size)>;

struct RunLimits {
  // A program that writes more than this in all is ended.
  std::uint64_t output = 256u << 20;
  // What is kept of standard output (when no consumer takes it) and errors.
  std::size_t keptOutput = 1u << 20;
  std::size_t keptErrors = 64u << 10;
  int deadlineMs = 0;  // 0: none
  int graceMs = platform::kEndGraceMs;
};

struct Run {
  std::string program;  // UTF-8: a path, or a bare name looked up in PATH
  std::vector<std::string> args;
  std::string folder;  // UTF-8; "." runs where this process is
  Environment environment;
  RunLimits limits;
  OutputConsumer consume;  // null: standard output is kept in `out`
};

struct RunResult {
  bool started = false;  // false: the program could not be run; `error` says why
  int exitCode = -1;     // the exit status, or 128 + signal number
  std::string out;       // standard output, up to keptOutput, unless a consumer took it
  std::string err;       // standard error, up to keptErrors
  std::string error;
  bool noFolder = false;  // the folder to run in does not exist
  bool tooMuch = false;   // ended after limits.output bytes
  bool refused = false;   // ended because the consumer said so
  bool timedOut = false;  // ended at its deadline
  // Ended by us, for any of the reasons above.
  bool cut() const { return tooMuch || refused || timedOut; }
  bool succeeded() const { return started && exitCode == 0 && !cut(); }
};

// Runs the program; one that was ended has failed, whatever its status says.
RunResult runProgram(const Run& run);

// Records of machine output as they arrive, cut at `separator`.  A record
// longer than `longest` is no record the program would really write: the
// consumer then refuses the rest and the program is ended.
class Records {
 public:
  static constexpr std::size_t kLongest = 64u << 10;
  Records(char separator, std::function<void(const std::string&)> each,
          std::size_t longest = kLongest)
      : separator_(separator), each_(std::move(each)), longest_(longest) {}
  bool feed(const char* data, std::size_t size);
  // The last record, when the output does not end with a separator.
  void finish();
  bool overlong() const { return overlong_; }
  OutputConsumer consumer() {
    return [this](const char* data, std::size_t size) { return feed(data, size); };
  }

 private:
  char separator_;
  std::function<void(const std::string&)> each_;
  std::size_t longest_;
  std::string partial_;
  bool overlong_ = false;
};

}  // namespace providers
