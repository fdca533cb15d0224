// SPDX-License-Identifier: Apache-2.0
#include "providers/common/populate_list.h"

#include <algorithm>

namespace providers {

namespace {

// Measures the host's files against a command: populateList has the provider's query fill the
// statuses, then reports through the callback those that fitsCommand turns down. Everything rests
// on the status bits, so the query must succeed before a callback is made.
bool has(scc::Long status, scc::Long bits) { return (status & bits) != 0; }

}  // namespace

bool fitsCommand(scc::Long command, scc::Long status, GetTakes get) {
  // The invalid status is a marker and not a set of flags, so it is ruled out before its bits are
  // tested.
  bool controlled = status != scc::SCC_STATUS_INVALID && has(status, scc::SCC_STATUS_CONTROLLED);
  bool mine = controlled && has(status, scc::SCC_STATUS_OUTBYUSER);
  // A file out both to this user and to another counts as `mine`, not as `free`.
  bool free = controlled && !mine && !has(status, scc::SCC_STATUS_OUTOTHER);
  switch (command) {
    case scc::SCC_COMMAND_GET:
      return get == GetTakes::controlled ? controlled : free;
    case scc::SCC_COMMAND_CHECKOUT:
      return free;
    case scc::SCC_COMMAND_CHECKIN:
      return mine;
    case scc::SCC_COMMAND_UNCHECKOUT:
      // A controlled file marked deleted can be undone even when this user does not have it
      // checked out.
      return mine || (controlled && has(status, scc::SCC_STATUS_DELETED));
    case scc::SCC_COMMAND_ADD:
      return status == scc::SCC_STATUS_NOTCONTROLLED;
    case scc::SCC_COMMAND_DIFF:
      return controlled && !has(status, scc::SCC_STATUS_DELETED);
    case scc::SCC_COMMAND_REMOVE:
    case scc::SCC_COMMAND_HISTORY:
    case scc::SCC_COMMAND_PROPERTIES:
      return controlled;
    default:
      return true;
  }
}

scc::Long populateList(
    scc::Long command, scc::Long count, char** names, scc::PopulateListProc callback,
    void* callerData, scc::Long* statuses, scc::Long flags, GetTakes get,
    const std::function<scc::Long(scc::Long count, char** names, scc::Long* statuses)>& queryInfo) {
  if (count < 0 || (count > 0 && (names == nullptr || statuses == nullptr))) {
    return scc::SCC_E_NONSPECIFICERROR;
  }
  if ((flags & scc::SCC_PL_DIR) != 0) {
    std::fill(statuses, statuses + count, scc::SCC_STATUS_NOTCONTROLLED);
    return scc::SCC_OK;
  }
  if (queryInfo(count, names, statuses) != scc::SCC_OK) return scc::SCC_E_NONSPECIFICERROR;
  for (scc::Long i = 0; i < count && callback != nullptr; ++i) {
    // For a checkin, a controlled file that is not out to this user is reported, and one that is
    // out to this user is passed over in silence. An answer of 0 ends only the reports: all
    // statuses are already filled and the result is still SCC_OK.
    if (!fitsCommand(command, statuses[i], get) &&
        callback(callerData, 0, statuses[i], names[i]) == 0) {
      break;
    }
  }
  return scc::SCC_OK;
}

}  // namespace providers
