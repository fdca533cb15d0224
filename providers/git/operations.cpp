// SPDX-License-Identifier: Apache-2.0
// The SCC operations in git terms.
#include "providers/git/operations.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "providers/common/comment.h"
#include "providers/common/populate_list.h"
#include "providers/git/checkouts.h"
#include "providers/git/commits.h"
#include "providers/git/locks.h"
#include "providers/git/remote.h"

namespace revgit {
namespace {

using scc::Long;

// The longest record of `git log` taken for a history: its subject may be
// far longer than a path, though not without end.
constexpr std::size_t kLongestSubject = 1u << 20;

// A newline ends a line, so "a\r\nb\n" gives "a" and "b" with no empty line after them.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    result.push_back(trimmed(text.substr(start, end - start)));
    start = end + 1;
  }
  return result;
}

// True when at least one of the bits is set, not when all are; uncheckout and history pass two
// bits to mean either.
bool has(Long status, Long bits) { return (status & bits) != 0; }

// Names resolved, their errors counted, and their statuses from one git call.
struct Batch {
  // The two vectors run side by side: statuses[i] belongs to targets[i], so neither may be sorted
  // or filtered alone.
  std::vector<Target> targets;
  std::vector<Long> statuses;
};

// False means that git itself failed and there are no statuses to go by. Names that did not
// resolve merely mark the outcome, and the result is still true, so the good files of a batch are
// handled.
bool prepare(Context& context, Long count, char** names, Outcome& outcome, Batch* batch) {
  batch->targets = resolve(context, count, names, outcome);
  Long failure = scc::SCC_OK;
  if (!queryStatuses(context, batch->targets, &batch->statuses, &failure)) {
    outcome.fail(failure);
    return false;
  }
  return true;
}

// Calls `each(target, status)` for every target whose name resolved.
template <typename Each>
void forEachResolved(Batch& batch, Each each) {
  for (std::size_t i = 0; i < batch.targets.size(); ++i) {
    if (batch.targets[i].error == scc::SCC_OK) each(batch.targets[i], batch.statuses[i]);
  }
}

// The innermost folder between the work tree's top and the target that
// holds a .git of its own (a submodule, another repository), relative to
// the top; empty when there is none.
std::string innerWorkTree(const Context& context, const Target& target) {
  std::string found;
  for (std::size_t slash = target.relative.find('/'); slash != std::string::npos;
       slash = target.relative.find('/', slash + 1)) {
    std::string git = context.top + "/" + target.relative.substr(0, slash) + "/.git";
    if (platform::isDirectory(git) || platform::isFileEntry(git)) {
      found = target.relative.substr(0, slash);
    }
  }
  return found;
}

void rejectUncontrolled(Context& context, Outcome& outcome, Target& target) {
  std::string inner = innerWorkTree(context, target);
  reject(context, outcome, target, scc::SCC_E_FILENOTCONTROLLED,
         inner.empty() ? std::string("not under git's control")
                       : "not under this work tree's control: it belongs to the work tree " +
                             shown(context, inner) +
                             " (a submodule or another repository), a project of its own");
}

std::vector<std::string> relativesOf(const std::vector<Target*>& targets) {
  std::vector<std::string> result;
  for (const Target* target : targets) result.push_back(target->relative);
  return result;
}

// The comment of an operation that commits: git makes no commit without a
// message, and neither does revgit.
bool commentText(Context& context, const char* comment, std::string* utf8, Outcome& outcome) {
  providers::Comment converted = providers::commentToUtf8(context.encoding, comment, utf8);
  if (converted == providers::Comment::text) return true;
  say(context, scc::SCC_MSG_ERROR, std::string("revgit: ") + providers::commentProblem(converted));
  outcome.fail(scc::SCC_E_NONSPECIFICERROR);
  return false;
}

// Puts both the index entry and the working file back to HEAD, so local changes to these paths are
// lost; callers must choose them with care. An empty list returns early, as git checkout without
// paths is a different command.
bool restoreFromHead(Context& context, const std::vector<std::string>& paths, Outcome& outcome) {
  if (paths.empty()) return true;
  ProcessResult result = runGit(context, context.top, withPaths({"checkout", "-q", "HEAD"}, paths));
  if (succeeded(result)) return true;
  outcome.fail(gitFailure(context, result, "checkout", scc::SCC_E_NONSPECIFICERROR));
  return false;
}

// The work tree and git folder that hold `folder`; false with git's result
// when there is none.
bool findWorkTree(const Context& context, const std::string& folder, std::string* top,
                  std::string* gitDir, ProcessResult* result) {
  *result = runGit(context, folder, {"rev-parse", "--show-toplevel", "--absolute-git-dir"});
  if (!succeeded(*result)) return false;
  // git answers in the order asked, the top folder first and the git folder second; fewer than two
  // lines means there is no usable work tree.
  std::vector<std::string> answer = lines(result->out);
  if (answer.size() < 2 || answer[0].empty()) return false;
  *top = platform::canonicalPath(answer[0]);
  *gitDir = platform::canonicalPath(answer[1]);
  return true;
}

// The keys of the project's own settings (projectSettings).
constexpr const char* kProjectKeys = "user\\.name|remote\\.origin\\.url";

