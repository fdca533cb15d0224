// SPDX-License-Identifier: Apache-2.0
// The SCC operations of revgit over one context; revgit.cpp exports them.
#pragma once

#include "providers/common/entry_points.h"
#include "providers/git/context.h"

namespace revgit {

REVBRIDGE_SCC_OPERATIONS;

// The capabilities revgit reports: exactly what it implements.
constexpr scc::Long kCapabilities = providers::kCapabilities;

}  // namespace revgit
