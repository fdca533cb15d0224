// SPDX-License-Identifier: Apache-2.0
// The remote in git terms: fetch, fast-forward or rebase, push, take back.
#include "providers/git/remote.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/files.h"
#include "platform/thread.h"
#include "providers/git/checkouts.h"

namespace revgit {
namespace {

using scc::Long;

// Name of the file in the git folder that lists the paths left with conflicts, each ended by a
// NUL. saveMerged writes it and loadMerged reads it; no file means no such paths.
const char kMergedFile[] = "revgit-merged";

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// git's boolean spellings.
bool gitFalse(const std::string& value) {
  std::string lower;
  // Folds ASCII letters only, independent of the locale: 'F' is 70, and 70 + 32 is 102, 'f'.
  for (char c : value) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  return lower == "false" || lower == "no" || lower == "off" || lower == "0";
}

std::string remoteName(const Upstream& upstream) {
  std::string branch = upstream.remoteRef;
  // 11 is the length of "refs/heads/", so origin with refs/heads/main reads "origin/main"; any
  // other ref keeps its full name. The result goes into messages and conflict labels, not into git
  // arguments that name a ref.
  if (branch.compare(0, 11, "refs/heads/") == 0) branch = branch.substr(11);
  return upstream.remote + "/" + branch;
}

ProcessResult runNetwork(Context& context, const Upstream& upstream,
                         const std::vector<std::string>& args) {
  return runOnRemote(context, upstream, args);
}

// One sentence for a failed call to the remote, git's words after it, and
// the code that says what kind of failure it was.
Long networkFailure(Context& context, const Upstream& upstream, const ProcessResult& result,
                    const std::string& what) {
  // git puts its complaints on stderr; stdout is the fallback when stderr is empty.
  std::string words = trimmed(result.err.empty() ? result.out : result.err);
  std::string remote = "the remote " + upstream.remote;
  // Tested before the words are searched, because a call ended at its deadline may have printed
  // something that matches a pattern below.
  if (result.timedOut) {
    say(context, scc::SCC_MSG_ERROR,
        "revgit: " + remote + " did not answer within " + std::to_string(upstream.timeoutSeconds) +
            " s, so git " + what + " was ended (revgit.networkTimeout sets the limit)");
    say(context, scc::SCC_MSG_ERROR, words);
    return scc::SCC_E_CONNECTIONFAILURE;
  }
  // Here the run itself failed, not the remote, so gitFailure reports it and git's words are not
  // matched.
  if (!result.started || result.noFolder || result.tooMuch) {
    return gitFailure(context, result, what, scc::SCC_E_NONSPECIFICERROR);
  }
  Long code = scc::SCC_E_NONSPECIFICERROR;
  std::string sentence =
      "git " + what + " failed (exit code " + std::to_string(result.exitCode) + ")";
  // The order of these three tests matters. A refused ssh key prints "Permission denied" and then
  // "Could not read from remote repository", and an HTTP 403 arrives inside an "unable to access"
  // line, so the last group would call both unreachable if it came first. The same holds for a
  // failed host key check. The search is case-sensitive, hence the two spellings of "access
  // denied".
  if (contains(words, "Authentication failed") || contains(words, "could not read Username") ||
      contains(words, "could not read Password") || contains(words, "terminal prompts disabled") ||
      contains(words, "Permission denied") || contains(words, " 401") || contains(words, " 403") ||
      contains(words, "access denied") || contains(words, "Access denied")) {
    code = scc::SCC_E_NOTAUTHORIZED;
    sentence = remote + " refused your credentials (git's credential helper, or your ssh key)";
  } else if (contains(words, "Host key verification failed")) {
    code = scc::SCC_E_CONNECTIONFAILURE;
    sentence = "ssh does not know the host key of " + remote +
               "; connect once with ssh to accept it, then try again";
  } else if (contains(words, "Could not resolve") || contains(words, "unable to access") ||
             contains(words, "Connection refused") || contains(words, "unable to connect") ||
             contains(words, "timed out") || contains(words, "No route to host") ||
             contains(words, "Could not read from remote") ||
             contains(words, "does not appear to be a git repository") ||
             contains(words, "unable to look up") || contains(words, "Network is unreachable") ||
             contains(words, "The remote end hung up")) {
    code = scc::SCC_E_CONNECTIONFAILURE;
    sentence = remote + " could not be reached";
  }
  say(context, scc::SCC_MSG_ERROR, "revgit: " + sentence);
  say(context, scc::SCC_MSG_ERROR, words);
  return code;
}

std::string revParse(Context& context, const std::string& what) {
  // With -q and --verify an unknown name fails without a message, so an empty string means "no
  // such revision". takeBack relies on that to tell a merge commit from an ordinary one.
  ProcessResult result = runGit(context, context.top, {"rev-parse", "-q", "--verify", what});
  return succeeded(result) ? trimmed(result.out) : "";
}

// Files changed here: what git status names and what is checked out.
bool busyFiles(Context& context, std::set<std::string>* busy) {
  // -z gives paths unquoted and separated by NUL, the same form changedFiles reads, so the two
  // sets can be intersected byte for byte.
  ProcessResult result =
      runGit(context, context.top, {"status", "--porcelain=v1", "-z", "--untracked-files=no"});
  if (!succeeded(result)) {
    gitFailure(context, result, "status", scc::SCC_E_NONSPECIFICERROR);
    return false;
  }
  std::vector<std::string> records = splitNul(result.out);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string& record = records[i];
    // A record is two status letters, a space and the path: " M a.c" yields "a.c" from offset 3.
    // Fewer than four characters cannot hold a path.
    if (record.size() < 4) continue;
    busy->insert(record.substr(3));
    // A rename's original name follows as a record of its own.
    if (record[0] == 'R' || record[0] == 'C') {
      // The extra ++i keeps the loop from reading the original name as a status record, which
      // would turn "old.txt" into ".txt". Both names count as busy.
      if (i + 1 < records.size()) busy->insert(records[++i]);
    }
  }
  // A checked-out file is busy even when its content is still unchanged and git status does not
  // name it.
  for (const Checkout& checkout : loadCheckouts(context)) busy->insert(checkout.relative);
  return true;
}

std::set<std::string> common(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> both;
  // set_intersection needs both inputs sorted the same way, which std::set guarantees. {a.c, b.c}
  // and {b.c, d.c} give {b.c}.
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.end()));
  return both;
}

