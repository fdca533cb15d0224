// SPDX-License-Identifier: Apache-2.0
// What the two ends of a provider host's channel share on POSIX: the clock
// of their deadlines, the short wait for bytes, whole sends and the mapping
// of the shared memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {
namespace posix_channel {

long long nowMs();
// Looks for bytes for spinUs microseconds (kReplySpinUs, kCallSpinUs).
void spinForBytes(int socket, int spinUs);
bool sendAll(int socket, const void* data, std::size_t size);
std::uint8_t* mapShared(int file, std::size_t size);

}  // namespace posix_channel
}  // namespace platform
