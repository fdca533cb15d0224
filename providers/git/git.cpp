// SPDX-License-Identifier: Apache-2.0
// Running git, reporting its failures, and reading the state of a work tree.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/files.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "providers/git/checkouts.h"
#include "providers/git/remote.h"

namespace revgit {
namespace {

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The text after the first `count` blanks of a porcelain record.
bool fieldsThenPath(const std::string& record, int count, std::string* path) {
  // Just the counted blanks are stepped over, so blanks inside the file name survive. With a count
  // of 8, "1 .M N... 100644 100644 100644 <oid> <oid> my file.c" gives "my file.c". A record with
  // too few blanks leaves the path untouched.
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) {
    at = record.find(' ', at);
    if (at == std::string::npos) return false;
    ++at;
  }
  *path = record.substr(at);
  return true;
}

// What git status says of one file: the kind of record and its two state letters, where '.' stands
// for unchanged. A kind of 0 means that no record named the file, which queryStatuses tests.
struct Entry {
  char kind = 0;  // '1' and '2' changed, 'u' unmerged, '?' untracked, '!' ignored; 0: none
  char index = '.';
  char tree = '.';
};

// One record of `git status --porcelain=v2 -z`; false when it is none.
// `skipNext` is set for a rename, whose original name follows as a record
// of its own.
bool parseStatusRecord(const std::string& record, Entry* entry, std::string* path, bool* skipNext) {
  *skipNext = false;
  // Header records such as "# branch.oid ..." pass this test but end in the default case below,
  // which rejects them. The entry's kind may be set even when the result is false, so callers must
  // drop it then.
  if (record.size() < 2 || record[1] != ' ') return false;
  entry->kind = record[0];
  bool ok = false;
  // The counts are the fields git puts before the path. A rename has one more than a plain change,
  // its score, and an unmerged file has ten, since it lists the modes and objects of three stages.
  switch (entry->kind) {
    case '1':
      ok = fieldsThenPath(record, 8, path);
      break;
    case '2':
      ok = fieldsThenPath(record, 9, path);
      *skipNext = true;
      break;
    case 'u':
      ok = fieldsThenPath(record, 10, path);
      break;
    case '?':
    case '!':
      *path = record.substr(2);
      ok = true;
      break;
    default:
      break;
  }
  if (!ok || path->empty()) return false;
  if (entry->kind == '1' || entry->kind == '2' || entry->kind == 'u') {
    if (record.size() < 4) return false;
    entry->index = record[2];
    entry->tree = record[3];
  }
  return true;
}

// A changed file counts as checked out by the user, whether or not a checkout was recorded. This
// is why checkin accepts a file that was simply edited, and why get refuses to overwrite it.
constexpr scc::Long kEdited =
    scc::SCC_STATUS_MODIFIED | scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER;

// The index letter is looked at first. "D." means the file has left the index, so it is deleted
// and no longer controlled; ".D" means it is missing from the work tree alone, so it stays
// controlled and can be restored.
scc::Long statusOfEntry(const Entry& entry) {
  switch (entry.kind) {
    case 'u':
      return scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_MERGED | kEdited;
    case '1':
    case '2':
      if (entry.index == 'D') return scc::SCC_STATUS_DELETED;
      if (entry.tree == 'D') return scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_DELETED;
      return scc::SCC_STATUS_CONTROLLED | kEdited;
    default:
      return scc::SCC_STATUS_NOTCONTROLLED;
  }
}

// The resolved targets of a batch, found by the names git prints: each
// name once, however often it was given.
class TargetIndex {
 public:
  // The index keeps views and pointers into the targets, so that vector must outlive it and not be
  // resized meanwhile. Where paths ignore case the views point into keys_, which gets its full
  // size before the first view is taken; growing it later would leave them dangling.
  explicit TargetIndex(const std::vector<Target>& targets) : of_(targets.size(), kNone) {
    bool fold = platform::pathsIgnoreCase();
    if (fold) keys_.resize(targets.size());
    index_.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
      // A target that did not resolve keeps kNone in of_, so first(i) may serve as a subscript
      // just for targets whose error is SCC_OK.
      if (targets[i].error != scc::SCC_OK) continue;
      inside_.push_back(&targets[i]);
      std::string_view key = targets[i].relative;
      if (fold) key = keys_[i] = platform::pathKey(targets[i].relative);
      // emplace does not replace an existing key, so a repeated name gets the position of its
      // first occurrence. If targets 0 and 2 name the same file, of_[2] is 0, and results are
      // stored once, at 0.
      of_[i] = index_.emplace(key, i).first->second;
    }
  }
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The first target of a name git printed, or kNone.
  std::size_t find(const std::string& path) const {
    // An empty keys_ means that case matters here and the name is looked up as printed; otherwise
    // it is folded the same way as the stored keys.
    auto found = keys_.empty() ? index_.find(path) : index_.find(platform::pathKey(path));
    return found == index_.end() ? kNone : found->second;
  }
  // The first target with the same name as target i.
  std::size_t first(std::size_t i) const { return of_[i]; }
  const std::vector<const Target*>& inside() const { return inside_; }