// Moves HEAD to `tracking`: a fast-forward when nothing here is unpublished,
// otherwise the unpublished commits rebased onto it.  Local edits git does
// not need to touch stay; a rebase that does not apply is undone whole.
Long moveTo(Context& context, const Upstream& upstream, int ahead) {
  ProcessResult result;
  // With no unpublished commits the branch can only go forward. git refuses the merge when it
  // would overwrite a local edit, and a failure here is reported as a checked-out file.
  if (ahead == 0) {
    result = runGit(context, context.top, {"merge", "--ff-only", "-q", upstream.tracking});
    if (succeeded(result)) return scc::SCC_OK;
    return gitFailure(context, result, "merge --ff-only", scc::SCC_E_FILEISCHECKEDOUT);
  }
  // --autostash sets local edits aside and puts them back, since rebase refuses to start on a
  // changed work tree. --rebase-merges keeps merge commits as merges, autoSquash=false keeps
  // "fixup!" commits from being folded into others, and --no-verify skips the pre-rebase hook.
  result = runGit(context, context.top,
                  {"-c", "rebase.autoSquash=false", "rebase", "-q", "--autostash", "--no-verify",
                   "--rebase-merges", upstream.tracking});
  if (succeeded(result)) return scc::SCC_OK;
  // The outcome of the abort goes into its own variable so that the words shown below are still
  // those of the rebase that failed.
  ProcessResult aborted = runGit(context, context.top, {"rebase", "--abort"});
  say(context, scc::SCC_MSG_ERROR,
      "revgit: the commits not yet published do not apply onto " + remoteName(upstream) +
          "; nothing was changed (merge them with git, then try again)");
  say(context, scc::SCC_MSG_ERROR, trimmed(result.err.empty() ? result.out : result.err));
  // A failed abort is only reported; the caller gets the conflict code either way.
  if (!succeeded(aborted)) gitFailure(context, aborted, "rebase --abort", scc::SCC_OK);
  return scc::SCC_E_CHECKINCONFLICT;
}

// A blob as the work tree would hold it; empty when `rev` lacks the file.
std::string blobText(Context& context, const std::string& rev, const std::string& path) {
  // --filters applies the line-ending and smudge conversions that the attributes of --path ask
  // for. Without them a merge against the working file could see every line as changed.
  ProcessResult result =
      runGit(context, context.top, {"cat-file", "--filters", "--path=" + path, rev + ":" + path});
  return succeeded(result) ? result.out : std::string();
}

