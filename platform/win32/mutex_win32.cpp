// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "platform/mutex.h"

namespace platform {

// A slim reader/writer lock, taken exclusively: it needs no cleanup and
// starts unlocked.
struct MutexState {
  SRWLOCK lock = SRWLOCK_INIT;
};

Mutex::Mutex() : state_(new MutexState) {}

Mutex::~Mutex() { delete state_; }

void Mutex::lock() { AcquireSRWLockExclusive(&state_->lock); }

void Mutex::unlock() { ReleaseSRWLockExclusive(&state_->lock); }

}  // namespace platform
