// SPDX-License-Identifier: Apache-2.0
#include "platform/clock.h"

namespace platform {

bool localTime(std::time_t when, std::tm* out) { return localtime_s(out, &when) == 0; }

}  // namespace platform