// Owns the temporary inputs of git merge-file and removes them when it goes out of scope, on
// whichever way the function is left.
struct ScratchFiles {
  std::vector<std::string> files;
  ~ScratchFiles() {
    for (const std::string& file : files) platform::removeFile(file);
  }
  std::string add(Context& context, const std::string& content) {
    // The count of files added so far ends the name, 0 for the first and 1 for the second, so the
    // names from one object differ even if the part before it repeats.
    std::string name = platform::uniqueFileName(context.gitDir, "revgit-merge", this) +
                       std::to_string(files.size());
    // Noted before it is written, so the destructor also removes a file that was only partly
    // written.
    files.push_back(name);
    replaceFile(name, content);
    return name;
  }
};

void saveMerged(const Context& context, const std::set<std::string>& merged) {
  std::string path = context.gitDir + "/" + kMergedFile;
  // An empty set is stored as no file at all, which loadMerged reads back as an empty set.
  if (merged.empty()) {
    platform::removeFile(path);
    return;
  }
  std::string content;
  // Adding the character '\0' appends one NUL byte; adding the string "\0" would append nothing. A
  // path cannot contain a NUL, so splitNul recovers the names exactly.
  for (const std::string& file : merged) content += file + '\0';
  replaceFile(path, content);
}

// HEAD back from `commit` to `parent`, only if HEAD is still `commit`; the
// index of `paths` with it.  The working files keep the change.
bool takeBack(Context& context, const std::string& commit, const std::string& parent,
              const std::vector<std::string>& paths) {
  // The last argument is the value HEAD must still have. git checks it and writes `parent` in one
  // step, so a commit made meanwhile by someone else is not dropped. Neither the index nor the
  // working files are touched by this call.
  ProcessResult moved =
      runGit(context, context.top,
             {"update-ref", "-m", "revgit: check-in taken back", "HEAD", parent, commit});
  if (!succeeded(moved)) {
    say(context, scc::SCC_MSG_ERROR,
        "revgit: HEAD moved on meanwhile, so the commit " + commit.substr(0, 12) +
            " stays in the branch, unpublished");
    return false;
  }
  // A merge's commit taken back leaves the merge in progress again.
  std::string other = revParse(context, commit + "^2");
  // `^2` is the second parent, which an ordinary commit does not have. With MERGE_HEAD back in
  // place, the next commit records both parents again.
  if (!other.empty()) replaceFile(context.gitDir + "/MERGE_HEAD", other + "\n");
  // With paths given, reset changes only their index entries and leaves HEAD, the working files
  // and whatever else is staged alone. "--" keeps a path from being taken for a revision.
  std::vector<std::string> args = {"reset", "-q", parent, "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  ProcessResult reset = runGit(context, context.top, args);
  // HEAD has already moved by now, so a failed reset is reported but the commit still counts as
  // taken back.
  if (!succeeded(reset)) gitFailure(context, reset, "reset", scc::SCC_OK);
  say(context, scc::SCC_MSG_INFO,
      "revgit: the commit " + commit.substr(0, 12) +
          " was taken back; your changes stay in the files, still checked out");
  return true;
}

// After the commit was taken back: HEAD moves to the upstream and the
// remote's version of each file of `same` is merged into the working file.
Long mergeIntoWorkingFiles(Context& context, const Upstream& upstream, const std::string& commit,
                           const std::set<std::string>& same) {
  std::string base;
  // Asked for `commit` and not for HEAD, which the caller has already moved back to the parent.
  // Without a common ancestor `base` stays empty, and so does the base text of each file.
  ProcessResult found = runGit(context, context.top, {"merge-base", commit, upstream.tracking});
  if (succeeded(found)) base = trimmed(found.out);
  struct Three {
    std::string path, mine, base, theirs;
  };
  // All three texts of every file are read into memory before anything moves, because the checkout
  // and moveTo below replace the working files.
  std::vector<Three> files;
  for (const std::string& path : same) {
    std::string mine;
    // The working file comes first; the committed text stands in when the file cannot be read, and
    // is empty when the commit does not have the file either.
    if (!readFile(context.top + "/" + path, &mine)) mine = blobText(context, commit, path);
    files.push_back({path, mine, base.empty() ? "" : blobText(context, base, path),
                     blobText(context, upstream.tracking, path)});
  }
  // The files git must replace go back to HEAD's version for the move.
  std::vector<std::string> restore = {"checkout", "-q", "HEAD", "--"};
  for (const Three& file : files) {
    // A file that the taken-back commit added is not in HEAD. Naming it in the checkout would make
    // that whole command fail, and left in place as an untracked file it would block an incoming
    // file of the same name, so it is removed; its text is in `mine`.
    ProcessResult inHead = runGit(context, context.top, {"cat-file", "-e", "HEAD:" + file.path});
    if (succeeded(inHead)) {
      restore.push_back(file.path);
    } else {
      platform::removeFile(context.top + "/" + file.path);
    }
  }
  // Four entries are the fixed words of the command, so more than four means at least one path to
  // restore.
  if (restore.size() > 4) runGit(context, context.top, restore);
  int ahead = 0, behind = 0;
  // Counted anew, since the taken-back commit is no longer in the branch. If it was the only
  // unpublished one, `ahead` is 0 and moveTo fast-forwards; with one older unpublished commit it
  // is 1 and moveTo rebases that one.
  aheadBehind(context, upstream, &ahead, &behind);
  Long moved = moveTo(context, upstream, ahead);
  if (moved != scc::SCC_OK) {
    // Nothing is lost: the files get back what they held.
    for (const Three& file : files) replaceFile(context.top + "/" + file.path, file.mine);
    return moved;
  }
  ScratchFiles scratch;
  // Starts from the stored list so that conflicts left by earlier check-ins are not forgotten when
  // it is saved again.
  std::set<std::string> merged = loadMerged(context);
  bool conflicts = false;
  for (const Three& file : files) {
    // merge-file takes its inputs in the order mine, base, theirs. With -p the result goes to
    // stdout and the scratch files stay as they were.
    std::string mine = scratch.add(context, file.mine);
    std::string older = scratch.add(context, file.base);
    std::string theirs = scratch.add(context, file.theirs);
    ProcessResult result = runGit(context, context.top,
                                  {"merge-file", "-p", "-L", "yours", "-L", "base", "-L",
                                   remoteName(upstream), mine, older, theirs});
    // merge-file exits with the number of conflicts, at most 127, and with a negative value on
    // error, which arrives as 255. So 0 is a clean merge, 3 is three conflicts, and 128 or more
    // means there is no merged text to use.
    bool merges = result.started && result.exitCode >= 0 && result.exitCode < 128;
    if (!merges) {
      // Without a merged text the user's own version goes back into the file. It is listed as a
      // conflict because HEAD now holds the remote's change, which this text lacks.
      replaceFile(context.top + "/" + file.path, file.mine);
      gitFailure(context, result, "merge-file", scc::SCC_OK);
      conflicts = true;
      merged.insert(file.path);
      continue;
    }
    replaceFile(context.top + "/" + file.path, result.out);
    if (result.exitCode == 0) {
      say(context, scc::SCC_MSG_INFO,
          "revgit: " + shown(context, file.path) + ": merged with the change on " +
              remoteName(upstream) + " without conflicts; check the result and check it in again");
    } else {
      conflicts = true;
      merged.insert(file.path);
      say(context, scc::SCC_MSG_ERROR,
          "revgit: " + shown(context, file.path) + ": " + std::to_string(result.exitCode) +
              " conflict(s) with the change on " + remoteName(upstream) +
              ", marked in the file; resolve them and check it in again");
    }
  }
  saveMerged(context, merged);
  // Even a clean merge does not return SCC_OK: the commit was taken back, so nothing is published
  // until the user checks the files in again.
  return conflicts ? scc::SCC_E_FIXMERGE : scc::SCC_E_VERIFYMERGE;
}

// Of these only `behind` makes publish try again; `refused` and `network` take the commit back at
// once.
enum class PushRefusal { none, behind, refused, network };

PushRefusal refusalOf(const ProcessResult& result) {
  if (succeeded(result)) return PushRefusal::none;
  if (result.timedOut) return PushRefusal::network;
  // With --porcelain the status line of the ref goes to stdout while other messages go to stderr,
  // so both are searched.
  const std::string& words = result.out + result.err;
  // Another push updated the branch between the server's check and its
  // write: the same as having moved on before.
  if (contains(words, "cannot lock ref") || contains(words, "failed to update ref") ||
      contains(words, "failed to lock")) {
    return PushRefusal::behind;
  }
  // Must follow the lock test above: a lost race is also printed as "[remote rejected]", with the
  // lock message in parentheses, and would otherwise end the check-in instead of repeating it.
  if (contains(words, "[remote rejected]") || contains(words, "pre-receive hook declined") ||
      contains(words, "protected branch")) {
    return PushRefusal::refused;
  }
  if (contains(words, "[rejected]") || contains(words, "fetch first") ||
      contains(words, "non-fast-forward")) {
    return PushRefusal::behind;
  }
  // Whatever is not recognized lands here, and networkFailure then picks the sentence and the code
  // from git's words.
  return PushRefusal::network;
}

// The remote-tracking ref that `remote`'s fetch refspecs give its branch
// `merge` (refs/heads/main through +refs/heads/*:refs/remotes/origin/* is
// refs/remotes/origin/main); the branch itself for the remote ".".  Empty
// when no refspec maps it.
std::string trackingRef(const std::vector<std::pair<std::string, std::string>>& settings,
                        const std::string& remote, const std::string& merge) {
  if (remote == ".") return merge;
  std::string key = "remote." + remote + ".fetch";
  for (const auto& setting : settings) {
    if (setting.first != key) continue;
    std::string spec = setting.second;
    // The leading '+' only allows forced updates and is not part of the ref name.
    if (!spec.empty() && spec[0] == '+') spec.erase(0, 1);
    std::size_t colon = spec.find(':');
    // A refspec without a colon names no destination, so it cannot give a tracking ref; a later
    // one may.
    if (colon == std::string::npos) continue;
    std::string source = spec.substr(0, colon), destination = spec.substr(colon + 1);
    bool pattern = !source.empty() && source.back() == '*' && !destination.empty() &&
                   destination.back() == '*';
    // Only a '*' at the end of both sides is handled. For refs/heads/topic/a the source shrinks to
    // "refs/heads/", the rest is "topic/a", and the result is refs/remotes/origin/topic/a.
    if (pattern) {
      source.pop_back();
      destination.pop_back();
      if (merge.compare(0, source.size(), source) == 0) {
        return destination + merge.substr(source.size());
      }
    } else if (source == merge) {
      return destination;
    }
  }
  // An empty result makes findUpstream ask git itself.
  return "";
}

}  // namespace

