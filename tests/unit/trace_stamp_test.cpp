// SPDX-License-Identifier: Apache-2.0
// The trace log's time stamps against the precise wall clock that other
// programs (a JVM among them) read.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bridge/provider/scc_interface.h"
#include "tests/unit/scratch_folder.h"

namespace {

std::string contentOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

timespec preciseNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// The seconds a "MM/DD/YY HH:MM:SS SCCIH> " stamp names, or -1.
time_t stampSeconds(const std::string& line) {
  std::tm local{};
  if (std::sscanf(line.c_str(), "%2d/%2d/%2d %2d:%2d:%2d SCCIH> ", &local.tm_mon, &local.tm_mday,
                  &local.tm_year, &local.tm_hour, &local.tm_min, &local.tm_sec) != 6) {
    return -1;
  }
  local.tm_mon -= 1;
  local.tm_year += 100;
  local.tm_isdst = -1;
  return mktime(&local);
}

TEST(TraceStamp, NoLineIsStampedBeforeTheMomentItWasAskedFor) {
  ScratchFolder folder{{"REVBRIDGE_REGISTRY"}};
  ASSERT_TRUE(folder.ok());
  SccInterface record("Software\\Nothing");
  const std::string file = folder.path() + "/stamps.log";
  record.setTracing(1, file.c_str());

  // Lines are written until the precise clock has entered a new second and
  // gone 20 ms past it: any clock that shows the old second a tick longer
  // is caught in that stretch.
  const timespec first = preciseNow();
  int lines = 0;
  for (;;) {
    std::remove(file.c_str());
    const timespec before = preciseNow();
    record.trace("a line");
    const std::string line = contentOf(file);
    ASSERT_LE(before.tv_sec, stampSeconds(line))
        << line << " at " << before.tv_sec << "." << before.tv_nsec << " after " << lines;
    ++lines;
    if (before.tv_sec > first.tv_sec && before.tv_nsec > 20 * 1000 * 1000) break;
  }
  record.setTracing(0, nullptr);
}

}  // namespace
