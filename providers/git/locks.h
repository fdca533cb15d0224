// SPDX-License-Identifier: Apache-2.0
// Exclusive checkouts through git-lfs file locking on the upstream's server:
// which files are lockable, taking and releasing their locks, and what the
// server says is locked, asked once per call and kept a few seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "providers/git/context.h"
#include "providers/git/remote.h"

namespace revgit {

// How long an answer of the lock server stands (git config
// revgit.lockCacheSeconds changes it; 0 asks on every call).
constexpr int kLockCacheSeconds = 5;

struct FileLock {
  std::string id;
  std::string path;  // relative to the top, '/' separators
  std::string owner;
  std::string lockedAt;  // as the server gave it, ISO 8601
  bool mine = false;     // the server counts it as the caller's
};

// The server's locks as of its last answer.  An answer is only taken when
// git-lfs really got one (git-lfs 3.3 prints an empty list and succeeds when
// the server cannot be reached or refuses): a failed ask keeps the last
// answer and its time.
class LockCache {
 public:
  bool known() const { return known_; }
  // Seconds since the last answer.
  std::int64_t age() const;
  bool fresh() const { return known_ && !stale_ && age() < seconds_; }
  // revgit.lockCacheSeconds, read when the project is opened or got.
  void keepFor(int seconds) { seconds_ = seconds; }
  const FileLock* find(const std::string& relative) const;
  const std::map<std::string, FileLock>& all() const { return locks_; }
  void take(std::map<std::string, FileLock> locks);
  // Our own lock or unlock changed the server: ask again next time.
  void invalidate() { stale_ = true; }
  // The last ask failed, with these words.
  void failed(std::string why) { why_ = std::move(why); }
  const std::string& why() const { return why_; }

 private:
  bool known_ = false;
  bool stale_ = false;
  std::int64_t answeredAt_ = 0;  // steady clock, ms
  int seconds_ = kLockCacheSeconds;
  std::map<std::string, FileLock> locks_;
  std::string why_;
};

// Whether the project has files to lock: git config revgit.lockAll, or a
// tracked file whose .gitattributes set `lockable`.  Kept in the context,
// with revgit.lockCacheSeconds.  `asked`: the settings (with kLockKeys among
// their keys) and the listing of lockableFiles() where the call has them.
bool findUsesLocks(Context& context, const Asked& asked = {});

// The keys findUsesLocks reads.
constexpr const char* kLockKeys = "revgit\\.(lockall|lockcacheseconds)";

// `git ls-files -z` of the lockable files of the whole work tree, run in
// `folder`, any folder in it; each name from the work tree's top.
ProcessResult lockableFiles(const Context& context, const std::string& folder);

// Which of `relatives` are lockable (all with revgit.lockAll).
std::set<std::string> lockableAmong(Context& context, const std::vector<std::string>& relatives);

// At open: lockable files are pushed only after git-lfs has checked the
// server's locks (lfs.<url>.locksverify true, git-lfs's hooks installed).
void protectPushes(Context& context, const Upstream& upstream);

// The server's locks, asked at most once per kLockCacheSeconds; when the
// server cannot be asked, the last answer (and text-out says how old it
// is).  Null when there has never been an answer.  `meanwhile` runs on
// this thread while the server is asked (it must not touch the lock
// cache), so that a QueryInfo waits for the slower of git and the server.
const LockCache* serverLocks(Context& context, const Upstream& upstream,
                             const std::function<void()>& meanwhile = nullptr);

// Locks one lockable file for the caller: SCC_OK, or SCC_E_FILEOUTEXCLUSIVE
// (someone else holds it: one sentence names them and since when),
// SCC_E_CONNECTIONFAILURE, SCC_E_NOTAUTHORIZED, SCC_E_NONSPECIFICERROR, the
// message out.  A lock the caller already holds counts as taken.
scc::Long lockFile(Context& context, const Upstream& upstream, const std::string& relative);

// Releases the caller's lock of one file: SCC_OK (also when there was none)
// or the failure's code, the message out.
scc::Long unlockFile(Context& context, const Upstream& upstream, const std::string& relative);

// Lockable files not checked out here (`out`) are made read-only, as
// git-lfs intends but does not do itself after a clone or checkout.
// `asked.lockable`: the listing of lockableFiles() where the call has it.
void enforceReadOnly(Context& context, const std::set<std::string>& out, const Asked& asked = {});

// The statuses of the locks: another's OUTOTHER | OUTEXCLUSIVE, the
// caller's CHECKEDOUT | OUTBYUSER | OUTEXCLUSIVE.
void markLocks(const LockCache& locks, const std::vector<Target>& targets,
               std::vector<scc::Long>* statuses);

// "locked by NAME since WHEN" for a message, of a lock.
std::string heldBy(const FileLock& lock);

// Lines for SccRunScc's summary: my locks and how many others hold.
std::vector<std::string> lockSummary(Context& context);

}  // namespace revgit
