// SPDX-License-Identifier: Apache-2.0
#include "platform/standard_streams.h"

namespace platform {

// A host is started with the channel's handles as the only ones it
// inherits (spawn_win32.cpp), never the standard ones: nothing to hide.
StandardStreamsHidden::StandardStreamsHidden() : saved_{-1, -1} {}

StandardStreamsHidden::~StandardStreamsHidden() = default;

}  // namespace platform
