// SPDX-License-Identifier: Apache-2.0
// Running git, reporting its failures, and reading the state of a work tree.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/mutex.h"
#include "platform/thread.h"
#include "providers/git/context.h"
#include "providers/git/remote.h"

namespace revgit {
namespace {

const char kCheckoutsFile[] = "revgit-checkouts";
const char kCheckoutsLockFile[] = "revgit-checkouts.lock";

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> splitNul(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Keeps what git writes within the limits, hands standard output to the
// consumer where there is one, and ends git past kOutputLimit.
class Capture : public platform::ProgramOutput {
 public:
  Capture(ProcessResult* result, const OutputConsumer& consume)
      : result_(result), consume_(consume) {}

  bool output(const char* data, std::size_t size) override {
    if (!count(size)) return false;
    if (consume_) {
      consume_(data, size);
    } else {
      keep(&result_->out, data, size, kKeptOutput);
    }
    return true;
  }
  bool errors(const char* data, std::size_t size) override {
    if (!count(size)) return false;
    keep(&result_->err, data, size, kKeptErrors);
    return true;
  }

 private:
  bool count(std::size_t size) {
    total_ += size;
    if (total_ <= kOutputLimit) return true;
    result_->tooMuch = true;
    return false;
  }
  static void keep(std::string* kept, const char* data, std::size_t size, std::size_t limit) {
    if (kept->size() < limit) kept->append(data, std::min(size, limit - kept->size()));
  }

  ProcessResult* result_;
  const OutputConsumer& consume_;
  std::uint64_t total_ = 0;
};

// The text after the first `count` blanks of a porcelain record.
bool fieldsThenPath(const std::string& record, int count, std::string* path) {
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) {
    at = record.find(' ', at);
    if (at == std::string::npos) return false;
    ++at;
  }
  *path = record.substr(at);
  return true;
}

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
  if (record.size() < 2 || record[1] != ' ') return false;
  entry->kind = record[0];
  bool ok = false;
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

constexpr scc::Long kEdited =
    scc::SCC_STATUS_MODIFIED | scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER;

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

// The deepest folder that holds every relative path ("" for the top).
std::string commonFolder(const std::vector<const Target*>& targets) {
  std::string common;
  bool first = true;
  for (const Target* target : targets) {
    std::size_t slash = target->relative.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : target->relative.substr(0, slash + 1);
    if (first) {
      common = folder;
      first = false;
      continue;
    }
    std::size_t same = 0;
    while (same < common.size() && same < folder.size() && common[same] == folder[same]) ++same;
    common.resize(same);
  }
  std::size_t slash = common.find_last_of('/');
  return slash == std::string::npos ? "" : common.substr(0, slash);
}

// The resolved targets of a batch, found by the names git prints: each
// name once, however often it was given.
class TargetIndex {
 public:
  explicit TargetIndex(const std::vector<Target>& targets) : of_(targets.size(), kNone) {
    bool fold = platform::pathsIgnoreCase();
    if (fold) keys_.resize(targets.size());
    index_.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (targets[i].error != scc::SCC_OK) continue;
      inside_.push_back(&targets[i]);
      std::string_view key = targets[i].relative;
      if (fold) key = keys_[i] = platform::pathKey(targets[i].relative);
      of_[i] = index_.emplace(key, i).first->second;
    }
  }
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // The first target of a name git printed, or kNone.
  std::size_t find(const std::string& path) const {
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
  std::vector<std::string> args = {"ls-files", "-z", "--"};
  std::vector<std::string> specs = index.pathspecs();
  args.insert(args.end(), specs.begin(), specs.end());
  Records records('\0', [&](const std::string& path) {
    std::size_t at = index.find(path);
    if (at != TargetIndex::kNone) (*tracked)[at] = 1;
  });
  ProcessResult result = runGit(context, context.top, args, {}, records.consumer());
  records.finish();
  return result;
}

platform::Mutex& processLock() {
  static platform::Mutex mutex;
  return mutex;
}

}  // namespace

std::string shown(const Context& context, const std::string& path) {
  std::string local = context.encoding.pathFromUtf8(platform::nativePath(path));
  std::string utf8;
  return context.encoding.toUtf8(local.c_str(), &utf8) ? utf8 : local;
}

void say(Context& context, scc::Long type, const std::string& utf8) {
  if (context.textOut == nullptr) return;
  std::size_t start = 0;
  while (start <= utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    std::string line = utf8.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty()) {
      std::string text = context.encoding.fromUtf8(line);
      context.textOut(text.c_str(), type);
    }
    start = end + 1;
  }
}

