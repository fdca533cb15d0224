// SPDX-License-Identifier: Apache-2.0
// This process's standard output and error, kept from what it starts.
#pragma once

namespace platform {

// While one lives, standard output and error are the null device, so that
// what the process starts meanwhile (a provider's host, and whatever that
// provider starts in turn) neither writes into them nor holds them open
// after it; then they are what they were.  What the process itself writes
// there meanwhile is lost too.  On Win32 the hosts inherit no standard
// handle in any case, and this changes nothing.
class StandardStreamsHidden {
 public:
  StandardStreamsHidden();
  ~StandardStreamsHidden();
  StandardStreamsHidden(const StandardStreamsHidden&) = delete;
  StandardStreamsHidden& operator=(const StandardStreamsHidden&) = delete;

 private:
  int saved_[2];  // copies of descriptors 1 and 2, -1 where none was made
};

}  // namespace platform
