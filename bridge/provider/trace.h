// SPDX-License-Identifier: Apache-2.0
// The levels of the trace log.  A line of level N is written while the
// record's traceLevel is N or more (`traceLevel >= kLevelFiles`); 0 or less
// writes nothing, and a level above kLevelFiles writes what kLevelFiles does.
#pragma once

#include <cstdint>

// The markers around every provider call, the "Setting tracing in" line,
// the capability report, and what went wrong: loading the provider, the
// registry files left out, a failing host, a call after _uninitialize.
constexpr std::int32_t kLevelCalls = 1;
// The version markers, the names handed to diff and properties, and the
// parameters of opening and locating a project.
constexpr std::int32_t kLevelArguments = 2;
// The command numbers of the option calls and the bridge's own steps of
// returning and resetting the project path.
constexpr std::int32_t kLevelSteps = 3;
// Every file list, status line and message line, the project path details
// and the populate-list details.
constexpr std::int32_t kLevelFiles = 4;