// user.name and remote.origin.url among the settings, where set.
void projectSettings(const ConfigEntries& entries, std::string* userName, std::string* remote) {
  for (const ConfigEntry& entry : entries) {
    if (!entry.hasValue) continue;
    if (entry.key == "user.name") *userName = entry.value;
    if (entry.key == "remote.origin.url") *remote = entry.value;
  }
}

// The caller's user, or git's user.name written into an empty user buffer.
std::string settleUser(const Context& context, char* user, const std::string& gitUser) {
  std::string given;
  if (user != nullptr && user[0] != '\0' && context.encoding.toUtf8(user, &given)) return given;
  // A name too long for the buffer leaves it empty rather than cut short; the full name is still
  // returned.
  if (user != nullptr && !copyOut(context, gitUser, user, scc::SCC_USER_SIZE)) user[0] = '\0';
  return gitUser;
}

// "git version 2.39.5" and its kin, as `git --version` said: at least 2.20.
bool checkVersion(Context& context, const ProcessResult& result, Long* code) {
  if (!succeeded(result)) {
    *code = gitFailure(context, result, "--version", scc::SCC_E_INITIALIZEFAILED);
    if (*code != scc::SCC_E_ACCESSFAILURE) *code = scc::SCC_E_INITIALIZEFAILED;
    return false;
  }
  int major = 0, minor = 0;
  if (std::sscanf(result.out.c_str(), "git version %d.%d", &major, &minor) == 2 &&
      (major > 2 || (major == 2 && minor >= 20))) {
    context.gitRunsHooks = major > 2 || minor >= 36;
    return true;
  }
  say(context, scc::SCC_MSG_ERROR,
      "revgit: git 2.20 or newer is needed, found: " + trimmed(result.out));
  *code = scc::SCC_E_INITIALIZEFAILED;
  return false;
}

// The files of the named folders that git tracks (SCC_GET_ALL).
bool filesOfFolders(Context& context, std::vector<Target>& folders, bool recursive,
                    Outcome& outcome, std::vector<Target>* files) {
  std::vector<std::string> paths;
  for (Target& folder : folders) {
    if (folder.error == scc::SCC_OK) paths.push_back(folder.relative);
  }
  // Without a path git ls-files would list the whole work tree, so if no folder resolved there
  // must be no call at all.
  if (paths.empty()) return true;
  Records records('\0', [&](const std::string& file) {
    if (file.empty()) return;
    // ls-files goes into subfolders by itself, so a get that is not recursive filters here. For
    // the folder "src", "src/a.c" has no slash after position 4 and is taken, while "src/lib/b.c"
    // has one and is not.
    bool direct = std::any_of(paths.begin(), paths.end(), [&](const std::string& folder) {
      return file.compare(0, folder.size() + 1, folder + "/") == 0 &&
             file.find('/', folder.size() + 1) == std::string::npos;
    });
    if (!recursive && !direct) return;
    // These targets come from git's own listing and skip resolveTargets, so relative and path are
    // filled in by hand and the caller's name stays unset.
    Target target;
    target.relative = file;
    target.path = context.top + "/" + file;
    files->push_back(target);
  });
  ProcessResult result =
      runGit(context, context.top, withPaths({"ls-files", "-z"}, paths), {}, records.consumer());
  if (!succeeded(result)) {
    outcome.fail(gitFailure(context, result, "ls-files", scc::SCC_E_NONSPECIFICERROR));
    return false;
  }
  // Comes after the check, so half a name from a run that was cut short does not become a target.
  records.finish();
  return true;
}

// The files checked out here, by relative path.
std::set<std::string> checkedOutHere(const Context& context) {
  std::set<std::string> out;
  for (const Checkout& checkout : loadCheckouts(context)) out.insert(checkout.relative);
  return out;
}

// Releases the caller's locks of the lockable ones among `paths` (their
// change, if any, is published); the files whose lock stays are listed in
// `kept`.  Never before publishing: the lock guards the change.
void releaseLocks(Context& context, const Upstream& upstream, const std::vector<std::string>& paths,
                  std::set<std::string>* kept) {
  std::set<std::string> lockable = lockableAmong(context, paths);
  if (lockable.empty() || !upstream.on) return;
  for (const std::string& path : lockable) {
    if (unlockFile(context, upstream, path) != scc::SCC_OK) {
      say(context, scc::SCC_MSG_ERROR,
          "revgit: " + shown(context, path) +
              ": the lock could not be released, so it stays yours on the server; undo the "
              "checkout to release it later");
      kept->insert(path);
    }
  }
}

// Ends the caller's checkouts of `paths`, whose change is published or
// undone: their locks are released first, and a file whose lock stays stays
// checked out (to undo later, which releases it).
void endCheckouts(Context& context, const Upstream& upstream, const std::vector<std::string>& paths,
                  Outcome& outcome) {
  std::set<std::string> kept;
  releaseLocks(context, upstream, paths, &kept);
  std::set<std::string> released;
  for (const std::string& path : paths) {
    if (kept.count(path) == 0) released.insert(path);
  }
  forgetCheckouts(context, released, outcome);
  if (!kept.empty()) {
    rememberCheckouts(context, std::vector<std::string>(kept.begin(), kept.end()), outcome);
  }
  if (context.usesLocks) enforceReadOnly(context, checkedOutHere(context));
}

