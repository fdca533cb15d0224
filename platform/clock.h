// SPDX-License-Identifier: Apache-2.0
// Local time for the trace log.
#pragma once

#include <ctime>

namespace platform {

// Thread-safe localtime: false when the time cannot be converted.
bool localTime(std::time_t when, std::tm* out);

}  // namespace platform