  // The pathspecs of a git call over the batch: a few names as they are; a
  // batch by the folder that holds them all, so the command line stays short.
  std::vector<std::string> pathspecs() const {
    std::vector<std::string> specs;
    // Past 32 names git is asked about a whole folder and prints files nobody named. The callers
    // pass each printed name through find and drop those that give kNone.
    if (inside_.size() <= 32) {
      for (const Target* target : inside_) specs.push_back(target->relative);
    } else {
      std::string folder = commonFolder(inside_);
      specs.push_back(folder.empty() ? "." : folder);
    }
    return specs;
  }

 private:
  std::vector<std::string> keys_;
  std::unordered_map<std::string_view, std::size_t> index_;
  std::vector<std::size_t> of_;
  std::vector<const Target*> inside_;
};

// Marks the targets git's index holds, from `git ls-files -z`.
ProcessResult listTracked(const Context& context, const TargetIndex& index,
                          std::vector<char>* tracked) {
  // The "--" ends the options, so a file whose name starts with a dash is still taken as a path.
  std::vector<std::string> args = {"ls-files", "-z", "--"};
  std::vector<std::string> specs = index.pathspecs();
  args.insert(args.end(), specs.begin(), specs.end());
  Records records('\0', [&](const std::string& path) {
    std::size_t at = index.find(path);
    // Just the slot of a name's first target is marked. Readers must go through index.first(i), or
    // a file given twice looks untracked the second time.
    if (at != TargetIndex::kNone) (*tracked)[at] = 1;
  });
  ProcessResult result = runGit(context, context.top, args, {}, records.consumer());
  records.finish();
  return result;
}

// The lock file git names in "Unable to create '<path>.lock': File exists".
std::string lockFileOf(const std::string& words) {
  const std::string start = "Unable to create '", end = ".lock': File exists";
  std::size_t to = words.find(end);
  if (to == std::string::npos) return "";
  std::size_t from = words.rfind(start, to);
  if (from == std::string::npos) return "";
  from += start.size();
  return words.substr(from, to + 5 - from);
}

}  // namespace