// A lockable file changed here while another user holds its lock (made
// writable by hand, say) is not checked in: the server would refuse the push
// anyway (locksverify), and the other user's work comes first.
void refuseLockedByOthers(Context& context, const Upstream& upstream, Outcome& outcome,
                          std::vector<Target*>* chosen) {
  if (!context.usesLocks || !upstream.on || chosen->empty()) return;
  std::set<std::string> lockable = lockableAmong(context, relativesOf(*chosen));
  if (lockable.empty()) return;
  const LockCache* locks = serverLocks(context, upstream);
  if (locks == nullptr) return;
  std::vector<Target*> kept;
  for (Target* target : *chosen) {
    const FileLock* lock =
        lockable.count(target->relative) != 0 ? locks->find(target->relative) : nullptr;
    if (lock != nullptr && !lock->mine) {
      reject(context, outcome, *target, scc::SCC_E_FILEOUTEXCLUSIVE,
             "is " + heldBy(*lock) + "; check it out when it is free");
    } else {
      kept.push_back(target);
    }
  }
  *chosen = kept;
}

}  // namespace

Long initialize(Context** context, char* sccName, Long* capabilities, char* auxPathLabel,
                Long* checkoutCommentLength, Long* commentLength) {
  auto* created = new (std::nothrow) Context;
  if (created == nullptr) return scc::SCC_E_INITIALIZEFAILED;
  created->gitProgram = providers::findProgram(providers::kGitProgram, platform::RegistryView::own,
                                               platform::registryTextToUtf8)
                            .path;
  providers::describe({"Git", "Git repository:", kCapabilities, 0, 4096}, sccName, capabilities,
                      auxPathLabel, checkoutCommentLength, commentLength);
  *context = created;
  return scc::SCC_OK;
}

Long openProject(Context& context, char* user, const char* localPath, char* auxProjPath,
                 scc::TextOutProc textOut, Long flags) {
  context.projectOpen = false;
  context.textOut = textOut;
  std::string folder;
  if (!resolveFolder(context, localPath, &folder)) return scc::SCC_E_INVALIDFILEPATH;
  // What opening asks git, two processes at a time side by side: its
  // version and the lockable files on one thread, the work tree and the
  // settings of every step on this one.  (More at once made forks under
  // qemu-user hang now and then.)  git finds the repository from `folder`
  // as it would from the work tree's top; the answers are read in the order
  // of the checks.
  std::string top, gitDir;
  ProcessResult version, result, lockable;
  ConfigEntries settings;
  bool found = false;
  {
    platform::Thread versionAndLockable([&] {
      version = runGit(context, ".", {"--version"});
      lockable = lockableFiles(context, folder);
    });
    found = findWorkTree(context, folder, &top, &gitDir, &result);
    settings = readConfigEntries(context, folder,
                                 std::string(kProjectKeys) + "|" + kUpstreamKeys + "|" + kLockKeys);
  }
  Long code = scc::SCC_OK;
  if (!checkVersion(context, version, &code)) return code;
  bool created = false;
  if (!found) {
    if (!result.started)
      return gitFailure(context, result, "rev-parse", scc::SCC_E_INITIALIZEFAILED);
    bool noRepository = result.err.find("not a git repository") != std::string::npos;
    if (!noRepository || (flags & scc::SCC_OP_CREATEIFNEW) == 0) {
      return gitFailure(context, result, "rev-parse", scc::SCC_E_UNKNOWNPROJECT) ==
                     scc::SCC_E_ACCESSFAILURE
                 ? scc::SCC_E_ACCESSFAILURE
                 : scc::SCC_E_UNKNOWNPROJECT;
    }
    ProcessResult init = runGit(context, folder, {"init", "-q"});
    if (!succeeded(init) || !findWorkTree(context, folder, &top, &gitDir, &result)) {
      gitFailure(context, succeeded(init) ? result : init, "init",
                 scc::SCC_E_COULDNOTCREATEPROJECT);
      return scc::SCC_E_COULDNOTCREATEPROJECT;
    }
    created = true;
    say(context, scc::SCC_MSG_INFO, "revgit: created a git repository in " + shown(context, top));
    // Asked before the repository was there: asked again of it.
    settings = readConfigEntries(context, top, kProjectKeys);
  }
  // A new repository's settings are asked again by each step.
  Asked asked;
  if (!created) asked = {&settings, &lockable};
  std::string gitUser, remote;
  projectSettings(settings, &gitUser, &remote);
  context.user = settleUser(context, user, gitUser);
  if (auxProjPath != nullptr &&
      (remote.empty() || !copyOut(context, remote, auxProjPath, scc::kTextSize))) {
    copyPathOut(context, top, auxProjPath, scc::kTextSize);
  }
  context.top = top;
  context.gitDir = gitDir;
  context.projectOpen = true;
  removeLeftovers(gitDir);
  context.locks.reset();
  Upstream upstream = findUpstream(context, asked);
  if (findUsesLocks(context, asked)) {
    protectPushes(context, upstream);
    enforceReadOnly(context, checkedOutHere(context), asked);
  }
  return created ? scc::SCC_I_PROJECTCREATED : scc::SCC_OK;
}

