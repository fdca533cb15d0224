// SPDX-License-Identifier: Apache-2.0
// Exclusive checkouts over git-lfs's file locking.  Every call to the lock
// server runs `git lfs` with git-lfs's trace on, because only the trace says
// whether the server answered (providers/common/git_lfs.h).
#include "providers/git/locks.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/thread.h"
#include "providers/common/git_lfs.h"
#include "providers/git/checkouts.h"

namespace revgit {
namespace {

using scc::Long;

// The steady clock does not jump when the system time is set, so the age of a cached answer stays
// right. Its values mean something only as differences within this process.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// git answers a subcommand it cannot find with "git: 'lfs' is not a git command" on its error
// output, so the text is what tells a missing git-lfs from a server that failed.
bool lfsMissing(const ProcessResult& result) {
  return contains(result.err, "is not a git command") || contains(result.err, "'lfs' is not");
}

// The trace comes back in the result's `err`, mixed with git-lfs's own messages. Callers pass that
// text to readLfsTrace before they judge the exit code.
ProcessResult runLfs(Context& context, const Upstream& upstream,
                     const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"lfs"};
  argv.insert(argv.end(), args.begin(), args.end());
  providers::RunLimits limits;
  // The trace holds the server's answers, a page of locks each.
  limits.keptErrors = 16u << 20;
  return runOnRemote(context, upstream, argv,
                     {{providers::kGitLfsTraceVariable, providers::kGitLfsTraceValue}}, limits);
}

// An entry that is no object gives a lock with an empty path, which askServer drops. Absent keys
// become empty strings, while a key of another type than string makes value() throw, which
// askServer catches.
FileLock lockOf(const nlohmann::json& entry, bool mine) {
  FileLock lock;
  lock.mine = mine;
  if (!entry.is_object()) return lock;
  lock.id = entry.value("id", "");
  lock.path = entry.value("path", "");
  lock.lockedAt = entry.value("locked_at", "");
  auto owner = entry.find("owner");
  if (owner != entry.end() && owner->is_object()) lock.owner = owner->value("name", "");
  return lock;
}

// revgit.lockAll and revgit.lockCacheSeconds, in one git call.
void readLockSettings(Context& context, const ConfigEntries* asked, bool* all, int* seconds) {
  *all = false;
  *seconds = kLockCacheSeconds;
  ConfigEntries read;
  // Settings handed in by the caller must have been read with kLockKeys among their keys,
  // otherwise the defaults stand.
  if (asked == nullptr) read = readConfigEntries(context, context.top, kLockKeys);
  for (const ConfigEntry& entry : asked != nullptr ? *asked : read) {
    // A key without a value is true.
    const std::string& key = entry.key;
    std::string value = entry.hasValue ? entry.value : "true";
    std::string lower;
    // Only ASCII letters are lowered, whatever the locale: 'T' is 84 and becomes 116, 't'.
    for (char c : value) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    // git lists section and variable names in lower case, hence the spelling compared here.
    // Entries are taken in order, so a later one overrides an earlier one.
    if (key == "revgit.lockall") {
      *all = lower == "true" || lower == "yes" || lower == "on" || lower == "1";
    } else if (key == "revgit.lockcacheseconds") {
      char* rest = nullptr;
      long number = std::strtol(value.c_str(), &rest, 10);
      // Accepted are 0 to 86399. "30" gives 30 and "0" makes every call ask, while "-1", "86400",
      // "abc" or a key without a value leave the number as it was.
      if (rest != value.c_str() && number >= 0 && number < 86400) {
        *seconds = static_cast<int>(number);
      }
    }
  }
}

// Made on first use. openProject resets context.locks, so a reference from here must not be kept
// across an open.
LockCache& cacheOf(Context& context) {
  if (!context.locks) context.locks = std::make_shared<LockCache>();
  return *context.locks;
}

// The failure of a call to the lock server in words and as a code.
Long lockServerFailure(Context& context, const Upstream& upstream, const ProcessResult& result,
                       const providers::LfsExchange& exchange, const std::string& what) {
  std::string server = "the lock server of " + upstream.remote;
  Long code = scc::SCC_E_NONSPECIFICERROR;
  std::string sentence = "git lfs " + what + " failed";
  int status = exchange.last();
  // The order of the cases matters: each later one is reached only when the earlier ones do not
  // explain the failure. A result that fits none keeps the general sentence and
  // SCC_E_NONSPECIFICERROR.
  if (result.timedOut) {
    code = scc::SCC_E_CONNECTIONFAILURE;
    sentence = server + " did not answer within " + std::to_string(upstream.timeoutSeconds) +
               " s (revgit.networkTimeout sets the limit)";
  } else if (!result.started) {
    // gitFailure reports this one itself, so the function returns before its own message.
    return gitFailure(context, result, "lfs " + what, scc::SCC_E_NONSPECIFICERROR);
  } else if (exchange.refused()) {
    code = scc::SCC_E_NOTAUTHORIZED;
    sentence = server + " refused you (" +
               (status == 403 ? std::string("no permission to lock there")
                              : std::string("git's credential helper has no valid login")) +
               ")";
  } else if (lfsMissing(result)) {
    // Must come before the test for no statuses: without git-lfs there is no exchange either, and
    // the user would be told that the server could not be reached.
    sentence = "git-lfs is not installed, so lockable files cannot be locked";
  } else if (exchange.statuses.empty()) {
    code = scc::SCC_E_CONNECTIONFAILURE;
    sentence = server + " could not be reached";
  }
  say(context, scc::SCC_MSG_ERROR, "revgit: " + sentence);
  if (!exchange.words.empty()) say(context, scc::SCC_MSG_ERROR, exchange.words);
  return code;
}

// Asks the server for every lock, ours and theirs; false when it did not
// answer (`why` says so).
bool askServer(Context& context, const Upstream& upstream, std::map<std::string, FileLock>* locks,
               std::string* why) {
  ProcessResult result = runLfs(context, upstream, {"locks", "--verify", "--json"});
  providers::LfsExchange exchange = providers::readLfsTrace(result.err);
  // Success of the process alone is not enough. An empty list taken without an answer would
  // replace the cached locks and make files held by others look free.
  if (!succeeded(result) || !exchange.answered()) {
    if (lfsMissing(result)) {
      *why = "git-lfs is not installed";
      return false;
    }
    *why = result.timedOut
               ? "it did not answer within " + std::to_string(upstream.timeoutSeconds) + " s"
           : exchange.statuses.empty() ? "it could not be reached"
                                       : "it answered HTTP " + std::to_string(exchange.last());
    if (!exchange.words.empty()) *why += ": " + exchange.words;
    return false;
  }
  // Covers both text that is not JSON and entries with fields of the wrong type. `locks` may then
  // be partly filled, so callers use it only when the result is true.
  try {
    nlohmann::json answer = nlohmann::json::parse(result.out);
    // "ours" is read first, so a path named in both lists ends up as another user's lock. A list
    // that is absent or no array counts as empty.
    for (const char* side : {"ours", "theirs"}) {
      auto list = answer.find(side);
      if (list == answer.end() || !list->is_array()) continue;
      for (const nlohmann::json& entry : *list) {
        FileLock lock = lockOf(entry, side[0] == 'o');
        if (!lock.path.empty()) (*locks)[lock.path] = lock;
      }
    }
  } catch (const nlohmann::json::exception&) {
    *why = "git lfs gave no list of locks";
    return false;
  }
  return true;
}

std::string ageText(std::int64_t seconds) {
  // Whole minutes start at two and are rounded down: 119 gives "119 s", 120 and 179 both give "2
  // min".
  if (seconds < 120) return std::to_string(seconds) + " s";
  return std::to_string(seconds / 60) + " min";
}

}  // namespace

