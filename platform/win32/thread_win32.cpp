// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "platform/thread.h"

namespace platform {

// Shared by the Thread object and the running thread; the destructor frees it only after the wait.
struct ThreadState {
  std::function<void()> work;
  HANDLE thread = nullptr;
};

namespace {

DWORD WINAPI run(LPVOID state) {
  static_cast<ThreadState*>(state)->work();
  return 0;
}

}  // namespace

Thread::Thread(std::function<void()> work) : state_(new ThreadState{std::move(work)}) {
  state_->thread = CreateThread(nullptr, 0, run, state_, 0, nullptr);
  // If no thread can be created, the work runs here and is finished before the constructor
  // returns.
  if (state_->thread == nullptr) state_->work();
}

Thread::~Thread() {
  if (state_->thread != nullptr) {
    WaitForSingleObject(state_->thread, INFINITE);
    CloseHandle(state_->thread);
  }
  delete state_;
}

}  // namespace platform
