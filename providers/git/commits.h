// SPDX-License-Identifier: Apache-2.0
// Commits of revgit's operations.
#pragma once

#include <string>
#include <vector>

#include "providers/git/context.h"

namespace revgit {

// Commits exactly `paths` with `message`; what git printed goes out as
// information.
bool commitPaths(Context& context, const std::vector<std::string>& paths,
                 const std::string& message, Outcome& outcome);

// Makes a commit from a scratch index that starts as HEAD and is changed by
// `steps`, so the commit holds exactly those changes whatever else is staged
// in the real index.  The hooks git commit runs run here too, in its order,
// with the scratch index as the one committed.  The real index takes
// `paths` as the commit has them before HEAD moves, so that a process ended
// at any moment leaves them committed or merely staged, never staged for
// their undoing.  The commit's parent is the HEAD the scratch index started
// from, and HEAD moves only if it is still there: a commit made meanwhile is
// never undone.
bool commitFromScratchIndex(Context& context, const std::vector<std::vector<std::string>>& steps,
                            const std::vector<std::string>& paths, const std::string& message,
                            Outcome& outcome);

// The commit HEAD names; empty on an unborn branch.
std::string headCommit(Context& context);

// A merge is in progress (git's MERGE_HEAD), left by git or by a Get.
bool mergeInProgress(const Context& context);

// Whether a line of the file starts as git's conflict markers do.
bool hasConflictMarkers(const std::string& path);

// The files git still has in conflict.
std::vector<std::string> conflictedFiles(Context& context);

// Finishes a merge in progress: `paths` staged as resolved, then git's own
// commit of the whole merge (its hooks run); the files still in conflict
// are named when there are any (SCC_E_CHECKINCONFLICT).
bool commitMerge(Context& context, const std::vector<std::string>& paths,
                 const std::string& message, Outcome& outcome);

}  // namespace revgit
