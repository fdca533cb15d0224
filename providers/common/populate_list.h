// SPDX-License-Identifier: Apache-2.0
// SccPopulateList over a provider's SccQueryInfo: which of the host's files
// do not fit a command, by their status.
#pragma once

#include <functional>

#include "revbridge/scc_api.h"

namespace providers {

// What Get takes: every controlled file, or only those checked out to no one
// (a provider whose Get would overwrite a checked-out file).
enum class GetTakes { controlled, notCheckedOut };

// Whether a file of `status` fits `command`; a command the list does not
// know keeps every file.
bool fitsCommand(scc::Long command, scc::Long status, GetTakes get);

// The statuses of `names` from `queryInfo`, then `callback` told of each
// file that does not fit `command` (until it answers 0).  Folders
// (SCC_PL_DIR) are left as they are.
scc::Long populateList(
    scc::Long command, scc::Long count, char** names, scc::PopulateListProc callback,
    void* callerData, scc::Long* statuses, scc::Long flags, GetTakes get,
    const std::function<scc::Long(scc::Long count, char** names, scc::Long* statuses)>& queryInfo);

}  // namespace providers