std::vector<std::string> splitOn(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

ConfigEntries readConfigEntries(const Context& context, const std::string& folder,
                                const std::string& keys) {
  ConfigEntries entries;
  // git config exits with 1 when no key matches: no entries either way.
  ProcessResult result =
      runGit(context, folder, {"config", "-z", "--get-regexp", "^(" + keys + ")$"});
  if (!succeeded(result)) return entries;
  for (const std::string& record : splitNul(result.out)) {
    ConfigEntry entry;
    std::size_t newline = record.find('\n');
    entry.key = record.substr(0, newline);
    if (newline == std::string::npos) {
      entry.hasValue = false;
    } else {
      entry.value = record.substr(newline + 1);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool busyWithAnotherGit(const ProcessResult& result) {
  return result.started && result.exitCode != 0 &&
         (contains(result.err, ".lock': File exists") || contains(result.err, "cannot lock ref"));
}

ProcessResult runGit(const Context& context, const std::string& folder,
                     const std::vector<std::string>& args, const Environment& extra,
                     const OutputConsumer& consume, const providers::RunLimits& limits) {
  std::vector<std::string> argv = {
      "--no-pager", "--literal-pathspecs", "-c", "core.quotepath=off",      "-c", "color.ui=false",
      "-c",         "core.editor=:",       "-c", "advice.statusHints=false"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult result =
      runWithGitsEnvironment(context, context.gitProgram, folder, argv, extra, consume, limits);
  // Another git holds one of git's own lock files: a git that stopped on it
  // changed nothing, so it is run again after a pause, for kGitLockWaitMs
  // in all (not where its output was streamed on).
  int waited = 0;
  int pause = 25;
  while (!consume && !succeeded(result) && !result.cut() && busyWithAnotherGit(result) &&
         waited < kGitLockWaitMs) {
    platform::sleepMilliseconds(pause);
    waited += pause;
    pause = std::min(pause * 2, 400);
    result =
        runWithGitsEnvironment(context, context.gitProgram, folder, argv, extra, consume, limits);
  }
  return result;
}

ProcessResult runWithGitsEnvironment(const Context& context, const std::string& program,
                                     const std::string& folder,
                                     const std::vector<std::string>& argv, const Environment& extra,
                                     const OutputConsumer& consume,
                                     const providers::RunLimits& limits) {
  Environment environment = {
      {"GIT_TERMINAL_PROMPT", "0"}, {"LC_ALL", "C"},     {"LANGUAGE", ""},
      {"GIT_PAGER", "cat"},         {"PAGER", "cat"},    {"GIT_EDITOR", ":"},
      {"GIT_OPTIONAL_LOCKS", "0"},  {"GIT_DIR", ""},     {"GIT_WORK_TREE", ""},
      {"GIT_INDEX_FILE", ""},       {"GIT_ASKPASS", ""}, {"SSH_ASKPASS", ""},
      {"GIT_EXTERNAL_DIFF", ""},    {"GIT_PREFIX", ""},
  };
  auto set = [&](const std::pair<std::string, std::string>& change) {
    auto same = [&](const std::pair<std::string, std::string>& e) {
      return e.first == change.first;
    };
    environment.erase(std::remove_if(environment.begin(), environment.end(), same),
                      environment.end());
    environment.push_back(change);
  };
  // Once a project is open every call names its repository, so a work tree
  // whose git folder went away is an error, not a lookup in the folders above.
  if (context.projectOpen) {
    set({"GIT_DIR", context.gitDir});
    set({"GIT_WORK_TREE", context.top});
  }
  for (const auto& change : extra) set(change);
  providers::Run run;
  run.program = program;
  run.args = argv;
  run.folder = folder;
  run.environment = std::move(environment);
  run.consume = consume;
  run.limits = limits;
  ProcessResult result = providers::runProgram(run);
  if (result.noFolder) result.error = "no folder " + shown(context, folder);
  return result;
}

scc::Long gitFailure(Context& context, const ProcessResult& result, const std::string& what,
                     scc::Long otherwise) {
  if (result.noFolder) {
    say(context, scc::SCC_MSG_ERROR, "revgit: git was not run: " + result.error);
    return otherwise;
  }
  if (!result.started) {
    say(context, scc::SCC_MSG_ERROR,
        "revgit: git could not be started (" + result.error + "); " +
            providers::whereToName(providers::kGitProgram));
    return otherwise;
  }
  if (result.tooMuch) {
    say(context, scc::SCC_MSG_ERROR,
        "revgit: git " + what + " wrote more than " +
            providers::megabytes(providers::RunLimits().output) + " and was ended; is " +
            providers::kGitProgram.pathValue + " a git program?");
    return scc::SCC_E_NONSPECIFICERROR;
  }
  if (result.refused) {
    say(context, scc::SCC_MSG_ERROR,
        "revgit: git " + what + " wrote a record longer than any git writes and was ended; is " +
            providers::kGitProgram.pathValue + " a git program?");
    return scc::SCC_E_NONSPECIFICERROR;
  }
  if (result.timedOut) {
    say(context, scc::SCC_MSG_ERROR, "revgit: git " + what + " took too long and was ended");
    return scc::SCC_E_NONSPECIFICERROR;
  }
  if (busyWithAnotherGit(result)) {
    std::string lock = lockFileOf(result.err);
    say(context, scc::SCC_MSG_ERROR,
        "revgit: the repository is busy with another git" +
            (lock.empty() ? std::string() : " (" + shown(context, lock) + " exists)") +
            "; try again when it has finished, or remove that file if no git runs");
    return scc::SCC_E_ACCESSFAILURE;
  }
  say(context, scc::SCC_MSG_ERROR,
      "revgit: git " + what + " failed (exit code " + std::to_string(result.exitCode) + ")");
  // git writes some refusals ("nothing to commit") to standard output.
  std::string words = result.err.empty() ? result.out : result.err;
  say(context, scc::SCC_MSG_ERROR, words);
  if (contains(words, "index.lock") || contains(words, "Unable to create")) {
    return scc::SCC_E_ACCESSFAILURE;
  }
  if (contains(words, "not a git repository")) return scc::SCC_E_FILENOTCONTROLLED;
  if (contains(words, "nothing to commit") || contains(words, "nothing added to commit") ||
      contains(words, "no changes added to commit")) {
    return scc::SCC_E_OPNOTPERFORMED;
  }
  if (contains(words, "unmerged") || contains(words, "during a merge") ||
      contains(words, "conflict")) {
    return scc::SCC_E_CHECKINCONFLICT;
  }
  if (contains(words, "did not match any file")) return scc::SCC_E_FILENOTCONTROLLED;
  return otherwise;
}

bool queryStatuses(Context& context, const std::vector<Target>& targets,
                   std::vector<scc::Long>* statuses, scc::Long* failure, int* behind) {
  statuses->assign(targets.size(), scc::SCC_STATUS_NOTCONTROLLED);
  if (behind != nullptr) *behind = 0;
  TargetIndex index(targets);
  if (index.inside().empty()) return true;
  std::vector<std::string> args = {"status", "--porcelain=v2", "-z", "--untracked-files=no"};
  // The branch's headers too: how far behind its upstream it is.
  if (behind != nullptr) args.push_back("--branch");
  args.push_back("--");
  std::vector<std::string> specs = index.pathspecs();
  args.insert(args.end(), specs.begin(), specs.end());

  // git status names what differs; the files it does not name are the
  // unchanged ones the index holds, and those git ls-files names meanwhile.
  std::vector<char> tracked(targets.size(), 0);
  ProcessResult listed;
  std::vector<Entry> entries(targets.size());
  ProcessResult result;
  {
    platform::Thread listing([&] { listed = listTracked(context, index, &tracked); });
    bool skip = false;
    Records records('\0', [&](const std::string& record) {
      if (skip) {
        skip = false;
        return;
      }
      if (behind != nullptr && record.compare(0, 12, "# branch.ab ") == 0) {
        std::size_t minus = record.find(" -", 12);
        if (minus != std::string::npos) *behind = std::atoi(record.c_str() + minus + 2);
        return;
      }
      Entry entry;
      std::string path;
      if (!parseStatusRecord(record, &entry, &path, &skip)) return;
      // A folder reported whole ("name/") holds no tracked file.
      std::size_t at = index.find(path);
      if (at == TargetIndex::kNone) return;
      // A file removed from the index but kept is reported twice: as a
      // deletion and as untracked.  The deletion counts.
      if ((entry.kind == '?' || entry.kind == '!') && entries[at].kind != 0) return;
      entries[at] = entry;
    });
    result = runGit(context, context.top, args, {}, records.consumer());
    records.finish();
  }
  for (const ProcessResult* ran : {&result, &listed}) {
    if (!ran->started || ran->exitCode != 0) {
      *failure = gitFailure(context, *ran, ran == &result ? "status" : "ls-files",
                            scc::SCC_E_NONSPECIFICERROR);
      return false;
    }
  }
  std::set<std::string> merged = loadMerged(context);
  std::unordered_map<std::string, const Checkout*> checkedOut;
  std::vector<Checkout> checkouts = loadCheckouts(context);
  for (const Checkout& checkout : checkouts)
    checkedOut[platform::pathKey(checkout.relative)] = &checkout;

  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Target& target = targets[i];
    if (target.error != scc::SCC_OK) continue;
    std::size_t first = index.first(i);
    scc::Long status = scc::SCC_STATUS_NOTCONTROLLED;
    if (entries[first].kind != 0) {
      status = statusOfEntry(entries[first]);
    } else if (tracked[first] != 0) {
      status = scc::SCC_STATUS_CONTROLLED;
    }
    if (!checkedOut.empty() && (status & scc::SCC_STATUS_CONTROLLED) != 0) {
      auto out = checkedOut.find(platform::pathKey(target.relative));
      if (out != checkedOut.end()) {
        status |= out->second->user == context.user
                      ? scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER
                      : scc::SCC_STATUS_OUTOTHER;
      }
    }
    // Merged by a check-in with conflicts, until it is checked in.
    if (!merged.empty() && (status & scc::SCC_STATUS_CONTROLLED) != 0 &&
        merged.count(target.relative) != 0) {
      status |= scc::SCC_STATUS_MERGED;
    }
    (*statuses)[i] = status;
  }
  return true;
}

// Answers whether git tracks each target with ls-files alone, without comparing the work tree.
// Targets that did not resolve read false.
bool trackedTargets(Context& context, const std::vector<Target>& targets,
                    std::vector<bool>* tracked, scc::Long* failure) {
  tracked->assign(targets.size(), false);
  TargetIndex index(targets);
  if (index.inside().empty()) return true;
  std::vector<char> listed(targets.size(), 0);
  ProcessResult result = listTracked(context, index, &listed);
  if (!result.started || result.exitCode != 0) {
    *failure = gitFailure(context, result, "ls-files", scc::SCC_E_NONSPECIFICERROR);
    return false;
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].error == scc::SCC_OK) (*tracked)[i] = listed[index.first(i)] != 0;
  }
  return true;
}

}  // namespace revgit