Long getProjPath(Context& context, char* user, char* projectName, const char* localPath,
                 char* auxProjPath, scc::Bool* isNew) {
  std::string folder;
  if (!resolveFolder(context, localPath, &folder)) return scc::SCC_E_NONSPECIFICERROR;
  std::string top, gitDir, gitUser, remote;
  ProcessResult result;
  // The work tree and the settings side by side: git finds the same
  // repository (or none) from `folder` for both.
  ConfigEntries settings;
  bool found = false;
  {
    platform::Thread settingsOf(
        [&] { settings = readConfigEntries(context, folder, kProjectKeys); });
    found = findWorkTree(context, folder, &top, &gitDir, &result);
  }
  projectSettings(settings, &gitUser, &remote);
  settleUser(context, user, gitUser);
  if (!found) {
    if (!result.started)
      return gitFailure(context, result, "rev-parse", scc::SCC_E_NONSPECIFICERROR);
    // Only a folder in no repository is a project that could be made; a
    // repository without a work tree (bare, or its .git folder) is not one.
    bool noRepository = result.err.find("not a git repository") != std::string::npos;
    if (!noRepository) {
      gitFailure(context, result, "rev-parse", scc::SCC_E_NONSPECIFICERROR);
      return scc::SCC_E_NONSPECIFICERROR;
    }
    if (isNew == nullptr || *isNew == 0) {
      gitFailure(context, result, "rev-parse", scc::SCC_E_UNKNOWNPROJECT);
      return scc::SCC_E_UNKNOWNPROJECT;
    }
    // The repository is made when the project is opened with CREATEIFNEW.
    if (!copyPathOut(context, folder, projectName, scc::kTextSize)) {
      return scc::SCC_E_NONSPECIFICERROR;
    }
    if (auxProjPath != nullptr) copyPathOut(context, folder, auxProjPath, scc::kTextSize);
    *isNew = 1;
    return scc::SCC_OK;
  }
  if (!copyPathOut(context, top, projectName, scc::kTextSize)) {
    say(context, scc::SCC_MSG_ERROR, "revgit: the work tree's path is too long");
    return scc::SCC_E_NONSPECIFICERROR;
  }
  if (auxProjPath != nullptr &&
      (remote.empty() || !copyOut(context, remote, auxProjPath, scc::kTextSize))) {
    copyPathOut(context, top, auxProjPath, scc::kTextSize);
  }
  if (isNew != nullptr) *isNew = 0;
  return scc::SCC_OK;
}

Long get(Context& context, Long count, char** names, Long flags) {
  if (Long refused = requireOpen(context)) return refused;
  // git updates a branch, not single files: the whole branch comes first,
  // and the names decide which files the caller hears about.
  std::set<std::string> brought;
  Upstream upstream = findUpstream(context);
  if (upstream.on) {
    if (Long failed = bringBranch(context, upstream, &brought)) return failed;
  }
  Outcome outcome;
  Batch batch;
  if ((flags & scc::SCC_GET_ALL) != 0) {
    std::vector<Target> folders = resolve(context, count, names, outcome);
    if (!filesOfFolders(context, folders, (flags & scc::SCC_GET_RECURSIVE) != 0, outcome,
                        &batch.targets)) {
      return outcome.code;
    }
    Long failure = scc::SCC_OK;
    if (!queryStatuses(context, batch.targets, &batch.statuses, &failure)) return failure;
  } else if (!prepare(context, count, names, outcome, &batch)) {
    return outcome.code;
  }
  std::vector<std::string> restore;
  forEachResolved(batch, [&](Target& target, Long status) {
    if (!has(status, scc::SCC_STATUS_CONTROLLED)) {
      rejectUncontrolled(context, outcome, target);
    } else if (has(status, scc::SCC_STATUS_OUTBYUSER)) {
      reject(context, outcome, target, scc::SCC_E_FILEISCHECKEDOUT,
             "checked out (or changed); check it in or undo the checkout first");
    } else {
      if (brought.count(target.relative) != 0) {
        say(context, scc::SCC_MSG_INFO,
            "revgit: " + display(context, target) + ": brought from " + upstream.remote);
      }
      restore.push_back(target.relative);
    }
  });
  restoreFromHead(context, restore, outcome);
  // What Get brought may make files lockable (nothing brought, nothing new).
  if ((context.usesLocks || !brought.empty()) && findUsesLocks(context)) {
    enforceReadOnly(context, checkedOutHere(context));
  }
  return outcome.code;
}