ProcessResult runOnRemote(Context& context, const Upstream& upstream,
                          const std::vector<std::string>& args, const Environment& extra,
                          providers::RunLimits limits) {
  providers::GitNetwork network = providers::gitNetwork(upstream.sshCommand);
  std::vector<std::string> argv = network.options;
  // git accepts its own options only before the subcommand, so `args` comes after them.
  argv.insert(argv.end(), args.begin(), args.end());
  Environment environment = network.environment;
  environment.insert(environment.end(), extra.begin(), extra.end());
  // Replaces any deadline the caller set. findUpstream accepts less than 86400 seconds, so the
  // product is at most 86399000 and fits a 32-bit int.
  limits.deadlineMs = upstream.timeoutSeconds * 1000;
  return runGit(context, context.top, argv, environment, nullptr, limits);
}

Upstream findUpstream(Context& context, const Asked& asked) {
  Upstream upstream;
  unsigned number = 0;
  // Values outside 1 to 86399 are ignored and the default stays. A valid git setting read further
  // down replaces this one.
  if (providers::gitRegistryNumber(providers::kGitNetworkTimeoutValue, &number) && number > 0 &&
      number < 86400) {
    upstream.timeoutSeconds = static_cast<int>(number);
  }
  // `number` counts only when the read succeeded, so a missing registry value leaves sync on.
  bool registryOff = providers::gitRegistryNumber(providers::kGitSyncValue, &number) && number == 0;
  // One git call for all the settings, unless the call has them.
  ConfigEntries read;
  if (asked.config == nullptr) read = readConfigEntries(context, context.top, kUpstreamKeys);
  bool configOff = false;
  std::vector<std::pair<std::string, std::string>> settings;
  for (const ConfigEntry& entry : asked.config != nullptr ? *asked.config : read) {
    // A key written without "=" has no value and is skipped, so a bare `sync` does not turn
    // anything off.
    if (!entry.hasValue) continue;
    const std::string& key = entry.key;
    const std::string& value = entry.value;
    // Assigned rather than combined, so the last entry wins. git lists wider scopes first, which
    // lets the repository's setting override the user's.
    if (key == "revgit.sync") configOff = gitFalse(value);
    if (key == "core.sshcommand") upstream.sshCommand = value;
    if (key == "revgit.networktimeout") {
      // Reads the leading digits: "30s" gives 30, while "abc" gives 0 and is ignored.
      long seconds = std::strtol(value.c_str(), nullptr, 10);
      if (seconds > 0 && seconds < 86400) upstream.timeoutSeconds = static_cast<int>(seconds);
    }
    settings.emplace_back(key, value);
  }
  // Set before the early returns below, because markOutOfDate looks at this flag in the context
  // and has no Upstream to ask.
  context.syncOff = registryOff || configOff;
  // The current branch from the git folder's HEAD, as git keeps it.
  std::string head;
  // If HEAD cannot be read the text stays empty and is handled like a detached HEAD, which holds a
  // hash instead of a ref.
  readFile(context.gitDir + "/HEAD", &head);
  head = trimmed(head);
  if (head.compare(0, 16, "ref: refs/heads/") != 0) {
    upstream.why = "HEAD is on no branch";
    return upstream;
  }
  // For "ref: refs/heads/main", dropping 5 characters leaves "refs/heads/main" and dropping 11
  // more leaves "main"; the 16 compared above is their sum.
  std::string ref = head.substr(5);
  upstream.branch = ref.substr(11);
  // A second pass is needed because the branch name that forms these keys is known only now.
  for (const auto& setting : settings) {
    if (setting.first == "branch." + upstream.branch + ".remote") upstream.remote = setting.second;
    if (setting.first == "branch." + upstream.branch + ".merge")
      upstream.remoteRef = setting.second;
  }
  if (!upstream.remote.empty() && !upstream.remoteRef.empty()) {
    upstream.tracking = trackingRef(settings, upstream.remote, upstream.remoteRef);
  }
  if (upstream.tracking.empty() && !upstream.remote.empty()) {
    // A refspec this reading does not follow: git's own answer.
    ProcessResult tracked =
        runGit(context, context.top, {"for-each-ref", "--format=%(upstream)", ref});
    upstream.tracking = trimmed(tracked.out);
  }
  // Comes before the switch is looked at, so a branch without an upstream gets that reason even
  // when sync is also turned off.
  if (upstream.tracking.empty() || upstream.remote.empty() || upstream.remoteRef.empty()) {
    upstream.why = "the branch " + upstream.branch +
                   " has no upstream (git push -u, or git branch --set-upstream-to)";
    return upstream;
  }
  // The remote, the refs and the timeout are filled in by now; only `on` stays false.
  if (registryOff || configOff) {
    upstream.why =
        configOff ? "turned off by git config revgit.sync"
                  : std::string("turned off by the registry value ") + providers::kGitSyncValue;
    return upstream;
  }
  upstream.on = true;
  return upstream;
}