// Rounded down to whole seconds: 4999 ms is 4, still fresh under a limit of 5, and 5000 ms is not.
// Under a limit of 0 no answer is ever fresh. The value means nothing before the first take(),
// which is why fresh() tests known_ first.
std::int64_t LockCache::age() const { return (nowMs() - answeredAt_) / 1000; }

// The pointer leads into the cache's own map and is good only until the next take().
const FileLock* LockCache::find(const std::string& relative) const {
  auto found = locks_.find(relative);
  return found == locks_.end() ? nullptr : &found->second;
}

// The answer replaces the former one whole, so locks released on the server disappear here too.
// Nothing sets known_ back to false: after one answer there is always something to fall back on.
void LockCache::take(std::map<std::string, FileLock> locks) {
  locks_ = std::move(locks);
  known_ = true;
  stale_ = false;
  answeredAt_ = nowMs();
  why_.clear();
}

// `top` and --full-name make the listing the same from any folder of the work tree.
// --no-literal-pathspecs keeps git from reading the pattern as a file name if literal pathspecs
// are set in the environment. The attr pattern matches files whose attribute is set, the same rule
// as "set" in lockableAmong.
ProcessResult lockableFiles(const Context& context, const std::string& folder) {
  return runGit(
      context, folder,
      {"--no-literal-pathspecs", "ls-files", "--full-name", "-z", "--", ":(top,attr:lockable)"});
}

