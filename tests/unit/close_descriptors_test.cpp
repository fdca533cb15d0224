// SPDX-License-Identifier: Apache-2.0
// closeDescriptorsFrom, each way: what a provider host closes of the bridge's
// process.  Each case runs in a child process, whose descriptors it may close.
#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/host_process.h"

namespace {

using platform::CloseWay;

// 0: those from 40 on closed, those below kept; otherwise which check failed.
int closeInChild(CloseWay way) {
  int null = open("/dev/null", O_RDONLY);
  if (null < 0) return 10;
  for (int descriptor : {12, 40, 41, 200}) {
    if (dup2(null, descriptor) != descriptor) return 11;
  }
  platform::closeDescriptorsFrom(40, way);
  for (int descriptor : {40, 41, 200}) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) return 20 + (descriptor % 100);
  }
  if (fcntl(12, F_GETFD) == -1) return 30;
  if (fcntl(STDERR_FILENO, F_GETFD) == -1) return 31;
  return 0;
}

TEST(CloseDescriptors, EveryWayClosesFromTheFirstOnAndKeepsTheOthers) {
  for (CloseWay way : {CloseWay::systemCall, CloseWay::procList, CloseWay::eachNumber}) {
    SCOPED_TRACE(static_cast<int>(way));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(closeInChild(way));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
  }
}

}  // namespace