void ShownText::feed(const char* data, std::size_t size) {
  while (size > 0) {
    if (shown_ >= kShownLimit) {
      leftOut_ += size;
      return;
    }
    const void* newline = std::memchr(data, '\n', size);
    std::size_t take = newline != nullptr
                           ? static_cast<std::size_t>(static_cast<const char*>(newline) - data) + 1
                           : size;
    take = static_cast<std::size_t>(std::min<std::uint64_t>(take, kShownLimit - shown_));
    line_.append(data, take);
    shown_ += take;
    data += take;
    size -= take;
    if (line_.back() == '\n' || shown_ >= kShownLimit) {
      say(context_, type_, line_);
      line_.clear();
    }
  }
}

void ShownText::finish() {
  if (!line_.empty()) say(context_, type_, line_);
  line_.clear();
  if (leftOut_ > 0) {
    say(context_, type_,
        "revgit: " + std::to_string(leftOut_) + " more bytes of the " + what_ +
            " were left out (text-out shows " + megabytes(kShownLimit) + " of it per call)");
  }
}

void Records::feed(const char* data, std::size_t size) {
  while (size > 0) {
    const void* end = std::memchr(data, separator_, size);
    if (end == nullptr) {
      partial_.append(data, size);
      return;
    }
    std::size_t length = static_cast<std::size_t>(static_cast<const char*>(end) - data);
    partial_.append(data, length);
    each_(partial_);
    partial_.clear();
    data += length + 1;
    size -= length + 1;
  }
}

void Records::finish() {
  if (!partial_.empty()) each_(partial_);
  partial_.clear();
}

ProcessResult runGit(const Context& context, const std::string& folder,
                     const std::vector<std::string>& args, const Environment& extra,
                     const OutputConsumer& consume, int deadlineMs) {
  std::vector<std::string> argv = {
      "--no-pager", "--literal-pathspecs", "-c", "core.quotepath=off",      "-c", "color.ui=false",
      "-c",         "core.editor=:",       "-c", "advice.statusHints=false"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runWithGitsEnvironment(context, context.gitProgram, folder, argv, extra, consume,
                                deadlineMs);
}

ProcessResult runWithGitsEnvironment(const Context& context, const std::string& program,
                                     const std::string& folder,
                                     const std::vector<std::string>& argv, const Environment& extra,
                                     const OutputConsumer& consume, int deadlineMs) {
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
  ProcessResult result;
  if (folder != "." && !platform::isDirectory(folder)) {
    result.noFolder = true;
    result.error = "no folder " + shown(context, folder);
    return result;
  }
  Capture capture(&result, consume);
  platform::ProgramResult ran =
      platform::runProgram(program, argv, folder, environment, capture, deadlineMs);
  result.started = ran.started;
  result.timedOut = ran.timedOut;
  result.exitCode = ran.exitCode;
  result.error = ran.error;
  if (ran.started && !ran.error.empty()) result.err += ran.error + "\n";
  // A git that was ended has failed, whatever its status says.
  if ((result.tooMuch || result.timedOut) && result.exitCode == 0) result.exitCode = -1;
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
        "revgit: git could not be started (" + result.error +
            "); install git or name it in the registry value " + kGitPathValue + " of HKLM\\" +
            kRegistryKey);
    return otherwise;
  }
  if (result.tooMuch) {
    say(context, scc::SCC_MSG_ERROR,
        "revgit: git " + what + " wrote more than " + megabytes(kOutputLimit) +
            " and was ended; is GitPath a git program?");
    return scc::SCC_E_NONSPECIFICERROR;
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

std::vector<Target> resolveTargets(Context& context, scc::Long count, char** names) {
  std::vector<Target> targets(count > 0 ? static_cast<std::size_t>(count) : 0);
  platform::EntryResolver resolver;
  std::string utf8;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    Target& target = targets[i];
    target.name = names != nullptr ? names[i] : nullptr;
    if (target.name == nullptr || target.name[0] == '\0') {
      target.error = scc::SCC_E_INVALIDFILEPATH;
      say(context, scc::SCC_MSG_ERROR, "revgit: a file name is missing");
      continue;
    }
    if (!context.encoding.pathToUtf8(target.name, &utf8)) {
      target.error = scc::SCC_E_INVALIDFILEPATH;
      say(context, scc::SCC_MSG_ERROR,
          std::string("revgit: a file name is no text in the locale's encoding"));
      continue;
    }
    // A symbolic link is a file of its own to git: only the folders on the
    // way to it are resolved.
    target.path = resolver.resolve(utf8);
    bool inside = platform::relativePath(context.top, target.path, &target.relative);
    if (!inside || target.relative.empty()) {
      target.error = scc::SCC_E_FILENOTCONTROLLED;
      say(context, scc::SCC_MSG_ERROR,
          "revgit: " + shown(context, target.path) +
              (inside ? " is the work tree itself, not a file in it"
                      : " lies outside the work tree " + shown(context, context.top)));
    }
  }
  return targets;
}