bool findUsesLocks(Context& context, const Asked& asked) {
  int seconds = kLockCacheSeconds;
  readLockSettings(context, asked.config, &context.lockAll, &seconds);
  // Changes only how long an answer stands. An answer already in the cache is kept and measured
  // against the new limit.
  cacheOf(context).keepFor(seconds);
  context.usesLocks = context.lockAll;
  if (!context.usesLocks) {
    ProcessResult listed;
    if (asked.lockable == nullptr) listed = lockableFiles(context, context.top);
    const ProcessResult& result = asked.lockable != nullptr ? *asked.lockable : listed;
    // With lockAll the listing is not looked at. Otherwise a failed listing counts as no lockable
    // files, which turns off every step that depends on usesLocks.
    context.usesLocks = succeeded(result) && !result.out.empty();
  }
  return context.usesLocks;
}

std::set<std::string> lockableAmong(Context& context, const std::vector<std::string>& relatives) {
  std::set<std::string> lockable;
  if (relatives.empty() || !context.usesLocks) return lockable;
  if (context.lockAll) return std::set<std::string>(relatives.begin(), relatives.end());
  // "<path>\0lockable\0<value>\0" per path.
  std::vector<std::string> fields;
  Records records('\0', [&](const std::string& field) { fields.push_back(field); });
  ProcessResult result =
      runGit(context, context.top, withPaths({"check-attr", "-z", "lockable"}, relatives), {},
             records.consumer());
  records.finish();
  if (!succeeded(result)) return lockable;
  // Steps through whole triples. With a.psd, lockable, set, b.c, lockable, unspecified there are 6
  // fields, so i is 0 and 3, and only a.psd is inserted.
  for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
    if (fields[i + 2] == "set") lockable.insert(fields[i]);
  }
  return lockable;
}

void protectPushes(Context& context, const Upstream& upstream) {
  if (!context.usesLocks || !upstream.on) return;
  ProcessResult url = runGit(context, context.top, {"remote", "get-url", upstream.remote});
  std::string remoteUrl = trimmed(url.out);
  if (!succeeded(url) || remoteUrl.empty()) return;
  // git-lfs finds lfs.<url>.* by the longest URL that starts its endpoint's.
  std::string key = "lfs." + remoteUrl + ".locksverify";
  ProcessResult current = runGit(context, context.top, {"config", "--get", key});
  // The exit code of `config --get` is not tested because an absent key also fails; its output is
  // then empty and the key is written. A value that is already true is left alone, so opening
  // again does not rewrite the configuration.
  if (trimmed(current.out) != "true") {
    ProcessResult set = runGit(context, context.top, {"config", key, "true"});
    if (!succeeded(set)) gitFailure(context, set, "config", scc::SCC_E_NONSPECIFICERROR);
  }
  // The pre-push hook is what checks the locks; git-lfs installs it only
  // with `git lfs install` or `update`.
  if (!platform::isFileEntry(context.gitDir + "/hooks/pre-push")) {
    ProcessResult update = runGit(context, context.top, {"lfs", "update"});
    if (!succeeded(update)) {
      say(context, scc::SCC_MSG_WARNING,
          "revgit: git lfs update failed, so pushes do not check the server's locks: " +
              trimmed(update.err + update.out));
    }
  }
}