bool aheadBehind(Context& context, const Upstream& upstream, int* ahead, int* behind) {
  *ahead = *behind = 0;
  // HEAD is the left side of the three dots, so the first count is what only HEAD has and the
  // second what only the upstream has.
  ProcessResult result = runGit(
      context, context.top, {"rev-list", "--left-right", "--count", "HEAD..." + upstream.tracking});
  // An upstream never fetched is neither ahead nor behind.
  if (!succeeded(result)) return revParse(context, upstream.tracking).empty();
  // The output is two numbers with a tab between them: "2\t3" means 2 ahead and 3 behind.
  std::size_t tab = result.out.find('\t');
  if (tab == std::string::npos) return false;
  *ahead = std::atoi(result.out.substr(0, tab).c_str());
  *behind = std::atoi(result.out.substr(tab + 1).c_str());
  return true;
}

bool changedFiles(Context& context, const std::string& from, const std::string& to, bool threeDots,
                  std::set<std::string>* files) {
  // --no-renames lists a rename as both its old and its new path. Otherwise a local edit to the
  // old name would not show up in the overlap tests of bringBranch and publish.
  ProcessResult result =
      runGit(context, context.top,
             {"diff", "--name-only", "-z", "--no-renames", from + (threeDots ? "..." : "..") + to});
  if (!succeeded(result)) {
    gitFailure(context, result, "diff", scc::SCC_OK);
    return false;
  }
  for (const std::string& path : splitNul(result.out)) files->insert(path);
  return true;
}

