// SPDX-License-Identifier: Apache-2.0
// The exported SCC entry points of revgit, over its operations.
#include "providers/git/operations.h"

REVBRIDGE_SCC_ENTRY_POINTS(revgit)
