// SPDX-License-Identifier: Apache-2.0
#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

StandardStreamsHidden::StandardStreamsHidden() : saved_{-1, -1} {
  std::fflush(stdout);
  std::fflush(stderr);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  for (int stream = 1; stream <= 2; ++stream) {
    // The copy is close-on-exec: no child holds the real stream through it.
    saved_[stream - 1] = fcntl(stream, F_DUPFD_CLOEXEC, 3);
    if (saved_[stream - 1] >= 0 && dup2(null, stream) < 0) {
      close(saved_[stream - 1]);
      saved_[stream - 1] = -1;
    }
  }
  close(null);
}

StandardStreamsHidden::~StandardStreamsHidden() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (int stream = 1; stream <= 2; ++stream) {
    int saved = saved_[stream - 1];
    if (saved < 0) continue;
    while (dup2(saved, stream) < 0) {
      // EINTR and EBUSY are the only failures dup2 can have here.
    }
    close(saved);
  }
}

}  // namespace platform