Long fetchUpstream(Context& context, const Upstream& upstream) {
  // Updates the remote-tracking refs only; HEAD and the working files stay until moveTo runs.
  ProcessResult result = runNetwork(context, upstream, {"fetch", "-q", upstream.remote});
  if (succeeded(result)) return scc::SCC_OK;
  return networkFailure(context, upstream, result, "fetch");
}

Long bringBranch(Context& context, const Upstream& upstream, std::set<std::string>* brought) {
  // This form counts on SCC_OK being zero: any other code is a failure and is passed on.
  if (Long failed = fetchUpstream(context, upstream)) return failed;
  int ahead = 0, behind = 0;
  if (!aheadBehind(context, upstream, &ahead, &behind)) {
    say(context, scc::SCC_MSG_ERROR, "revgit: git cannot compare the branch with its upstream");
    return scc::SCC_E_NONSPECIFICERROR;
  }
  // Nothing to bring. Commits that are only here are mentioned but not pushed, and `brought` is
  // left as it was.
  if (behind == 0) {
    say(context, scc::SCC_MSG_INFO,
        "revgit: up to date with " + remoteName(upstream) +
            (ahead > 0 ? " (" + std::to_string(ahead) + " commit(s) here not yet published)" : ""));
    return scc::SCC_OK;
  }
  std::set<std::string> incoming, busy;
  // Must run before moveTo: once HEAD contains the upstream, this comparison comes out empty. The
  // three dots leave out files changed only by the unpublished commits.
  if (!changedFiles(context, "HEAD", upstream.tracking, true, &incoming) ||
      !busyFiles(context, &busy)) {
    return scc::SCC_E_NONSPECIFICERROR;
  }
  // One overlapping file stops the whole update, since the branch can only move as a unit.
  std::set<std::string> touched = common(incoming, busy);
  if (!touched.empty()) {
    for (const std::string& path : touched) {
      say(context, scc::SCC_MSG_ERROR,
          "revgit: " + shown(context, path) + ": changed on " + remoteName(upstream) +
              " and checked out (or changed) here; check it in or undo the checkout, then Get "
              "again");
    }
    say(context, scc::SCC_MSG_ERROR, "revgit: nothing was changed");
    return scc::SCC_E_FILEISCHECKEDOUT;
  }
  // Kept for the "old..new" range in the message, because moveTo changes HEAD.
  std::string before = revParse(context, "HEAD");
  if (Long moved = moveTo(context, upstream, ahead)) return moved;
  *brought = incoming;
  say(context, scc::SCC_MSG_INFO,
      "revgit: brought " + std::to_string(behind) + " commit(s) from " + remoteName(upstream) +
          (ahead > 0 ? ", " + std::to_string(ahead) + " commit(s) of yours rebased onto them"
                     : std::string()) +
          " (" + before.substr(0, 12) + ".." + revParse(context, "HEAD").substr(0, 12) + ")");
  return scc::SCC_OK;
}