Long checkout(Context& context, Long count, char** names, const char* /*comment*/) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  std::vector<Target> targets = resolve(context, count, names, outcome);
  // Whether git tracks a file is all a checkout needs of git: the index,
  // not the work tree.
  std::vector<bool> tracked;
  Long failure = scc::SCC_OK;
  if (!trackedTargets(context, targets, &tracked, &failure)) return failure;
  // The check and the change of the list are one step for all processes;
  // git runs after it, so that no git runs under the lock.
  std::vector<std::string> missing;
  std::vector<Target*> chosen;
  {
    CheckoutsLock lock(context);
    if (lockFailed(outcome, lock)) return outcome.code;
    std::vector<Checkout> checkouts = loadCheckouts(context);
    std::unordered_map<std::string, const Checkout*> out;
    for (const Checkout& checkout : checkouts)
      out[platform::pathKey(checkout.relative)] = &checkout;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      Target& target = targets[i];
      if (target.error != scc::SCC_OK) continue;
      std::string key = platform::pathKey(target.relative);
      auto holder = out.find(key);
      if (!tracked[i]) {
        rejectUncontrolled(context, outcome, target);
      } else if (holder != out.end()) {
        const std::string& user = holder->second->user;
        reject(context, outcome, target, scc::SCC_E_ALREADYCHECKEDOUT,
               "already checked out by " + (user.empty() ? "you" : user));
      } else if (taken.insert(key).second) {
        if (!platform::isFileEntry(target.path)) missing.push_back(target.relative);
        chosen.push_back(&target);
      }
    }
    std::size_t before = checkouts.size();
    for (Target* target : chosen) checkouts.push_back({target->relative, context.user});
    if (checkouts.size() != before) saveOrSay(context, checkouts, outcome);
    if (outcome.code == scc::SCC_E_ACCESSFAILURE) return outcome.code;
  }
  // What could not be had is forgotten again.
  std::set<std::string> failed;
  if (!restoreFromHead(context, missing, outcome)) failed.insert(missing.begin(), missing.end());
  // A lockable file is checked out by locking it on the upstream's server;
  // one that cannot be locked stays read-only and is forgotten.
  std::set<std::string> lockable = lockableAmong(context, relativesOf(chosen));
  Upstream upstream;
  if (!lockable.empty()) upstream = findUpstream(context);
  for (Target* target : chosen) {
    if (failed.count(target->relative) != 0) continue;
    if (lockable.count(target->relative) != 0) {
      if (!upstream.on) {
        say(context, scc::SCC_MSG_WARNING,
            "revgit: " + display(context, *target) +
                " is lockable but is checked out here only: " + upstream.why);
      } else if (Long locked = lockFile(context, upstream, target->relative)) {
        target->error = locked;
        outcome.fail(locked);
        failed.insert(target->relative);
        platform::makeReadOnly(target->path);
        continue;
      }
    }
    if (!platform::makeWritable(target->path)) {
      reject(context, outcome, *target, scc::SCC_E_ACCESSFAILURE, "could not be made writable");
      failed.insert(target->relative);
    }
  }
  if (!failed.empty()) {
    Outcome forgetting;
    forgetCheckouts(context, failed, forgetting);
  }
  return outcome.code;
}

namespace {

// Refuses a target another user has checked out: SCC_E_FILEOUTEXCLUSIVE,
// naming them.  True when it was refused.
bool refuseOthers(Context& context, Outcome& outcome, Target& target, Long status,
                  const std::vector<Checkout>& checkouts) {
  if (!has(status, scc::SCC_STATUS_OUTOTHER)) return false;
  const Checkout* holder = checkoutOf(checkouts, target.relative);
  reject(context, outcome, target, scc::SCC_E_FILEOUTEXCLUSIVE,
         "checked out by " + (holder != nullptr ? holder->user : std::string("another user")));
  return true;
}

// The list, when a target of the batch is checked out by another user.
std::vector<Checkout> othersCheckouts(Context& context, const Batch& batch) {
  for (Long status : batch.statuses) {
    if (has(status, scc::SCC_STATUS_OUTOTHER)) return loadCheckouts(context);
  }
  return {};
}

}  // namespace

Long checkin(Context& context, Long count, char** names, const char* comment, Long flags) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  Batch batch;
  if (!prepare(context, count, names, outcome, &batch)) return outcome.code;
  // A file merged by an earlier check-in is checked in as the user left it;
  // during a merge, checking in a file in conflict says it is resolved.
  std::set<std::string> merged = loadMerged(context);
  bool merging = mergeInProgress(context);
  std::vector<Target*> chosen;
  std::vector<Checkout> checkouts = othersCheckouts(context, batch);
  forEachResolved(batch, [&](Target& target, Long status) {
    if (!platform::isFileEntry(target.path)) {
      reject(context, outcome, target, scc::SCC_E_FILENOTEXIST, "no such file");
    } else if (!has(status, scc::SCC_STATUS_CONTROLLED)) {
      rejectUncontrolled(context, outcome, target);
    } else if (refuseOthers(context, outcome, target, status, checkouts)) {
    } else if (has(status, scc::SCC_STATUS_MERGED) && hasConflictMarkers(target.path)) {
      reject(context, outcome, target, scc::SCC_E_CHECKINCONFLICT,
             "still holds conflict markers (<<<<<<<); resolve them first");
    } else if (has(status, scc::SCC_STATUS_MERGED) && merged.count(target.relative) == 0 &&
               !merging) {
      reject(context, outcome, target, scc::SCC_E_CHECKINCONFLICT, "has unresolved conflicts");
    } else if (!has(status, scc::SCC_STATUS_OUTBYUSER)) {
      reject(context, outcome, target, scc::SCC_E_NOTCHECKEDOUT, "neither checked out nor changed");
    } else {
      chosen.push_back(&target);
    }
  });
  Upstream upstream = findUpstream(context);
  refuseLockedByOthers(context, upstream, outcome, &chosen);
  std::string message;
  if (chosen.empty() || !commentText(context, comment, &message, outcome)) return outcome.code;
  std::vector<std::string> paths = relativesOf(chosen);
  std::string parent = headCommit(context);
  if (merging) {
    // The merge's commit: the named files resolved, with what the merge
    // staged already.
    if (!commitMerge(context, paths, message, outcome)) return outcome.code;
  } else if (!commitPaths(context, paths, message, outcome)) {
    return outcome.code;
  }
  if (upstream.on) {
    // Published, or taken back with the change kept in the files.
    std::vector<std::string> keptOut;
    Long published = publish(context, upstream, headCommit(context), parent, paths, &keptOut);
    if (published != scc::SCC_OK) {
      if (!keptOut.empty()) rememberCheckouts(context, keptOut, outcome);
      outcome.fail(published);
      return outcome.code;
    }
  }
  forgetMerged(context, paths);
  if ((flags & scc::SCC_KEEP_CHECKEDOUT) == 0) {
    // Published: now the locks may go (with sync off no lock was taken).
    endCheckouts(context, upstream, paths, outcome);
  } else {
    rememberCheckouts(context, paths, outcome);
  }
  return outcome.code;
}