bool queryStatuses(Context& context, const std::vector<Target>& targets,
                   std::vector<scc::Long>* statuses, scc::Long* failure) {
  statuses->assign(targets.size(), scc::SCC_STATUS_NOTCONTROLLED);
  TargetIndex index(targets);
  if (index.inside().empty()) return true;
  std::vector<std::string> args = {"status", "--porcelain=v2", "-z", "--untracked-files=no", "--"};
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

std::vector<Checkout> loadCheckouts(const Context& context) {
  std::vector<Checkout> checkouts;
  std::string content;
  if (!readFile(context.gitDir + "/" + kCheckoutsFile, &content)) return checkouts;
  std::vector<std::string> fields = splitNul(content);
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
  if (checkouts.empty()) return platform::removeFile(path);
  return replaceFile(path, content);
}

namespace {

// "process 123 on host" of a lock file's "123 host token".
struct LockHolder {
  unsigned long process = 0;
  std::string machine;
  bool known = false;
};

LockHolder holderOf(const std::string& content) {
  LockHolder holder;
  std::size_t blank = content.find(' ');
  std::size_t end = content.find_first_of(" \n", blank + 1);
  if (blank == std::string::npos || end == std::string::npos) return holder;
  holder.process = std::strtoul(content.substr(0, blank).c_str(), nullptr, 10);
  holder.machine = content.substr(blank + 1, end - blank - 1);
  holder.known = holder.process != 0 && !holder.machine.empty();
  return holder;
}

}  // namespace

CheckoutsLock::CheckoutsLock(Context& context)
    : context_(context), path_(context.gitDir + "/" + kCheckoutsLockFile) {
  // Threads of this process queue here rather than on the file.
  processLock().lock();
  std::string machine = platform::machineName();
  mine_ = std::to_string(platform::processId()) + " " + machine + " " +
          std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "\n";
  std::string content;
  int waited = 0;
  int pause = 1;
  for (;;) {
    platform::CreateStatus made = platform::createNewFile(path_, mine_);
    if (made == platform::CreateStatus::created) {
      held_ = true;
      return;
    }
    if (made == platform::CreateStatus::failed) {
      processLock().unlock();
      failure_ = scc::SCC_E_ACCESSFAILURE;
      say(context_, scc::SCC_MSG_ERROR,
          "revgit: the lock file " + shown(context_, path_) + " could not be created");
      return;
    }
    if (readFile(path_, &content)) {
      LockHolder holder = holderOf(content);
      if (holder.known && holder.machine == machine && !platform::processRuns(holder.process)) {
        // The lock of a process that has ended: moved aside first, so that
        // of two takers only one removes it, and put back when what was
        // moved turns out to be a new lock.
        std::string aside = platform::uniqueFileName(context.gitDir, "revgit-stale-lock", this);
        std::string moved;
        if (platform::moveFile(path_, aside) && readFile(aside, &moved) && moved != content) {
          platform::createNewFile(path_, moved);
        }
        platform::removeFile(aside);
        continue;
      }
    }
    if (waited >= kLockWaitMs) break;
    platform::sleepMilliseconds(pause);
    waited += pause;
    pause = std::min(pause * 2, 50);
  }
  processLock().unlock();
  LockHolder holder = holderOf(content);
  say(context_, scc::SCC_MSG_ERROR,
      "revgit: the list of checked-out files is locked" +
          (holder.known ? " by process " + std::to_string(holder.process) + " on " + holder.machine
                        : std::string()) +
          "; try again, or remove " + shown(context_, path_) + " if that process has ended");
}

CheckoutsLock::~CheckoutsLock() {
  if (!held_) return;
  std::string content;
  if (readFile(path_, &content) && content == mine_) platform::removeFile(path_);
  processLock().unlock();
}

bool copyOut(const Context& context, const std::string& utf8, char* buffer, std::size_t size) {
  return copyBytes(context.encoding.fromUtf8(utf8), buffer, size);
}

bool copyPathOut(const Context& context, const std::string& path, char* buffer, std::size_t size) {
  return copyBytes(context.encoding.pathFromUtf8(platform::nativePath(path)), buffer, size);
}

bool copyBytes(const std::string& text, char* buffer, std::size_t size) {
  if (buffer == nullptr || text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace revgit
