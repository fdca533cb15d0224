// SPDX-License-Identifier: Apache-2.0
// A thread that runs one function and is joined before it goes.
#pragma once

#include <functional>

namespace platform {

struct ThreadState;

class Thread {
 public:
  // Runs `work` on a new thread; where none can be made, runs it at once.
  explicit Thread(std::function<void()> work);
  // Joins the thread.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

 private:
  ThreadState* state_;
};

}  // namespace platform
