// SPDX-License-Identifier: Apache-2.0
#include "providers/git/checkouts.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/files.h"

namespace revgit {
namespace {

// Keeps the list of checked-out files in the repository's git folder and guards changes to it with
// a lock file beside it. The list is a run of NUL-terminated fields, path and user in turn.
// rememberCheckouts() and forgetCheckouts() take the lock, load the list, change it and save it
// whole; the load has to come after the lock, or another process's change would be overwritten.
// Failures are told to the user and counted in the caller's Outcome.
const char kCheckoutsFile[] = "revgit-checkouts";
const char kCheckoutsLockFile[] = "revgit-checkouts.lock";

}  // namespace

// A list that cannot be read comes back empty, the same as no checkouts. Fields are taken in
// pairs, so a last field without a partner, such as an empty one after the final NUL, is ignored.
std::vector<Checkout> loadCheckouts(const Context& context) {
  std::vector<Checkout> checkouts;
  std::string content;
  if (!readFile(context.gitDir + "/" + kCheckoutsFile, &content)) return checkouts;
  std::vector<std::string> fields = splitOn(content, '\0');
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    checkouts.push_back({fields[i], fields[i + 1]});
  }
  return checkouts;
}

bool saveCheckouts(const Context& context, const std::vector<Checkout>& checkouts) {
  std::string content;
  for (const Checkout& checkout : checkouts) {
    content += checkout.relative;
    content += '\0';
    content += checkout.user;
    content += '\0';
  }
  std::string path = context.gitDir + "/" + kCheckoutsFile;
  // An empty list is stored as no file at all, which loadCheckouts() reads back as empty.
  if (checkouts.empty()) return platform::removeFile(path);
  return replaceFile(path, content);
}

namespace {

// "process 123 on host" of a lock file's "123 host".
struct LockHolder {
  unsigned long process = 0;
  std::string machine;
  bool known = false;
};

LockHolder holderOf(const std::string& content) {
  LockHolder holder;
  std::size_t blank = content.find(' ');
  // Without a blank, npos + 1 wraps to 0 and the search is harmless; the next line then rejects
  // the content. "123 host\n" gives blank 3 and end 8, so process 123 and machine "host". Text
  // without an end after the machine's name leaves the holder unknown.
  std::size_t end = content.find_first_of(" \n", blank + 1);
  if (blank == std::string::npos || end == std::string::npos) return holder;
  holder.process = std::strtoul(content.substr(0, blank).c_str(), nullptr, 10);
  holder.machine = content.substr(blank + 1, end - blank - 1);
  holder.known = holder.process != 0 && !holder.machine.empty();
  return holder;
}

}  // namespace

CheckoutsLock::CheckoutsLock(Context& context) {
  std::string path = context.gitDir + "/" + kCheckoutsLockFile;
  int waited = 0;
  int pause = 1;
  for (;;) {
    platform::FileLock::Status status = lock_.tryLock(path);
    if (status == platform::FileLock::Status::held) {
      held_ = true;
      lock_.note(std::to_string(platform::processId()) + " " + platform::machineName() + "\n");
      return;
    }
    if (status == platform::FileLock::Status::failed) {
      failure_ = scc::SCC_E_ACCESSFAILURE;
      say(context, scc::SCC_MSG_ERROR,
          "revgit: the lock file " + shown(context, path) + " could not be made or locked");
      return;
    }
    // Tested after a failed try, so the lock is tried once more after the last sleep. The pauses
    // run 1, 2, 4, 8, 16, 32 and then 50 ms; only they are counted, not the time spent in
    // tryLock(). Past the limit failure_ keeps its initial SCC_E_FILEISLOCKED.
    if (waited >= kLockWaitMs) break;
    platform::sleepMilliseconds(pause);
    waited += pause;
    pause = std::min(pause * 2, 50);
  }
  std::string content;
  readFile(path, &content);
  // Serves the message only: the holder may have let go or changed since the last try, and an
  // unreadable note just leaves the name out.
  LockHolder holder = holderOf(content);
  say(context, scc::SCC_MSG_ERROR,
      "revgit: the list of checked-out files is locked" +
          (holder.known ? " by process " + std::to_string(holder.process) + " on " + holder.machine
                        : std::string()) +
          "; try again when that process has finished with it");
}

CheckoutsLock::~CheckoutsLock() {
  // What the file says is only who holds it: no one now.
  if (held_) lock_.note("");
}

// Both sides are compared by pathKey(), not by their spelling. The pointer goes into `checkouts`
// and is good only until that vector changes.
const Checkout* checkoutOf(const std::vector<Checkout>& checkouts, const std::string& relative) {
  std::string key = platform::pathKey(relative);
  for (const Checkout& checkout : checkouts) {
    if (platform::pathKey(checkout.relative) == key) return &checkout;
  }
  return nullptr;
}

bool lockFailed(Outcome& outcome, const CheckoutsLock& lock) {
  if (lock.held()) return false;
  outcome.fail(lock.failure());
  return true;
}

void saveOrSay(Context& context, const std::vector<Checkout>& checkouts, Outcome& outcome) {
  if (saveCheckouts(context, checkouts)) return;
  say(context, scc::SCC_MSG_ERROR, "revgit: the list of checked-out files could not be written");
  outcome.fail(scc::SCC_E_ACCESSFAILURE);
}

void forgetCheckouts(Context& context, const std::set<std::string>& paths, Outcome& outcome) {
  std::set<std::string> keys;
  for (const std::string& path : paths) keys.insert(platform::pathKey(path));
  // Only the caller's own: another user's checkout is theirs to end.
  auto listed = [&](const Checkout& c) {
    return c.user == context.user && keys.count(platform::pathKey(c.relative)) != 0;
  };
  // Nothing to forget needs no lock: a checkout made meanwhile is a new one.
  std::vector<Checkout> now = loadCheckouts(context);
  if (std::none_of(now.begin(), now.end(), listed)) return;
  CheckoutsLock lock(context);
  if (lockFailed(outcome, lock)) return;
  // Loaded again because the list may have changed between the first look and getting the lock;
  // saving the earlier copy would undo that change.
  std::vector<Checkout> checkouts = loadCheckouts(context);
  std::size_t before = checkouts.size();
  checkouts.erase(std::remove_if(checkouts.begin(), checkouts.end(), listed), checkouts.end());
  if (checkouts.size() != before) saveOrSay(context, checkouts, outcome);
}

void rememberCheckouts(Context& context, const std::vector<std::string>& paths, Outcome& outcome) {
  CheckoutsLock lock(context);
  if (lockFailed(outcome, lock)) return;
  std::vector<Checkout> checkouts = loadCheckouts(context);
  std::set<std::string> known;
  for (const Checkout& c : checkouts) known.insert(platform::pathKey(c.relative));
  for (const std::string& path : paths) {
    // insert() reports false for a key already there, so a path named twice is listed once, and a
    // file already checked out keeps its entry and user, even when that is someone else.
    if (known.insert(platform::pathKey(path)).second) checkouts.push_back({path, context.user});
  }
  saveOrSay(context, checkouts, outcome);
}

}  // namespace revgit
