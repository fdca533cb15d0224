// SPDX-License-Identifier: Apache-2.0
#include <pthread.h>

#include "platform/thread.h"

namespace platform {

struct ThreadState {
  std::function<void()> work;
  pthread_t thread{};
  bool started = false;
};

namespace {

void* run(void* state) {
  static_cast<ThreadState*>(state)->work();
  return nullptr;
}

}  // namespace

Thread::Thread(std::function<void()> work) : state_(new ThreadState{std::move(work)}) {
  state_->started = pthread_create(&state_->thread, nullptr, run, state_) == 0;
  // When no thread could be created, the work runs here on the caller's thread, before the
  // constructor returns.
  if (!state_->started) state_->work();
}

Thread::~Thread() {
  // Must come before the delete: the new thread runs `work` from inside this state until it ends.
  if (state_->started) pthread_join(state_->thread, nullptr);
  delete state_;
}

}  // namespace platform