Long uncheckout(Context& context, Long count, char** names) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  Batch batch;
  if (!prepare(context, count, names, outcome, &batch)) return outcome.code;
  std::vector<Target*> chosen;
  std::vector<Checkout> checkouts = othersCheckouts(context, batch);
  forEachResolved(batch, [&](Target& target, Long status) {
    if (!has(status, scc::SCC_STATUS_CONTROLLED)) {
      rejectUncontrolled(context, outcome, target);
    } else if (refuseOthers(context, outcome, target, status, checkouts)) {
    } else if (!has(status, scc::SCC_STATUS_OUTBYUSER | scc::SCC_STATUS_DELETED)) {
      reject(context, outcome, target, scc::SCC_E_NOTCHECKEDOUT, "not checked out");
    } else {
      chosen.push_back(&target);
    }
  });
  std::vector<std::string> paths = relativesOf(chosen);
  if (mergeInProgress(context)) {
    for (const std::string& path : paths) {
      say(context, scc::SCC_MSG_WARNING,
          "revgit: " + shown(context, path) +
              ": a merge is in progress; undoing discards this file's part of it (its resolution "
              "or the other side's changes): the file is as in HEAD again");
    }
  }
  if (!restoreFromHead(context, paths, outcome)) return outcome.code;
  forgetMerged(context, paths);
  // Restored first, then released: nothing the lock guarded is left.  The
  // upstream is looked for only where there are locks to release.
  endCheckouts(context, context.usesLocks ? findUpstream(context) : Upstream(), paths, outcome);
  return outcome.code;
}

Long add(Context& context, Long count, char** names, const char* comment, const Long* fileFlags) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  Batch batch;
  if (!prepare(context, count, names, outcome, &batch)) return outcome.code;
  std::vector<Target*> texts, binaries;
  std::vector<std::string> keep;
  for (std::size_t i = 0; i < batch.targets.size(); ++i) {
    Target& target = batch.targets[i];
    Long status = batch.statuses[i];
    Long options = fileFlags != nullptr ? fileFlags[i] : 0;
    if (target.error != scc::SCC_OK) continue;
    std::string why;
    if (Long refused = refusesAdd(context, target, status, options, &why)) {
      reject(context, outcome, target, refused, why);
    } else {
      (has(options, scc::SCC_FILETYPE_BINARY) ? binaries : texts).push_back(&target);
      if (has(options, scc::SCC_KEEP_CHECKEDOUT)) keep.push_back(target.relative);
    }
  }
  // Binary files go in byte for byte: no line-end conversion.
  std::vector<std::vector<std::string>> steps;
  std::vector<std::string> added;
  for (bool binary : {false, true}) {
    std::vector<std::string> paths = relativesOf(binary ? binaries : texts);
    if (paths.empty()) continue;
    std::vector<std::string> args;
    if (binary) args = {"-c", "core.autocrlf=false", "-c", "core.safecrlf=false"};
    args.insert(args.end(), {"add", "-f"});
    steps.push_back(withPaths(args, paths));
    added.insert(added.end(), paths.begin(), paths.end());
  }
  std::string message;
  if (added.empty() || !commentText(context, comment, &message, outcome)) return outcome.code;
  if (!commitFromScratchIndex(context, steps, added, message, outcome)) return outcome.code;
  if (!keep.empty()) rememberCheckouts(context, keep, outcome);
  return outcome.code;
}

Long remove(Context& context, Long count, char** names, const char* comment) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  Batch batch;
  if (!prepare(context, count, names, outcome, &batch)) return outcome.code;
  std::vector<Target*> chosen;
  std::vector<Checkout> checkouts = othersCheckouts(context, batch);
  forEachResolved(batch, [&](Target& target, Long status) {
    if (!has(status, scc::SCC_STATUS_CONTROLLED)) {
      rejectUncontrolled(context, outcome, target);
    } else if (!refuseOthers(context, outcome, target, status, checkouts)) {
      chosen.push_back(&target);
    }
  });
  std::vector<std::string> paths = relativesOf(chosen);
  std::string message;
  if (paths.empty() || !commentText(context, comment, &message, outcome)) return outcome.code;
  // The commit holds exactly their removal; the working files stay.
  if (!commitFromScratchIndex(context, {withPaths({"rm", "--cached", "-q", "-f"}, paths)}, paths,
                              message, outcome)) {
    return outcome.code;
  }
  forgetCheckouts(context, std::set<std::string>(paths.begin(), paths.end()), outcome);
  return outcome.code;
}

