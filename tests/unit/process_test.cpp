// SPDX-License-Identifier: Apache-2.0
// Programs with their output taken as it arrives.
#include <gtest/gtest.h>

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

TEST(Process, AMissingProgramIsNotStarted) {
  Kept kept;
  platform::ProgramResult result = platform::runProgram("/no/such/program", {}, "/", {}, kept);
  EXPECT_FALSE(result.started);
  EXPECT_NE(result.error.find("/no/such/program"), std::string::npos) << result.error;
  EXPECT_EQ(kept.calls, 0);
}

}  // namespace
