// SPDX-License-Identifier: Apache-2.0
// The SCC operations of revsvn over one context; revsvn.cpp exports them.
#pragma once

#include "providers/common/entry_points.h"
#include "providers/svn/context.h"

namespace revsvn {

REVBRIDGE_SCC_OPERATIONS;

// Exactly what revsvn implements; checkouts take a comment (svn lock -m).
constexpr scc::Long kCapabilities = providers::kCapabilities | scc::SCC_CAP_COMMENTCHECKOUT;

}  // namespace revsvn