// `meanwhile` runs exactly once on every path, also when no server is asked: queryInfo does its
// git status in it and has no result otherwise. A null return also stands for locks not in use or
// sync being off.
const LockCache* serverLocks(Context& context, const Upstream& upstream,
                             const std::function<void()>& meanwhile) {
  if (!context.usesLocks || !upstream.on) {
    if (meanwhile) meanwhile();
    return nullptr;
  }
  LockCache& cache = cacheOf(context);
  if (cache.fresh()) {
    if (meanwhile) meanwhile();
    return &cache;
  }
  // The ask writes only into these locals. The cache is changed after the block below, on the
  // calling thread, so it needs no lock of its own; the block must therefore not end before the
  // ask has.
  std::map<std::string, FileLock> locks;
  std::string why;
  bool answered = false;
  auto asking = [&] { answered = askServer(context, upstream, &locks, &why); };
  if (meanwhile) {
    // The ask only runs git-lfs and reads its answer; its messages wait
    // for this thread.  Where no thread can be made, one after the other.
    platform::Thread ask(asking);
    meanwhile();
  } else {
    asking();
  }
  if (answered) {
    cache.take(std::move(locks));
    return &cache;
  }
  // Kept even when an older answer is returned, since lockSummary reads the reason from the cache.
  cache.failed(why);
  if (cache.known()) {
    say(context, scc::SCC_MSG_WARNING,
        "revgit: the lock server of " + upstream.remote + " could not be asked (" + why +
            "); the locks shown are its answer of " + ageText(cache.age()) + " ago");
    return &cache;
  }
  say(context, scc::SCC_MSG_WARNING,
      "revgit: the lock server of " + upstream.remote + " could not be asked (" + why +
          "); who has lockable files checked out is not known");
  return nullptr;
}

// Without an owner and a time this gives "locked by another user". Callers put "is" or "yours,"
// before it, so it has to stay a bare phrase.
std::string heldBy(const FileLock& lock) {
  return "locked by " + (lock.owner.empty() ? std::string("another user") : lock.owner) +
         (lock.lockedAt.empty() ? "" : " since " + lock.lockedAt);
}

Long lockFile(Context& context, const Upstream& upstream, const std::string& relative) {
  LockCache& cache = cacheOf(context);
  ProcessResult result = runLfs(context, upstream, {"lock", "--json", relative});
  providers::LfsExchange exchange = providers::readLfsTrace(result.err);
  // Done before the outcome is judged: a call that timed out or failed may still have changed the
  // server.
  cache.invalidate();
  if (succeeded(result) && exchange.answered()) return scc::SCC_OK;
  // HTTP 409 is the server's conflict answer: a lock on this path exists already. It may be the
  // caller's own, for example from an earlier checkout, so the list is asked before refusing.
  if (exchange.last() == 409) {
    // Held: by whom, from the server's list.
    std::map<std::string, FileLock> locks;
    std::string why;
    if (askServer(context, upstream, &locks, &why)) {
      // Copied, not moved, because `locks` is searched right after.
      cache.take(locks);
      auto found = locks.find(relative);
      if (found != locks.end() && found->second.mine) return scc::SCC_OK;
      if (found != locks.end()) {
        say(context, scc::SCC_MSG_ERROR,
            "revgit: " + shown(context, relative) + " is " + heldBy(found->second) +
                " on the lock server of " + upstream.remote);
        return scc::SCC_E_FILEOUTEXCLUSIVE;
      }
    }
    // Reached when the list could not be had or no longer names the path. The lock was not granted
    // either way, so the file is still refused, only without a name.
    say(context, scc::SCC_MSG_ERROR,
        "revgit: " + shown(context, relative) +
            " is locked by another user on the lock server of " + upstream.remote);
    return scc::SCC_E_FILEOUTEXCLUSIVE;
  }
  return lockServerFailure(context, upstream, result, exchange, "lock");
}

