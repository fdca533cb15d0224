// SPDX-License-Identifier: Apache-2.0
// The exported SCC entry points of revsvn, over its operations.
#include "providers/svn/operations.h"

REVBRIDGE_SCC_ENTRY_POINTS(revsvn)