Long diff(Context& context, const char* name, Long flags) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  char* names[] = {const_cast<char*>(name)};
  Batch batch;
  if (!prepare(context, 1, names, outcome, &batch)) return outcome.code;
  Target& target = batch.targets[0];
  if (target.error != scc::SCC_OK) return outcome.code;
  if (!has(batch.statuses[0], scc::SCC_STATUS_CONTROLLED)) {
    rejectUncontrolled(context, outcome, target);
    return outcome.code;
  }
  if (!platform::isFileEntry(target.path)) {
    reject(context, outcome, target, scc::SCC_E_FILENOTEXIST, "no such file");
    return outcome.code;
  }
  bool quick = (flags & scc::SCC_DIFF_QUICK_DIFF) != 0;
  std::vector<std::string> args = {"diff", "--no-ext-diff", "--no-textconv", "--exit-code"};
  if (has(flags, scc::SCC_DIFF_IGNORESPACE)) args.push_back("-w");
  if (quick) args.push_back("--quiet");
  args.push_back("HEAD");
  providers::ShownText text = shownText(context, scc::SCC_MSG_INFO, "diff");
  // A quick diff shows nothing, whatever the program writes.
  OutputConsumer dropped = [](const char*, std::size_t) { return true; };
  ProcessResult result = runGit(context, context.top, withPaths(args, {target.relative}), {},
                                quick ? dropped : text.consumer());
  if (!result.tooMuch) text.finish();
  if (result.started && !result.tooMuch && (result.exitCode == 0 || result.exitCode == 1)) {
    return result.exitCode == 0 ? scc::SCC_OK : scc::SCC_I_FILEDIFFERS;
  }
  return gitFailure(context, result, "diff", scc::SCC_E_NONSPECIFICERROR);
}

Long history(Context& context, Long count, char** names) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  Batch batch;
  if (!prepare(context, count, names, outcome, &batch)) return outcome.code;
  // One limit for all files of the call.
  providers::ShownText text = shownText(context, scc::SCC_MSG_INFO, "history");
  forEachResolved(batch, [&](Target& target, Long status) {
    if (!has(status, scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_DELETED)) {
      rejectUncontrolled(context, outcome, target);
      return;
    }
    std::string heading = "History of " + shown(context, target.relative) + ":\n";
    text.feed(heading.data(), heading.size());
    Records records(
        '\0',
        [&](const std::string& record) {
          std::vector<std::string> field = splitOn(record, '\x1f');
          if (field.size() < 4) return;
          std::string line = field[0] + "  " + field[1] + "  " + field[2] + "  " + field[3] + "\n";
          text.feed(line.data(), line.size());
        },
        kLongestSubject);
    ProcessResult result =
        runGit(context, context.top,
               withPaths({"log", "-z", "--date=short", "--format=%h%x1f%ad%x1f%an%x1f%s"},
                         {target.relative}),
               {}, records.consumer());
    if (!succeeded(result)) {
      outcome.fail(gitFailure(context, result, "log", scc::SCC_E_NONSPECIFICERROR));
      return;
    }
    records.finish();
  });
  text.finish();
  return outcome.code;
}

Long properties(Context& context, const char* name) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  char* names[] = {const_cast<char*>(name)};
  Batch batch;
  if (!prepare(context, 1, names, outcome, &batch)) return outcome.code;
  Target& target = batch.targets[0];
  if (target.error != scc::SCC_OK) return outcome.code;
  ProcessResult tree =
      runGit(context, context.top, withPaths({"ls-tree", "-l", "-z", "HEAD"}, {target.relative}));
  std::string entry = tree.out.substr(0, tree.out.find('\0'));
  std::size_t tab = entry.find('\t');
  // "<mode> <type> <object> <size>\t<path>"
  std::vector<std::string> field;
  for (const std::string& part : splitOn(entry.substr(0, tab), ' ')) {
    if (!part.empty()) field.push_back(part);
  }
  if (!succeeded(tree) || tab == std::string::npos || field.size() < 4 || field[1] != "blob") {
    if (tree.started && tree.exitCode == 0) {
      reject(context, outcome, target, scc::SCC_E_FILENOTCONTROLLED, "not in the last commit");
      return outcome.code;
    }
    return gitFailure(context, tree, "ls-tree", scc::SCC_E_FILENOTCONTROLLED);
  }
  ProcessResult last =
      runGit(context, context.top,
             withPaths({"log", "-1", "-z", "--date=iso", "--format=%H%x1f%an <%ae>%x1f%ad%x1f%s"},
                       {target.relative}));
  if (!succeeded(last)) return gitFailure(context, last, "log", scc::SCC_E_NONSPECIFICERROR);
  std::vector<std::string> commit = splitOn(last.out.substr(0, last.out.find('\0')), '\x1f');
  say(context, scc::SCC_MSG_INFO, "File: " + shown(context, target.relative));
  say(context, scc::SCC_MSG_INFO, "Blob: " + field[2]);
  say(context, scc::SCC_MSG_INFO, "Size: " + field[3] + " bytes");
  say(context, scc::SCC_MSG_INFO, "Mode: " + field[0]);
  if (commit.size() >= 4) {
    say(context, scc::SCC_MSG_INFO, "Last commit: " + commit[0]);
    say(context, scc::SCC_MSG_INFO, "Author: " + commit[1]);
    say(context, scc::SCC_MSG_INFO, "Date: " + commit[2]);
    say(context, scc::SCC_MSG_INFO, "Subject: " + commit[3]);
  }
  if (!lockableAmong(context, {target.relative}).empty()) {
    Upstream upstream = findUpstream(context);
    const LockCache* locks = serverLocks(context, upstream);
    const FileLock* lock = locks == nullptr ? nullptr : locks->find(target.relative);
    say(context, scc::SCC_MSG_INFO,
        "Lock: " + std::string(locks == nullptr  ? "not known (the lock server could not be asked)"
                               : lock == nullptr ? "none"
                               : lock->mine      ? "yours, " + heldBy(*lock)
                                                 : heldBy(*lock)));
  }
  return scc::SCC_OK;
}

