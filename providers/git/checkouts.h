// SPDX-License-Identifier: Apache-2.0
// The files checked out through revgit, listed in the repository's git
// folder, and the lock that keeps the list whole.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "providers/git/context.h"

namespace revgit {

// The files this repository has checked out, kept in its git folder: pairs
// of relative path and user.
struct Checkout {
  std::string relative;
  std::string user;
};
std::vector<Checkout> loadCheckouts(const Context& context);
bool saveCheckouts(const Context& context, const std::vector<Checkout>& checkouts);

// Held across a load, change and save of the list, and never while git
// runs: a lock on a file beside the list that the system ends with its
// holder (platform::FileLock), so that contexts of all processes working on
// one repository neither lose each other's changes nor check out one file
// twice, and a holder that is killed holds up no one.  What the lock file
// says (the holder, for messages) is no lock.  A holder is waited for
// kLockWaitMs at most.
constexpr int kLockWaitMs = 5000;
class CheckoutsLock {
 public:
  explicit CheckoutsLock(Context& context);
  ~CheckoutsLock();
  CheckoutsLock(const CheckoutsLock&) = delete;
  CheckoutsLock& operator=(const CheckoutsLock&) = delete;
  // False after the wait (the code to give is SCC_E_FILEISLOCKED) or when
  // the lock file cannot be made (SCC_E_ACCESSFAILURE); the message is out.
  bool held() const { return held_; }
  scc::Long failure() const { return failure_; }

 private:
  platform::FileLock lock_;
  bool held_ = false;
  scc::Long failure_ = scc::SCC_E_FILEISLOCKED;
};

// The user who has `relative` checked out in `checkouts`, or null.
const Checkout* checkoutOf(const std::vector<Checkout>& checkouts, const std::string& relative);

// Forgets the context's user's checkouts of `paths` (another's stay); a
// failure is counted in `outcome`.
void forgetCheckouts(Context& context, const std::set<std::string>& paths, Outcome& outcome);
// Lists `paths` as checked out by the context's user.
void rememberCheckouts(Context& context, const std::vector<std::string>& paths, Outcome& outcome);
// True (the lock's failure counted) when `lock` is not held.
bool lockFailed(Outcome& outcome, const CheckoutsLock& lock);
// Writes the list, or says that it could not.
void saveOrSay(Context& context, const std::vector<Checkout>& checkouts, Outcome& outcome);

}  // namespace revgit
