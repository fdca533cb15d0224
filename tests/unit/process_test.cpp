// SPDX-License-Identifier: Apache-2.0
// Programs with their output taken as it arrives.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

// Keeps everything, or stops after `stopAfter` bytes of standard output.
struct Kept : platform::ProgramOutput {
  std::string out, err;
  std::size_t stopAfter = static_cast<std::size_t>(-1);
  int calls = 0;
  bool output(const char* data, std::size_t size) override {
    ++calls;
    out.append(data, size);
    return out.size() < stopAfter;
  }
  bool errors(const char* data, std::size_t size) override {
    err.append(data, size);
    return true;
  }
};

platform::ProgramResult shell(const std::string& script, Kept& kept,
                              const platform::Environment& changes = {}) {
  return platform::runProgram("sh", {"-c", script}, "/", changes, kept);
}

TEST(Process, BothOutputsArriveWholeAndTheStatusIsKept) {
  Kept kept;
  // More than a pipe holds on each side, interleaved: a reader that waits
  // for one before the other would hang.
  platform::ProgramResult result = shell(
      "i=0; while [ $i -lt 2000 ]; do echo out$i; echo err$i >&2; i=$((i+1)); done; "
      "echo \"$REVTEST_SET,${REVTEST_GONE-unset}\"; pwd; exit 3",
      kept, {{"REVTEST_SET", "yes"}, {"REVTEST_GONE", ""}});
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.ended);
  EXPECT_EQ(result.exitCode, 3);
  std::string out, err;
  for (int i = 0; i < 2000; ++i) {
    out += "out" + std::to_string(i) + "\n";
    err += "err" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(kept.out, out + "yes,unset\n/\n");
  EXPECT_EQ(kept.err, err);
}

TEST(Process, AReaderThatStopsEndsTheProgramAndWhatItStarted) {
  Kept kept;
  kept.stopAfter = 1 << 20;
  // `yes` is a child of the shell and holds the pipe too: ending the shell
  // alone would leave it writing.
  platform::ProgramResult result = shell("yes | cat", kept);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.ended);
  EXPECT_GE(kept.out.size(), kept.stopAfter);
  EXPECT_LT(kept.out.size(), kept.stopAfter + (1 << 17)) << "nothing is read after the stop";
}

bool runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

// A program that outlives its deadline is ended with everything it started,
// whether it still holds its outputs or has handed them on.
TEST(Process, TheDeadlineEndsTheProgramAndItsChildren) {
  struct Case {
    const char* what;
    const char* script;
  } cases[] = {
      {"silent, outputs open", "sleep 30 & echo $! >&2; wait"},
      {"writing, outputs open", "(while :; do echo x; sleep 0.01; done) & echo $! >&2; wait"},
      {"outputs closed", "sleep 30 </dev/null >/dev/null 2>&1 & echo $! >&2; exec >&- 2>&-; wait"},
  };
  for (const Case& c : cases) {
    Kept kept;
    auto start = std::chrono::steady_clock::now();
    platform::ProgramResult result =
        platform::runProgram("sh", {"-c", c.script}, "/", {}, kept, 300);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(result.started) << c.what;
    EXPECT_TRUE(result.timedOut) << c.what;
    EXPECT_FALSE(result.ended) << c.what;
    EXPECT_LT(took, std::chrono::seconds(10)) << c.what;
    pid_t child = static_cast<pid_t>(std::stol(kept.err));
    // The child was killed: gone, or a zombie until init reaps it.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
      gone = !runs(child);
      if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone) << c.what << ": pid " << child << " still runs";
  }
}

TEST(Process, AProgramWithinItsDeadlineIsNotEnded) {
  Kept kept;
  platform::ProgramResult result =
      platform::runProgram("sh", {"-c", "echo done; exit 4"}, "/", {}, kept, 60000);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(kept.out, "done\n");
}

TEST(Process, AMissingProgramIsNotStarted) {
  Kept kept;
  platform::ProgramResult result = platform::runProgram("/no/such/program", {}, "/", {}, kept);
  EXPECT_FALSE(result.started);
  EXPECT_NE(result.error.find("/no/such/program"), std::string::npos) << result.error;
  EXPECT_EQ(kept.calls, 0);
}

}  // namespace
