// SPDX-License-Identifier: Apache-2.0
// Locks the system ends with their holder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/files.h"

namespace {

// Checks that a lock on a path shuts out a second holder, both within one process and between two,
// and that it ends by unlock or by the holder's death. Each test works on its own file in the test
// folder, with the process id in the name so that parallel runs stay apart.
std::string lockPath(const char* name) {
  return std::string(::testing::TempDir()) + "/" + name + "." + std::to_string(getpid());
}

TEST(FileLock, TwoHoldersConflictEvenInOneProcess) {
  std::string path = lockPath("two");
  platform::FileLock first, second;
  ASSERT_EQ(first.tryLock(path), platform::FileLock::Status::held);
  EXPECT_TRUE(first.note("1 here\n"));
  EXPECT_EQ(second.tryLock(path), platform::FileLock::Status::busy);
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "1 here\n");
  first.unlock();
  EXPECT_EQ(second.tryLock(path), platform::FileLock::Status::held);
  EXPECT_EQ(platform::FileLock().tryLock("/no/such/folder/x.lock"),
            platform::FileLock::Status::failed);
  std::remove(path.c_str());
}

TEST(FileLock, AKilledHolderHoldsNothing) {
  // Built before the fork, since lockPath uses getpid() and the child would get another name.
  std::string path = lockPath("killed");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    platform::FileLock lock;
    char held = lock.tryLock(path) == platform::FileLock::Status::held ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char held = 0;
  // Blocks until the child has reported, so the parent's try cannot come first.
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_EQ(held, 'y');
  platform::FileLock mine;
  EXPECT_EQ(mine.tryLock(path), platform::FileLock::Status::busy);
  kill(holder, SIGKILL);
  // Waits for the child's end; a try before it could still find the lock busy.
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(mine.tryLock(path), platform::FileLock::Status::held);
  close(ready[0]);
  close(ready[1]);
  std::remove(path.c_str());
}

}  // namespace
