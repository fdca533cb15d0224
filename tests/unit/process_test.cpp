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

// A program past its deadline is ended, what it started with it; it gets
// SIGTERM first and may clean up (git removes its lock files so), and
// SIGKILL after the grace period if it goes on.
TEST(Process, ADeadlineEndsTheProgramAndItsChildrenTermFirst) {
  struct Case {
    const char* script;
    bool cleansUp;
  } cases[] = {
      // The child `sleep` holds the pipes: ending the shell alone would wait for it.
      {"trap 'exit 7' TERM; sleep 30 & wait", true},
      // Deaf to SIGTERM: only SIGKILL ends it, after the grace period.
      {"trap '' TERM; sleep 30; sleep 30", false},
  };
  for (const Case& each : cases) {
    Kept kept;
    platform::ProgramTimes times;
    times.deadlineMs = 300;
    times.graceMs = 300;
    auto start = std::chrono::steady_clock::now();
    platform::ProgramResult result =
        platform::runProgram("sh", {"-c", each.script}, "/", {}, kept, times);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(result.started) << each.script;
    EXPECT_TRUE(result.timedOut) << each.script;
    EXPECT_FALSE(result.ended) << each.script;
    EXPECT_LT(took, std::chrono::seconds(10)) << each.script;
    if (each.cleansUp) {
      EXPECT_EQ(result.exitCode, 7) << each.script;
    } else {
      EXPECT_EQ(result.exitCode, 128 + 9) << each.script;
    }
  }
}

TEST(Process, AProgramThatClosesItsOutputIsStillHeldToItsDeadline) {
  Kept kept;
  platform::ProgramTimes times;
  times.deadlineMs = 300;
  platform::ProgramResult result =
      platform::runProgram("sh", {"-c", "exec >/dev/null 2>&1; sleep 30"}, "/", {}, kept, times);
  EXPECT_TRUE(result.timedOut);
  EXPECT_EQ(result.exitCode, 128 + 15);
}

bool runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

// What the program started is gone after the deadline too (git's ssh, its
// remote helpers), whether it holds the outputs or has let them go.
TEST(Process, WhatTheProgramStartedIsGoneAfterItsDeadline) {
  const char* scripts[] = {
      "sleep 30 & echo $! >&2; wait",
      "(while :; do echo x; sleep 0.01; done) & echo $! >&2; wait",
      "sleep 30 </dev/null >/dev/null 2>&1 & echo $! >&2; exec >&- 2>&-; wait",
  };
  for (const char* script : scripts) {
    Kept kept;
    platform::ProgramTimes times;
    times.deadlineMs = 300;
    times.graceMs = 300;
    platform::ProgramResult result =
        platform::runProgram("sh", {"-c", script}, "/", {}, kept, times);
    EXPECT_TRUE(result.timedOut) << script;
    pid_t child = static_cast<pid_t>(std::stol(kept.err));
    // Killed: gone, or a zombie until init reaps it.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
      gone = !runs(child);
      if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone) << script << ": pid " << child << " still runs";
  }
}

TEST(Process, AProgramWithinItsDeadlineIsLeftAlone) {
  Kept kept;
  platform::ProgramTimes times;
  times.deadlineMs = 20000;
  platform::ProgramResult result = shell("echo hi; exit 4", kept);
  result = platform::runProgram("sh", {"-c", "echo hi; exit 4"}, "/", {}, kept, times);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 4);
}

TEST(Process, AMissingProgramIsNotStarted) {
  Kept kept;
  platform::ProgramResult result = platform::runProgram("/no/such/program", {}, "/", {}, kept);
  EXPECT_FALSE(result.started);
  EXPECT_NE(result.error.find("/no/such/program"), std::string::npos) << result.error;
  EXPECT_EQ(kept.calls, 0);
}

}  // namespace