Long publish(Context& context, const Upstream& upstream, const std::string& commit,
             const std::string& parent, const std::vector<std::string>& paths,
             std::vector<std::string>* keptOut) {
  // A rebase gives the commit a new hash and a new parent. These two follow it, since takeBack
  // compares HEAD with the hash it is given.
  std::string mine = commit, below = parent;
  std::set<std::string> committed(paths.begin(), paths.end());
  // Captures by reference, so it uses the current hashes after a rebase. `keptOut` is filled only
  // when the commit really came back; if it stays in the branch, the files do not count as kept.
  auto giveBack = [&](Long code) {
    if (takeBack(context, mine, below, paths)) *keptOut = paths;
    return code;
  };
  // Has no end condition because each way out is a return. With kPushTries at 5 there are at most
  // five pushes, with four rounds of fetch and rebase between them.
  for (int attempt = 1;; ++attempt) {
    // Pushes HEAD to the full ref name, so the local branch may be named differently. No force is
    // used, so the server rejects the push if it has commits this branch lacks. Older unpublished
    // commits go along.
    ProcessResult pushed = runNetwork(
        context, upstream, {"push", "--porcelain", upstream.remote, "HEAD:" + upstream.remoteRef});
    PushRefusal refusal = refusalOf(pushed);
    if (refusal == PushRefusal::none) {
      say(context, scc::SCC_MSG_INFO,
          "revgit: published " + mine.substr(0, 12) + " to " + remoteName(upstream));
      return scc::SCC_OK;
    }
    if (refusal == PushRefusal::network) {
      // The argument is evaluated first, so the reason for the failure is shown before the message
      // that the commit was taken back.
      return giveBack(networkFailure(context, upstream, pushed, "push"));
    }
    if (refusal == PushRefusal::refused) {
      say(context, scc::SCC_MSG_ERROR,
          "revgit: " + remoteName(upstream) + " refused the commit (a hook or a protected branch)");
      say(context, scc::SCC_MSG_ERROR, trimmed(pushed.err + pushed.out));
      return giveBack(scc::SCC_E_NOTAUTHORIZED);
    }
    // Tested before the wait and the fetch, so no rebase is done that no push would follow.
    if (attempt >= kPushTries) {
      say(context, scc::SCC_MSG_ERROR,
          "revgit: " + remoteName(upstream) + " moved on again " + std::to_string(attempt) +
              " times while publishing; try again");
      return giveBack(scc::SCC_E_CHECKINCONFLICT);
    }
    // The remote moved on: its commits, then this one on top of them.  Two
    // users pushing in step would keep meeting; each waits a little longer
    // each time, by its own measure, before it tries again.
    platform::sleepMilliseconds(20 * attempt + static_cast<int>(platform::processId() % 37));
    if (Long failed = fetchUpstream(context, upstream)) return giveBack(failed);
    std::set<std::string> incoming, busy;
    if (!changedFiles(context, "HEAD", upstream.tracking, true, &incoming) ||
        !busyFiles(context, &busy)) {
      return giveBack(scc::SCC_E_NONSPECIFICERROR);
    }
    // Tested before the busy files, because a committed file may still be recorded as checked out.
    // In that order the user gets a merge instead of a refusal.
    std::set<std::string> same = common(incoming, committed);
    if (!same.empty()) {
      // The commit has to be off the branch before the merge moves HEAD to the upstream. If that
      // fails, HEAD belongs to someone else's commit and nothing more is touched.
      if (!takeBack(context, mine, below, paths)) return scc::SCC_E_CHECKINCONFLICT;
      *keptOut = paths;
      return mergeIntoWorkingFiles(context, upstream, mine, same);
    }
    std::set<std::string> touched = common(incoming, busy);
    // None of these files is in the commit, as `same` is empty here; they are other local work
    // that moving the branch would run into.
    if (!touched.empty()) {
      for (const std::string& path : touched) {
        say(context, scc::SCC_MSG_ERROR,
            "revgit: " + shown(context, path) + ": changed on " + remoteName(upstream) +
                " and checked out (or changed) here, so the branch cannot be brought up to date");
      }
      return giveBack(scc::SCC_E_FILEISCHECKEDOUT);
    }
    int ahead = 0, behind = 0;
    // The count includes the commit being published, so moveTo normally rebases here instead of
    // fast-forwarding.
    aheadBehind(context, upstream, &ahead, &behind);
    if (Long moved = moveTo(context, upstream, ahead)) return giveBack(moved);
    // Read again after the rebase; the old hashes no longer match HEAD, and takeBack would refuse
    // to act on them.
    mine = revParse(context, "HEAD");
    below = revParse(context, "HEAD^");
    say(context, scc::SCC_MSG_INFO,
        "revgit: " + remoteName(upstream) + " had moved on; the commit is now " +
            mine.substr(0, 12) + " on top of it");
  }
}

