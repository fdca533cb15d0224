// SPDX-License-Identifier: Apache-2.0
// What the two ends of a provider host's channel share on Win32: the status
// of a pipe's error and the short wait for bytes.
#pragma once

#include <windows.h>

#include "platform/host_process.h"

namespace platform {
namespace win32 {

ChannelStatus statusOf(DWORD error);
// Looks for bytes in a pipe for spinUs microseconds (kReplySpinUs,
// kCallSpinUs) before the caller waits for them.
void spinForBytes(HANDLE pipe, int spinUs);

}  // namespace win32
}  // namespace platform
