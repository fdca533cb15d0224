// SPDX-License-Identifier: Apache-2.0
#include <pthread.h>

#include "platform/mutex.h"

namespace platform {

// A pthread mutex kept on the heap behind Mutex, destroyed before its memory is freed; a thread
// must not lock it twice.
struct MutexState {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};

Mutex::Mutex() : state_(new MutexState) {}

Mutex::~Mutex() {
  pthread_mutex_destroy(&state_->mutex);
  delete state_;
}

void Mutex::lock() { pthread_mutex_lock(&state_->mutex); }

void Mutex::unlock() { pthread_mutex_unlock(&state_->mutex); }

}  // namespace platform