Long queryInfo(Context& context, Long count, char** names, Long* statuses) {
  std::vector<Target> targets;
  if (Long refused = startQueryInfo(context, count, names, statuses, &targets)) return refused;
  std::vector<Long> found;
  Long failure = scc::SCC_OK;
  // What the upstream changed as of the last fetch (no network call), asked
  // only when git status says the branch is behind it.
  int behind = 0;
  std::vector<Long> outOfDate(targets.size(), 0);
  bool known = false;
  auto fromGit = [&] {
    known = queryStatuses(context, targets, &found, &failure, context.syncOff ? nullptr : &behind);
    if (known && behind > 0) markOutOfDate(context, targets, &outOfDate);
  };
  // Who holds which lock: one question to the server per call at most,
  // asked while git answers.
  const LockCache* locks = nullptr;
  if (context.usesLocks) {
    Upstream upstream = findUpstream(context);
    locks = serverLocks(context, upstream, fromGit);
  } else {
    fromGit();
  }
  if (!known) return failure;
  if (locks != nullptr) markLocks(*locks, targets, &found);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (has(found[i], scc::SCC_STATUS_CONTROLLED)) found[i] |= outOfDate[i];
    statuses[i] =
        targets[i].error == scc::SCC_E_INVALIDFILEPATH ? scc::SCC_STATUS_INVALID : found[i];
  }
  return scc::SCC_OK;
}

Long populateList(Context& context, Long command, Long count, char** names,
                  scc::PopulateListProc callback, void* callerData, Long* statuses, Long flags) {
  return providers::populateList(
      command, count, names, callback, callerData, statuses, flags,
      providers::GetTakes::notCheckedOut,
      [&](Long n, char** files, Long* found) { return queryInfo(context, n, files, found); });
}

Long runScc(Context& context, Long /*count*/, char** /*names*/) {
  if (Long refused = requireOpen(context)) return refused;
  std::string head = "(unknown)", oid, upstream, aheadBehind;
  int changed = 0, untracked = 0, conflicted = 0;
  bool skip = false;
  Records records('\0', [&](const std::string& record) {
    if (skip) {
      skip = false;
      return;
    }
    if (record.compare(0, 14, "# branch.head ") == 0) head = record.substr(14);
    if (record.compare(0, 13, "# branch.oid ") == 0) oid = record.substr(13, 12);
    if (record.compare(0, 18, "# branch.upstream ") == 0) upstream = record.substr(18);
    if (record.compare(0, 12, "# branch.ab ") == 0) aheadBehind = record.substr(12);
    if (record.compare(0, 2, "1 ") == 0) ++changed;
    if (record.compare(0, 2, "2 ") == 0) ++changed, skip = true;
    if (record.compare(0, 2, "u ") == 0) ++conflicted;
    if (record.compare(0, 2, "? ") == 0) ++untracked;
  });
  ProcessResult result =
      runGit(context, context.top,
             {"status", "--porcelain=v2", "-z", "--branch", "--untracked-files=normal"}, {},
             records.consumer());
  if (!succeeded(result)) return gitFailure(context, result, "status", scc::SCC_E_NONSPECIFICERROR);
  records.finish();
  say(context, scc::SCC_MSG_INFO, "Work tree: " + shown(context, context.top));
  say(context, scc::SCC_MSG_INFO, "Branch: " + head + (oid.empty() ? "" : " at " + oid));
  if (!upstream.empty()) {
    say(context, scc::SCC_MSG_INFO, "Upstream: " + upstream + " " + aheadBehind);
  }
  say(context, scc::SCC_MSG_INFO,
      std::to_string(changed) + " changed, " + std::to_string(untracked) + " untracked, " +
          std::to_string(conflicted) + " with conflicts");
  say(context, scc::SCC_MSG_INFO,
      std::to_string(loadCheckouts(context).size()) + " checked out through revgit");
  if (mergeInProgress(context)) {
    std::string names;
    for (const std::string& file : conflictedFiles(context)) {
      names += (names.empty() ? "" : ", ") + shown(context, file);
    }
    say(context, scc::SCC_MSG_INFO,
        "A merge is in progress: " +
            (names.empty() ? std::string("every file is resolved; check them in to finish it")
                           : "still in conflict: " + names));
  }
  for (const std::string& line : syncSummary(context)) say(context, scc::SCC_MSG_INFO, line);
  for (const std::string& line : lockSummary(context)) say(context, scc::SCC_MSG_INFO, line);
  return scc::SCC_OK;
}

}  // namespace revgit
