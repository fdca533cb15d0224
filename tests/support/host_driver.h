// SPDX-License-Identifier: Apache-2.0
// What the tests of the provider host (on Linux and under Wine) drive it
// with: the calls they make through the bridge's client, each with its
// message, frames written by hand, and a callback that calls the provider
// again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/entry_points.h"
#include "core/host_client.h"
#include "platform/host_process.h"

namespace host_driver {

// SccInitialize as the caller "test"; the context it handed out in
// `*context`.
scc::Long initialize(EntryPoints& points, void** context);
scc::Long uninitialize(EntryPoints& points, void* context);
scc::Long getVersion(EntryPoints& points);
// SccOpenProject of project "p" for user "u" at `localPath`.
scc::Long openProject(EntryPoints& points, void* context, const char* localPath,
                      scc::TextOutProc textOut, bool textOutFixed = false);
// SccCheckout with the comment "c".
scc::Long checkout(EntryPoints& points, void* context, scc::Long count, char** names);
scc::Long queryInfo(EntryPoints& points, void* context, scc::Long count, char** names,
                    scc::Long* statuses);
scc::Long getCommandOptions(EntryPoints& points, void* context, scc::Long command,
                            scc::Options* options);

// Reads one frame from the host: its body, copied out of the shared memory
// when it lies there.
bool receiveFrame(platform::HostProcess* host, std::vector<std::uint8_t>* body);

// Starts `program` and greets it with a hello of `version` for `library`;
// the host with its answer in `*answer`, or null (and no host left) where
// a step failed.
platform::HostProcess* greeted(const char* program, const char* library, std::uint32_t version,
                               std::vector<std::uint8_t>* answer);

// A text-out callback that asks `calling` for its version from inside the
// callback: `heard` gets the text and then the answer.
extern HostClient* calling;
extern std::vector<std::string> heard;
scc::Long PLATFORM_CDECL askVersionWhileCalledBack(const char* text, scc::Long type);

}  // namespace host_driver