void markOutOfDate(Context& context, const std::vector<Target>& targets,
                   std::vector<scc::Long>* statuses) {
  // The flag is the one findUpstream stored in the context, so that call has to come first for the
  // switch to have an effect.
  if (context.syncOff) return;
  std::set<std::string> incoming;
  // No upstream, or never fetched: nothing is out of date.
  ProcessResult result = runGit(
      context, context.top, {"diff", "--name-only", "-z", "--no-renames", "HEAD...@{upstream}"});
  if (!succeeded(result) || result.out.empty()) return;
  for (const std::string& path : splitNul(result.out)) {
    // Both sides go through pathKey, so paths are compared in one form even where git and the
    // target spell them differently.
    incoming.insert(platform::pathKey(path));
  }
  // `statuses` runs parallel to `targets` and must be at least as long. Targets that already carry
  // an error keep their status, and the bit is added to those already set.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].error != scc::SCC_OK) continue;
    if (incoming.count(platform::pathKey(targets[i].relative)) != 0) {
      (*statuses)[i] |= scc::SCC_STATUS_OUTOFDATE;
    }
  }
}

std::set<std::string> loadMerged(const Context& context) {
  std::set<std::string> merged;
  std::string content;
  // A file that is missing or cannot be read counts as an empty list.
  if (!readFile(context.gitDir + "/" + kMergedFile, &content)) return merged;
  for (const std::string& path : splitNul(content)) merged.insert(path);
  return merged;
}

void forgetMerged(const Context& context, const std::vector<std::string>& paths) {
  std::set<std::string> merged = loadMerged(context);
  if (merged.empty()) return;
  std::size_t before = merged.size();
  for (const std::string& path : paths) merged.erase(path);
  // The file is rewritten only when a path was really removed; when the last one goes, saveMerged
  // deletes it.
  if (merged.size() != before) saveMerged(context, merged);
}

std::vector<std::string> syncSummary(Context& context) {
  Upstream upstream = findUpstream(context);
  std::vector<std::string> lines;
  if (!upstream.on) {
    lines.push_back("Sync: off (" + upstream.why + ")");
    return lines;
  }
  int ahead = 0, behind = 0;
  // The result is not looked at: the counts are set to 0 before git is asked, so the line shows
  // zeros when git cannot say.
  aheadBehind(context, upstream, &ahead, &behind);
  lines.push_back("Sync: on with " + remoteName(upstream) + ", " + std::to_string(ahead) +
                  " ahead, " + std::to_string(behind) + " behind as of the last fetch (deadline " +
                  std::to_string(upstream.timeoutSeconds) + " s)");
  return lines;
}

}  // namespace revgit