Long unlockFile(Context& context, const Upstream& upstream, const std::string& relative) {
  LockCache& cache = cacheOf(context);
  ProcessResult result = runLfs(context, upstream, {"unlock", "--json", relative});
  providers::LfsExchange exchange = providers::readLfsTrace(result.err);
  cache.invalidate();
  if (succeeded(result) && exchange.answered()) return scc::SCC_OK;
  // No lock to release: the file is free already.
  if (exchange.answered() && contains(result.err + result.out, "no matching locks")) {
    return scc::SCC_OK;
  }
  return lockServerFailure(context, upstream, result, exchange, "unlock");
}

void enforceReadOnly(Context& context, const std::set<std::string>& out, const Asked& asked) {
  if (!context.usesLocks) return;
  std::vector<std::string> files;
  // The listing handed in names only files with the attribute, so it cannot serve lockAll, where
  // every tracked file is meant.
  if (!context.lockAll && asked.lockable != nullptr) {
    if (!succeeded(*asked.lockable)) return;
    files = splitNul(asked.lockable->out);
  } else {
    Records records('\0', [&](const std::string& file) { files.push_back(file); });
    ProcessResult result =
        context.lockAll
            ? runGit(context, context.top, {"ls-files", "-z"}, {}, records.consumer())
            : runGit(context, context.top,
                     {"--no-literal-pathspecs", "ls-files", "-z", "--", ":(attr:lockable)"}, {},
                     records.consumer());
    records.finish();
    if (!succeeded(result)) return;
  }
  for (const std::string& file : files) {
    // Files checked out here stay writable. The comparison is by exact text, both sides being
    // paths from the work tree's top with '/' separators.
    if (out.count(file) != 0) continue;
    // A tracked file that is absent from the work tree also fails here; the second test keeps that
    // from causing a warning.
    if (!platform::makeReadOnly(context.top + "/" + file) &&
        platform::isFileEntry(context.top + "/" + file)) {
      say(context, scc::SCC_MSG_WARNING,
          "revgit: " + shown(context, file) + " could not be made read-only");
    }
  }
}

// `statuses` runs parallel to `targets` and must be at least as long. The lock bits are added to
// those queryStatuses found, and only for controlled files, so a lock on a path not tracked here
// shows nothing.
void markLocks(const LockCache& locks, const std::vector<Target>& targets,
               std::vector<Long>* statuses) {
  if (locks.all().empty()) return;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].error != scc::SCC_OK) continue;
    const FileLock* lock = locks.find(targets[i].relative);
    if (lock == nullptr || ((*statuses)[i] & scc::SCC_STATUS_CONTROLLED) == 0) continue;
    (*statuses)[i] |= lock->mine ? scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER |
                                       scc::SCC_STATUS_OUTEXCLUSIVE
                                 : scc::SCC_STATUS_OUTOTHER | scc::SCC_STATUS_OUTEXCLUSIVE;
  }
}

std::vector<std::string> lockSummary(Context& context) {
  std::vector<std::string> lines;
  if (!context.usesLocks) return lines;
  Upstream upstream = findUpstream(context);
  const LockCache* locks = serverLocks(context, upstream);
  if (locks == nullptr) {
    // serverLocks has just stored the reason when the ask failed. With sync off no server was
    // asked, so the reason comes from the upstream instead.
    lines.push_back("Locks: not known (" +
                    (upstream.on ? cacheOf(context).why() : "sync is off: " + upstream.why) + ")");
    return lines;
  }
  std::string mine;
  int others = 0;
  for (const auto& entry : locks->all()) {
    if (entry.second.mine) {
      mine += (mine.empty() ? "" : ", ") + shown(context, entry.first);
    } else {
      ++others;
    }
  }
  // Reads for example "Locks on origin: mine a.psd, b.psd; 2 held by others (as of 3 s ago)". The
  // age is left out for an answer less than a second old.
  lines.push_back("Locks on " + upstream.remote + ": mine " + (mine.empty() ? "none" : mine) +
                  "; " + std::to_string(others) + " held by others" +
                  (locks->age() > 0 ? " (as of " + ageText(locks->age()) + " ago)" : ""));
  return lines;
}

}  // namespace revgit
