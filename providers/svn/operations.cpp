// SPDX-License-Identifier: Apache-2.0
// The SCC operations in svn terms.
#include "providers/svn/operations.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/files.h"
#include "platform/registry.h"
#include "providers/common/comment.h"
#include "providers/common/populate_list.h"
#include "providers/common/programs.h"

namespace revsvn {
namespace {

using scc::Long;

bool succeeded(const ProcessResult& result) { return result.started && result.exitCode == 0; }

// True when at least one of the given bits is set, not only when all are. Callers rely on this:
// CONTROLLED | DELETED means "either of the two".
bool has(Long status, Long bits) { return (status & bits) != 0; }

void rejectUncontrolled(Context& context, Outcome& outcome, Target& target) {
  reject(context, outcome, target, scc::SCC_E_FILENOTCONTROLLED, "not under svn's control");
}

// Names resolved, their errors counted, and their statuses from one svn call.
struct Batch {
  // The three vectors run in parallel: statuses[i] and states[i] describe targets[i]. Checkin, add
  // and remove keep pointers to elements of targets, so it must not grow or be reordered once
  // prepare has filled it.
  std::vector<Target> targets;
  std::vector<Long> statuses;
  std::vector<FileState> states;
};

// False means the status query as a whole failed, and the code is already in the outcome. A name
// that could not be resolved does not make it false: its error stays in its own target, so callers
// have to skip such targets, through forEachResolved or with a test of target.error.
bool prepare(Context& context, Long count, char** names, bool fromServer, Outcome& outcome,
             Batch* batch) {
  batch->targets = resolve(context, count, names, outcome);
  Long failure = scc::SCC_OK;
  if (!queryStatuses(context, batch->targets, fromServer, &batch->statuses, &batch->states,
                     &failure)) {
    outcome.fail(failure);
    return false;
  }
  return true;
}

// Hands out references into the batch, so the address of a target stays good for as long as the
// batch lives. Targets that failed to resolve are passed over without a word, because resolve has
// already counted their errors.
template <typename Each>
void forEachResolved(Batch& batch, Each each) {
  for (std::size_t i = 0; i < batch.targets.size(); ++i) {
    if (batch.targets[i].error == scc::SCC_OK) {
      each(batch.targets[i], batch.statuses[i], batch.states[i]);
    }
  }
}

// Runs svn in the working copy; on failure the message is out and the
// outcome holds the code.
bool runIn(Context& context, const std::vector<std::string>& args, Reach reach, const char* what,
           Outcome& outcome, Long otherwise = scc::SCC_E_NONSPECIFICERROR,
           ProcessResult* kept = nullptr) {
  ProcessResult result = runSvn(context, context.top, args, reach);
  // Copied before the result is tested, so the caller has svn's output whether or not the call
  // succeeded.
  if (kept != nullptr) *kept = result;
  if (succeeded(result)) return true;
  outcome.fail(svnFailure(context, result, what, otherwise));
  return false;
}

// The comment of an operation that commits: revsvn makes no commit without
// one.  A checkout's (`optional`) may be blank.
bool commentText(Context& context, const char* comment, std::string* utf8, Outcome& outcome,
                 bool optional = false) {
  // Text passes for every operation and blank only for an optional comment. Any other result of
  // the conversion is reported here and ends the operation, so callers must ask for the comment
  // before they change anything in the working copy.
  providers::Comment converted = providers::commentToUtf8(context.encoding, comment, utf8);
  if (converted == providers::Comment::text ||
      (optional && converted == providers::Comment::blank)) {
    return true;
  }
  say(context, scc::SCC_MSG_ERROR, std::string("revsvn: ") + providers::commentProblem(converted));
  outcome.fail(scc::SCC_E_NONSPECIFICERROR);
  return false;
}

// Keeps the order of the targets, so the result can be read side by side with the list it came
// from. The paths are relative to context.top, the folder runIn starts svn in.
std::vector<std::string> relativesOf(const std::vector<Target*>& targets) {
  std::vector<std::string> result;
  for (const Target* target : targets) result.push_back(target->relative);
  return result;
}

// Commits exactly `paths`; false with the code in the outcome.
bool commit(Context& context, const std::vector<std::string>& paths, const std::string& message,
            std::vector<std::string> options, Outcome& outcome) {
  // The subcommand has to be the first argument, so it goes in front of the caller's options:
  // {"--depth", "empty"} becomes commit --force-log -m <message> --depth empty, and the paths
  // follow. Without --force-log svn refuses a message that happens to be the name of a file.
  options.insert(options.begin(), {"commit", "--force-log", "-m", message});
  ProcessResult result;
  if (!runIn(context, withPaths(options, paths), Reach::server, "commit", outcome,
             scc::SCC_E_NONSPECIFICERROR, &result)) {
    if (outcome.code == scc::SCC_E_CHECKINCONFLICT) {
      say(context, scc::SCC_MSG_ERROR,
          "revsvn: someone committed these files first: get the latest version (Get), resolve "
          "what conflicts, then check in again");
    }
    return false;
  }
  // A commit that succeeded can still have written warnings, so standard error is shown as well as
  // standard output.
  say(context, scc::SCC_MSG_INFO, result.out);
  say(context, scc::SCC_MSG_INFO, result.err);
  return true;
}

// svn info --xml of one target: what SccProperties and the lock messages show.
struct Info {
  // These hold the text of svn's XML unchanged. A field stays empty when svn left its element out,
  // and callers test for that: an empty wcRoot means no usable working copy, an empty lockOwner
  // means no lock.
  std::string kind, url, revision, wcRoot, root;
  std::string lastRevision, lastAuthor, lastDate;
  std::string lockOwner, lockComment, lockCreated, lockToken;
  std::string schedule, checksum;
  // Set by the first entry element. It tells an svn that ended well but described nothing from one
  // that did describe the target.
  bool found = false;
};

// Attributes arrive with start and an element's text with end, so kind and the revisions are taken
// in the first and everything else in the second. It fills the caller's Info, which it does not
// own and which must outlive it.
class InfoReader : public XmlHandler {
 public:
  explicit InfoReader(Info* info) : info_(info) {}
  void start(const std::string& name, const XmlAttributes& attributes) override {
    static const std::string none;
    if (name == "entry" && !info_->found) {
      info_->found = true;
      info_->kind = attributeOf(attributes, "kind", none);
      info_->revision = attributeOf(attributes, "revision", none);
    } else if (name == "commit") {
      info_->lastRevision = attributeOf(attributes, "revision", none);
    } else if (name == "lock") {
      inLock_ = true;
    }
  }
  void end(const std::string& name, const std::string& text) override {
    // Child elements end before their parent, so when lock ends its owner, comment, created and
    // token have already been stored.
    if (name == "lock") inLock_ = false;
    if (name == "url") info_->url = text;
    if (name == "root") info_->root = text;
    if (name == "wcroot-abspath") info_->wcRoot = text;
    if (name == "schedule") info_->schedule = text;
    if (name == "checksum") info_->checksum = text;
    // The position decides where a text belongs: author and date describe the last commit, while
    // owner, comment, created and token count only inside a lock element. Without the flag a
    // comment or token from elsewhere in the entry could pass for the lock's.
    if (inLock_) {
      if (name == "owner") info_->lockOwner = text;
      if (name == "comment") info_->lockComment = text;
      if (name == "created") info_->lockCreated = text;
      if (name == "token") info_->lockToken = text;
    } else {
      if (name == "author") info_->lastAuthor = text;
      if (name == "date") info_->lastDate = text;
    }
  }

 private:
  Info* info_;
  bool inLock_ = false;
};

// The args are everything after the subcommand. Callers put "--" before the path themselves, so
// that a name starting with a dash is not read as an option. The Info is filled as the output
// arrives and may be partly filled when the call fails, so test the result first.
ProcessResult readInfo(const Context& context, const std::string& folder,
                       std::vector<std::string> args, Reach reach, Info* info) {
  InfoReader reader(info);
  args.insert(args.begin(), "info");
  return runSvnXml(context, folder, args, reach, reader);
}

// "2027-01-03T09:18:58.854095Z" as "2027-01-03 09:18:58 UTC".
std::string when(const std::string& stamp) {
  // Nineteen characters are the date, the T and the time to the second. A shorter stamp, an empty
  // one included, or one without T at index 10 is returned as it came. The fraction and the zone
  // letter are dropped, so the input has to be in UTC, as svn's XML dates are.
  if (stamp.size() < 19 || stamp[10] != 'T') return stamp;
  return stamp.substr(0, 10) + " " + stamp.substr(11, 8) + " UTC";
}

// Which targets carry svn:needs-lock: one svn proplist, which also names
// every versioned target (unversioned ones it leaves out with a warning).
class NeedsLockReader : public XmlHandler {
 public:
  // Both vectors must already have one element per target, because the reader writes by index and
  // never grows them. Index i there belongs to targets[i].
  NeedsLockReader(const std::vector<Target>& targets, std::vector<char>* versioned,
                  std::vector<char>* needsLock)
      : versioned_(versioned), needsLock_(needsLock) {
    // A path that occurs twice keeps the index of its first occurrence, and the later one would
    // never be marked. Checkout therefore drops duplicates before it builds the list.
    for (std::size_t i = 0; i < targets.size(); ++i) index_.emplace(targets[i].relative, i);
  }
  void start(const std::string& name, const XmlAttributes& attributes) override {
    static const std::string none;
    if (name == "target") {
      std::string path = attributeOf(attributes, "path", none);
      // The keys of index_ use '/', while svn on Windows prints backslashes, so the path is
      // converted before the lookup.
      std::replace(path.begin(), path.end(), '\\', '/');
      auto found = index_.find(path);
      // A path that was not asked about sets current_ to -1, which makes the property elements
      // that follow it count for nothing until the next target element.
      current_ = found == index_.end() ? -1 : static_cast<long>(found->second);
      if (current_ >= 0) (*versioned_)[found->second] = 1;
    } else if (name == "property" && current_ >= 0 &&
               attributeOf(attributes, "name", none) == "svn:needs-lock") {
      (*needsLock_)[static_cast<std::size_t>(current_)] = 1;
    }
  }
  void end(const std::string&, const std::string&) override {}

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<char>* versioned_;
  std::vector<char>* needsLock_;
  // Position of the target whose properties are being read, or -1 for none. It is signed for that
  // reason and is converted back to an index only after the test against zero.
  long current_ = -1;
};

// "svn, version 1.14.2 (r1899510)": at least 1.10.
bool checkVersion(Context& context, Long* code) {
  // Asking for the version needs no working copy, so this runs in the current folder, before the
  // project's own folder has been looked at.
  ProcessResult result = runSvn(context, ".", {"--version", "--quiet"}, Reach::local);
  // svnFailure is called for its message here. Whatever cause it finds, the caller gets
  // SCC_E_INITIALIZEFAILED.
  if (!succeeded(result)) {
    *code = svnFailure(context, result, "--version", scc::SCC_E_INITIALIZEFAILED);
    *code = scc::SCC_E_INITIALIZEFAILED;
    return false;
  }
  int major = 0, minor = 0;
  // The parts are compared as numbers, not as text: "1.14.2" gives 1 and 14 and passes, "1.9.7"
  // gives 1 and 9 and fails, and "2.0.0" passes on its major number alone. Output that does not
  // begin with two numbers is refused too, and shown in the message.
  if (std::sscanf(result.out.c_str(), "%d.%d", &major, &minor) == 2 &&
      (major > 1 || (major == 1 && minor >= 10))) {
    return true;
  }
  say(context, scc::SCC_MSG_ERROR,
      "revsvn: svn 1.10 or newer is needed, found: " + trimmed(result.out));
  *code = scc::SCC_E_INITIALIZEFAILED;
  return false;
}

// 155007 is svn's code for a path that is not a working copy. Svn info may give it as a warning
// (W) or as an error (E), so both spellings are looked for. OpenProject and getProjPath treat only
// this failure as a possible new project; every other one ends them.
bool notWorkingCopy(const ProcessResult& result) {
  return result.started && (result.err.find("E155007") != std::string::npos ||
                            result.err.find("W155007") != std::string::npos);
}

// A null name, an empty one and one that is no text in the locale's encoding all give an empty
// user, and none of them is an error. The last return builds a new string so that a half-converted
// name is not used.
std::string settleUser(const Context& context, const char* user) {
  std::string given;
  if (user != nullptr && user[0] != '\0' && context.encoding.toUtf8(user, &given)) return given;
  return std::string();
}

// Files of svn status that are in conflict after an update, by the names
// svn prints.
class ConflictReader : public XmlHandler {
 public:
  // The path stands on the entry element and the state on the wc-status inside it, so the path is
  // remembered in between. Conflicts in the text, in the properties and in the tree each have
  // their own attribute, and one of them is enough; a file with several is still listed once.
  void start(const std::string& name, const XmlAttributes& attributes) override {
    static const std::string none;
    if (name == "entry") path_ = attributeOf(attributes, "path", none);
    if (name == "wc-status" && (attributeOf(attributes, "item", none) == "conflicted" ||
                                attributeOf(attributes, "props", none) == "conflicted" ||
                                attributeOf(attributes, "tree-conflicted", none) == "true")) {
      conflicts.push_back(path_);
    }
  }
  void end(const std::string&, const std::string&) override {}
  std::vector<std::string> conflicts;

 private:
  std::string path_;
};

}  // namespace

// On success the caller owns the new context through *context; when memory runs out *context is
// left untouched. Svn is only looked up here and not run: openProject is the first to start it,
// through checkVersion.
Long initialize(Context** context, char* sccName, Long* capabilities, char* auxPathLabel,
                Long* checkoutCommentLength, Long* commentLength) {
  auto* created = new (std::nothrow) Context;
  if (created == nullptr) return scc::SCC_E_INITIALIZEFAILED;
  created->svnProgram = providers::findProgram(providers::kSvnProgram, platform::RegistryView::own,
                                               platform::registryTextToUtf8)
                            .path;
  created->options = readOptions(platform::RegistryView::own);
  providers::describe({"Subversion", "Repository URL:", kCapabilities, 4096, 4096}, sccName,
                      capabilities, auxPathLabel, checkoutCommentLength, commentLength);
  *context = created;
  return scc::SCC_OK;
}

// Sets the session's text-out and user, checks svn's version, then reads svn info of the folder. A
// folder outside any working copy is checked out first, if the flags allow it and auxProjPath
// brings a URL. auxProjPath is input and output: it comes back holding the working copy's URL and
// needs room for kTextSize.
Long openProject(Context& context, char* user, const char* localPath, char* auxProjPath,
                 scc::TextOutProc textOut, Long flags) {
  // Cleared first and set again only just before the successful return, so each failure on the way
  // leaves the project closed, even if one was open before.
  context.projectOpen = false;
  // The callback and the user have to be in the context before the first svn call: failures are
  // reported through the one, and svn is started with the other.
  context.textOut = textOut;
  context.user = settleUser(context, user);
  std::string folder;
  if (!resolveFolder(context, localPath, &folder)) return scc::SCC_E_INVALIDFILEPATH;
  Long code = scc::SCC_OK;
  if (!checkVersion(context, &code)) return code;
  Info info;
  ProcessResult result = readInfo(context, folder, {"--", "."}, Reach::local, &info);
  bool created = false;
  // An svn that ended well but named no working copy root is treated like a failure, because the
  // root is what every later path is relative to.
  if (!succeeded(result) || info.wcRoot.empty()) {
    if (!notWorkingCopy(result)) {
      Long failure = svnFailure(context, result, "info", scc::SCC_E_UNKNOWNPROJECT);
      // Only an access failure keeps its own code. All other causes become SCC_E_UNKNOWNPROJECT,
      // while the message already shown holds the detail.
      return failure == scc::SCC_E_ACCESSFAILURE ? failure : scc::SCC_E_UNKNOWNPROJECT;
    }
    std::string url;
    if ((flags & scc::SCC_OP_CREATEIFNEW) == 0 || auxProjPath == nullptr ||
        !context.encoding.toUtf8(auxProjPath, &url) || url.find("://") == std::string::npos) {
      say(context, scc::SCC_MSG_ERROR,
          "revsvn: " + shown(context, folder) +
              " is no Subversion working copy; open it with creation allowed and the "
              "repository's URL as the aux path to check one out there");
      return scc::SCC_E_UNKNOWNPROJECT;
    }
    // The target is ".", so the files land in the opened folder itself and not in a new folder
    // named after the last part of the URL.
    result = runSvn(context, folder, {"checkout", "--", url, "."}, Reach::server);
    if (!succeeded(result)) {
      Long failure = svnFailure(context, result, "checkout", scc::SCC_E_COULDNOTCREATEPROJECT);
      // Lack of authorization and a lost connection are passed on, as the user can act on them.
      // Anything else is reported as a project that could not be created.
      return failure == scc::SCC_E_NOTAUTHORIZED || failure == scc::SCC_E_CONNECTIONFAILURE
                 ? failure
                 : scc::SCC_E_COULDNOTCREATEPROJECT;
    }
    // Emptied because InfoReader takes kind and revision only while found is unset, and nothing of
    // the first reading may mix with the second.
    info = Info();
    result = readInfo(context, folder, {"--", "."}, Reach::local, &info);
    if (!succeeded(result) || info.wcRoot.empty()) {
      svnFailure(context, result, "info", scc::SCC_E_COULDNOTCREATEPROJECT);
      return scc::SCC_E_COULDNOTCREATEPROJECT;
    }
    created = true;
    say(context, scc::SCC_MSG_INFO,
        "revsvn: checked out " + url + " into " + shown(context, folder));
  }
  context.top = platform::canonicalPath(info.wcRoot);
  // The working copy's own URL, not that of the folder opened inside it.
  Info top;
  // When a folder inside the working copy was opened, info describes that folder: for /w/src the
  // URL ends in trunk/src, while the second call, made in /w, gives the one ending in trunk.
  // Operations run from the top, so the top's URL is the one to keep.
  if (context.top != folder &&
      succeeded(readInfo(context, context.top, {"--", "."}, Reach::local, &top))) {
    info.url = top.url;
  }
  context.url = info.url;
  context.root = info.root;
  if (auxProjPath != nullptr) copyOut(context, context.url, auxProjPath, scc::kTextSize);
  context.projectOpen = true;
  return created ? scc::SCC_I_PROJECTCREATED : scc::SCC_OK;
}

// Answers where the project of a folder is without opening it. isNew is input and output: nonzero
// on entry means a folder that is not yet a working copy is acceptable, and on return it is 1 for
// such a folder and 0 for an existing working copy. projectName receives the working copy's top,
// or the folder itself when new.
Long getProjPath(Context& context, char* user, char* projectName, const char* localPath,
                 char* auxProjPath, scc::Bool* isNew) {
  std::string folder;
  if (!resolveFolder(context, localPath, &folder)) return scc::SCC_E_NONSPECIFICERROR;
  std::string saved = context.user;
  // Svn calls take the user from the context, so the given name is lent to it for this one call.
  // The session's own user is put back before any of the returns below.
  context.user = settleUser(context, user);
  Info info;
  ProcessResult result = readInfo(context, folder, {"--", "."}, Reach::local, &info);
  context.user = saved;
  if (!succeeded(result) || info.wcRoot.empty()) {
    if (!notWorkingCopy(result)) {
      return svnFailure(context, result, "info", scc::SCC_E_NONSPECIFICERROR);
    }
    if (isNew == nullptr || *isNew == 0) {
      say(context, scc::SCC_MSG_ERROR,
          "revsvn: " + shown(context, folder) + " is no Subversion working copy");
      return scc::SCC_E_UNKNOWNPROJECT;
    }
    // The checkout is made when the project is opened with CREATEIFNEW and
    // the URL as aux path.
    if (!copyPathOut(context, folder, projectName, scc::kTextSize)) {
      return scc::SCC_E_NONSPECIFICERROR;
    }
    *isNew = 1;
    return scc::SCC_OK;
  }
  std::string top = platform::canonicalPath(info.wcRoot);
  Info atTop;
  // As in openProject, the URL reported is that of the working copy's top and not of the folder
  // inside it.
  if (top != folder && succeeded(readInfo(context, top, {"--", "."}, Reach::local, &atTop))) {
    info.url = atTop.url;
  }
  if (!copyPathOut(context, top, projectName, scc::kTextSize)) {
    say(context, scc::SCC_MSG_ERROR, "revsvn: the working copy's path is too long");
    return scc::SCC_E_NONSPECIFICERROR;
  }
  if (auxProjPath != nullptr) copyOut(context, info.url, auxProjPath, scc::kTextSize);
  if (isNew != nullptr) *isNew = 0;
  return scc::SCC_OK;
}

// With SCC_GET_ALL the names are folders and go to svn after a check that they exist; otherwise
// they are files whose status is asked first. One svn update then handles the whole list, and a
// local svn status afterwards finds the files it left in conflict.
Long get(Context& context, Long count, char** names, Long flags) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  std::vector<std::string> paths;
  // With postpone svn neither asks nor picks a side, and an update that leaves conflicts still
  // ends well. That is why the result of the update is not enough and the status call below is
  // needed.
  std::vector<std::string> options = {"update", "--accept", "postpone"};
  if ((flags & scc::SCC_GET_ALL) != 0) {
    // The names are folders: their files, and with RECURSIVE those below.
    std::vector<Target> folders = resolve(context, count, names, outcome);
    for (Target& folder : folders) {
      if (folder.error != scc::SCC_OK) continue;
      if (!platform::isDirectory(folder.path)) {
        reject(context, outcome, folder, scc::SCC_E_INVALIDFILEPATH, "no folder");
        continue;
      }
      paths.push_back(folder.relative);
    }
    options.insert(options.end(),
                   {"--depth", (flags & scc::SCC_GET_RECURSIVE) != 0 ? "infinity" : "files"});
  } else {
    Batch batch;
    if (!prepare(context, count, names, false, outcome, &batch)) return outcome.code;
    forEachResolved(batch, [&](Target& target, Long status, const FileState&) {
      if (!has(status, scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_DELETED)) {
        rejectUncontrolled(context, outcome, target);
      } else {
        paths.push_back(target.relative);
      }
    });
  }
  // Must stay ahead of the update: svn update without a path takes the current folder, so an empty
  // list would update the whole working copy.
  if (paths.empty()) return outcome.code;
  ProcessResult result;
  if (!runIn(context, withPaths(options, paths), Reach::server, "update", outcome,
             scc::SCC_E_NONSPECIFICERROR, &result)) {
    return outcome.code;
  }
  say(context, scc::SCC_MSG_INFO, result.out);
  // What the update could not merge stays for the user to fix.
  ConflictReader conflicts;
  std::vector<std::string> status = {"status"};
  // The status has to reach as deep as the update did. Without --depth files it would also list
  // old conflicts in subfolders this call never touched.
  if ((flags & scc::SCC_GET_ALL) != 0 && (flags & scc::SCC_GET_RECURSIVE) == 0) {
    status.insert(status.end(), {"--depth", "files"});
  }
  result = runSvnXml(context, context.top, withPaths(status, paths), Reach::local, conflicts);
  if (!succeeded(result)) {
    outcome.fail(svnFailure(context, result, "status", scc::SCC_E_NONSPECIFICERROR));
    return outcome.code;
  }
  // Each conflict is reported by name, and the operation ends with a failure although the update
  // itself went through: the other files are up to date by then.
  for (const std::string& path : conflicts.conflicts) {
    say(context, scc::SCC_MSG_ERROR,
        "revsvn: " + shown(context, path) +
            ": the latest version conflicts with your changes; fix the conflict by hand, then "
            "mark it resolved (svn resolve --accept working) and check in");
    outcome.fail(scc::SCC_E_FIXMERGE);
  }
  return outcome.code;
}

namespace {

// One sentence on a lock someone else holds, from svn status -u.
std::string lockSentence(const FileState& state) {
  // Parts that svn did not give are left out. With all of them it reads: checked out by user1
  // since 2027-01-03 09:18:58 UTC ("new layout"); with none of them: checked out by someone else.
  std::string sentence =
      "checked out by " + (state.lockOwner.empty() ? "someone else" : state.lockOwner);
  if (!state.lockCreated.empty()) sentence += " since " + when(state.lockCreated);
  if (!state.lockComment.empty()) sentence += " (\"" + state.lockComment + "\")";
  return sentence;
}

// svn lock of the files; what svn did not lock is asked of the server once,
// to say why: not svn's, held by someone else, already this working copy's.
void lockFiles(Context& context, const std::vector<Target*>& files, const std::string& message,
               Outcome& outcome) {
  // The files still without an answer. The pointers lead to the caller's targets, so an error
  // written through them is seen by checkout.
  std::vector<Target*> pending = files;
  // Twice at most: an unversioned name makes svn lock none of the batch.
  for (int round = 0; round < 2 && !pending.empty(); ++round) {
    ProcessResult result = runSvn(
        context, context.top,
        withPaths({"lock", "--force-log", "-m", message}, relativesOf(pending)), Reach::server);
    // The exit code is not looked at, because svn may lock some files of a batch and refuse
    // others. The text on standard error gives the code, and what happened to each file is worked
    // out below.
    Long code = codeOfSvnError(result.err, scc::SCC_E_NONSPECIFICERROR);
    // These failures concern the call as a whole, so asking about single files would only fail
    // again. Every pending file gets the same error, and the function ends.
    if (!result.started || result.cut() || code == scc::SCC_E_NOTAUTHORIZED ||
        code == scc::SCC_E_CONNECTIONFAILURE) {
      Long failure = svnFailure(context, result, "lock", code);
      for (Target* target : pending) target->error = failure;
      outcome.fail(failure);
      return;
    }
    say(context, scc::SCC_MSG_INFO, result.out);
    std::string out = result.out;
    // Done on a copy, since the text shown to the user stays as svn wrote it.
    std::replace(out.begin(), out.end(), '\\', '/');
    // svn names each file it locked by its own name alone: a name that two
    // files of the batch share says nothing of either.
    std::map<std::string, int> named;
    auto nameOf = [](const Target* target) {
      // "src/a.c" has its last slash at index 3, so the name starts at 4: "a.c". Without a slash
      // find_last_of gives npos, and npos + 1 wraps round to 0, which takes the whole path.
      return target->relative.substr(target->relative.find_last_of('/') + 1);
    };
    for (Target* target : pending) ++named[nameOf(target)];
    std::vector<Target> unsure;
    std::vector<Target*> of;
    for (Target* target : pending) {
      std::string name = nameOf(target);
      // With src/a.c and lib/a.c in one batch the name a.c counts 2, so both go to the server
      // query even if both were locked. The opening quote in the search keeps a.c from matching a
      // line about ba.c.
      if (named[name] != 1 || out.find("'" + name + "' locked by user") == std::string::npos) {
        // The status query takes targets by value in a vector, so unsure holds copies. The vector
        // "of" keeps the originals in the same order, and errors have to be written through it, or
        // the caller would not see them.
        unsure.push_back(*target);
        of.push_back(target);
      }
    }
    pending.clear();
    if (unsure.empty()) return;
    std::vector<Long> statuses;
    std::vector<FileState> states;
    Long failure = scc::SCC_OK;
    // Asked with fromServer set, because the lock token on the server is what the tokens are
    // compared with; local status knows only this working copy's own.
    if (!queryStatuses(context, unsure, true, &statuses, &states, &failure)) {
      outcome.fail(failure);
      return;
    }
    bool someUncontrolled = false;
    for (std::size_t i = 0; i < unsure.size(); ++i) {
      const FileState& state = states[i];
      // The lock is this working copy's only when its token is the one on the server. The test for
      // an empty token is needed, since two files without any lock would otherwise compare equal.
      bool mine = !state.myToken.empty() && state.myToken == state.lockToken;
      if (!has(statuses[i], scc::SCC_STATUS_CONTROLLED)) {
        rejectUncontrolled(context, outcome, *of[i]);
        someUncontrolled = true;
      } else if (mine && result.err.find("already locked") != std::string::npos) {
        reject(context, outcome, *of[i], scc::SCC_E_ALREADYCHECKEDOUT,
               "already checked out by you");
      } else if (mine) {
        // Locked, under a name svn spelt otherwise.
      } else if (!state.lockToken.empty()) {
        reject(context, outcome, *of[i], scc::SCC_E_FILEOUTEXCLUSIVE, lockSentence(state));
      } else if (round == 0 && result.err.find("E155010") != std::string::npos) {
        pending.push_back(of[i]);
      } else {
        of[i]->error = svnFailure(context, result, "lock", code);
        outcome.fail(of[i]->error);
      }
    }
    if (!someUncontrolled) pending.clear();
  }
}

}  // namespace

// Files are checked out in one of two ways. Those that are read-only or carry svn:needs-lock, or
// all of them with the lockAll option, get an svn lock from the server. The rest are only entered
// in a local changelist and made writable, so others may edit them at the same time. The comment
// serves as the lock message and may be blank.
Long checkout(Context& context, Long count, char** names, const char* comment) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  std::string message;
  if (!commentText(context, comment, &message, outcome, true)) return outcome.code;
  std::vector<Target> targets = resolve(context, count, names, outcome);
  std::set<std::string> seen;
  // A read-only file is one svn:needs-lock keeps so: locked at once.  The
  // others are asked about their properties, in one local call.
  std::vector<Target*> toLock, rest;
  for (Target& target : targets) {
    // A file named twice is handled once. Passed on twice, it would count as two files of the same
    // name in lockFiles.
    if (target.error != scc::SCC_OK || !seen.insert(target.relative).second) continue;
    bool lockNow = context.options.lockAll || platform::isReadOnlyFile(target.path);
    (lockNow ? toLock : rest).push_back(&target);
  }
  std::vector<Target*> toMark;
  if (!rest.empty()) {
    std::vector<Target> asked;
    // Copied in the order of rest, so versioned[i] and needsLock[i] below belong to rest[i].
    for (Target* target : rest) asked.push_back(*target);
    std::vector<char> versioned(asked.size(), 0), needsLock(asked.size(), 0);
    NeedsLockReader needs(asked, &versioned, &needsLock);
    ProcessResult listed = runSvnXml(
        context, context.top, withPaths({"proplist"}, relativesOf(rest)), Reach::local, needs);
    // A nonzero exit alone is no reason to stop: a name svn does not control can cause it, while
    // the output still holds for the others. Only a call that never ran or was cut short leaves
    // the answer incomplete.
    if (!listed.started || listed.cut()) {
      outcome.fail(svnFailure(context, listed, "proplist", scc::SCC_E_NONSPECIFICERROR));
      return outcome.code;
    }
    // Files proplist did not name have no properties, or are not svn's:
    // svn status tells, and which are checked out already.
    std::vector<Target> others;
    std::vector<Target*> of;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (versioned[i] != 0 && needsLock[i] != 0) {
        toLock.push_back(rest[i]);
      } else {
        others.push_back(*rest[i]);
        of.push_back(rest[i]);
      }
    }
    std::vector<Long> statuses;
    std::vector<FileState> states;
    Long failure = scc::SCC_OK;
    if (!others.empty() && !queryStatuses(context, others, false, &statuses, &states, &failure)) {
      outcome.fail(failure);
      return outcome.code;
    }
    for (std::size_t i = 0; i < others.size(); ++i) {
      if (!has(statuses[i], scc::SCC_STATUS_CONTROLLED)) {
        rejectUncontrolled(context, outcome, *of[i]);
      } else if (states[i].changelist == kCheckoutChangelist) {
        reject(context, outcome, *of[i], scc::SCC_E_ALREADYCHECKEDOUT,
               "already checked out by you");
      } else {
        toMark.push_back(of[i]);
      }
    }
  }
  // Locking and marking are independent: a lock that was refused is in the outcome but does not
  // keep the other files from being checked out.
  if (!toLock.empty()) lockFiles(context, toLock, message, outcome);
  if (!toMark.empty()) {
    // A local checkout: svn's changelist marks it.
    if (runIn(context, withPaths({"changelist", "-q", kCheckoutChangelist}, relativesOf(toMark)),
              Reach::local, "changelist", outcome)) {
      // Write permission comes only after svn has recorded the mark, so a failed changelist call
      // leaves the files as they were.
      for (Target* target : toMark) {
        if (!platform::makeWritable(target->path)) {
          reject(context, outcome, *target, scc::SCC_E_ACCESSFAILURE, "could not be made writable");
        }
      }
    }
  }
  return outcome.code;
}

// Sorts the files into changed ones, which one commit takes together, and unchanged ones that are
// locked or marked, whose checkout simply ends. A file that is neither is refused. With
// SCC_KEEP_CHECKEDOUT the locks and marks of both kinds stay.
Long checkin(Context& context, Long count, char** names, const char* comment, Long flags) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  Batch batch;
  if (!prepare(context, count, names, false, outcome, &batch)) return outcome.code;
  std::vector<Target*> changed, released;
  forEachResolved(batch, [&](Target& target, Long status, const FileState& state) {
    if (!has(status, scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_DELETED)) {
      rejectUncontrolled(context, outcome, target);
    } else if (has(status, scc::SCC_STATUS_MERGED)) {
      reject(context, outcome, target, scc::SCC_E_CHECKINCONFLICT,
             "has unresolved conflicts: fix them, mark them resolved, then check in");
    } else if (has(status, scc::SCC_STATUS_MODIFIED | scc::SCC_STATUS_DELETED)) {
      changed.push_back(&target);
    } else if (!state.myToken.empty() || state.changelist == kCheckoutChangelist) {
      released.push_back(&target);
    } else {
      reject(context, outcome, target, scc::SCC_E_NOTCHECKEDOUT, "neither checked out nor changed");
    }
  });
  bool keep = (flags & scc::SCC_KEEP_CHECKEDOUT) != 0;
  if (!changed.empty()) {
    std::string message;
    // The comment is needed only when there is something to commit; a checkin of unchanged files
    // works without one. Leaving here, or after a failed commit, also leaves the unchanged files
    // checked out.
    if (!commentText(context, comment, &message, outcome)) return outcome.code;
    std::vector<std::string> options;
    // By default svn commit releases the locks of what it commits and takes the files out of their
    // changelists, which would end the checkout. These options switch both off.
    if (keep) options = {"--no-unlock", "--keep-changelists"};
    if (!commit(context, relativesOf(changed), message, options, outcome)) return outcome.code;
  }
  // Unchanged files checked in: their checkout ends without a commit.
  if (!released.empty() && !keep) {
    std::vector<std::string> locked, marked;
    // The states are reached by index, while released holds pointers into batch.targets, so the
    // files are found again by address. One with both a lock and the mark enters both lists.
    for (std::size_t i = 0; i < batch.targets.size(); ++i) {
      const Target& target = batch.targets[i];
      if (std::find(released.begin(), released.end(), &target) == released.end()) continue;
      if (!batch.states[i].myToken.empty()) locked.push_back(target.relative);
      if (batch.states[i].changelist == kCheckoutChangelist) marked.push_back(target.relative);
    }
    // The server call and the local one are separate: a failed unlock is noted in the outcome, and
    // the marks are still removed.
    if (!locked.empty()) {
      runIn(context, withPaths({"unlock"}, locked), Reach::server, "unlock", outcome);
    }
    if (!marked.empty()) {
      runIn(context, withPaths({"changelist", "-q", "--remove"}, marked), Reach::local,
            "changelist", outcome);
    }
  }
  return outcome.code;
}

// Undoes a checkout in up to three steps: revert what was changed, remove the changelist mark,
// release the lock. One file may need all three, so it can stand in several of the lists. Files
// that are neither checked out, deleted nor locked by this working copy are refused.
Long uncheckout(Context& context, Long count, char** names) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  Batch batch;
  if (!prepare(context, count, names, false, outcome, &batch)) return outcome.code;
  std::vector<std::string> reverted, unlocked, unmarked;
  forEachResolved(batch, [&](Target& target, Long status, const FileState& state) {
    if (!has(status, scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_DELETED)) {
      rejectUncontrolled(context, outcome, target);
    } else if (!has(status, scc::SCC_STATUS_OUTBYUSER | scc::SCC_STATUS_DELETED) &&
               state.myToken.empty()) {
      reject(context, outcome, target, scc::SCC_E_NOTCHECKEDOUT, "not checked out");
    } else {
      if (has(status,
              scc::SCC_STATUS_MODIFIED | scc::SCC_STATUS_DELETED | scc::SCC_STATUS_MERGED)) {
        reverted.push_back(target.relative);
      }
      if (!state.myToken.empty()) unlocked.push_back(target.relative);
      if (state.changelist == kCheckoutChangelist) unmarked.push_back(target.relative);
    }
  });
  // The revert comes first, and its failure stops the rest, so a file that still has its changes
  // also keeps its mark and its lock.
  if (!reverted.empty() &&
      !runIn(context, withPaths({"revert", "-q"}, reverted), Reach::local, "revert", outcome)) {
    return outcome.code;
  }
  if (!unmarked.empty()) {
    runIn(context, withPaths({"changelist", "-q", "--remove"}, unmarked), Reach::local,
          "changelist", outcome);
  }
  // --force: a lock stolen meanwhile is the other's now; this releases only
  // what this working copy holds, and svn then forgets a lost token.
  if (!unlocked.empty()) {
    // Calls runSvn and not runIn, because runIn would turn every failure into an error, and two of
    // the possible codes are accepted below.
    ProcessResult result =
        runSvn(context, context.top, withPaths({"unlock"}, unlocked), Reach::server);
    if (!succeeded(result)) {
      Long code = codeOfSvnError(result.err, scc::SCC_E_NONSPECIFICERROR);
      // Either code means there is no lock of this working copy left to release, which is what the
      // caller wanted, so it is shown as a warning and the outcome stays as it is.
      if (code == scc::SCC_E_FILEOUTEXCLUSIVE || code == scc::SCC_E_NOTCHECKEDOUT) {
        // The lock is no longer this working copy's: svn has forgotten it.
        say(context, scc::SCC_MSG_WARNING, result.err);
      } else {
        outcome.fail(svnFailure(context, result, "unlock", code));
      }
    }
  }
  return outcome.code;
}

// Checks each file, looks for parent folders that are not in the repository yet, then adds, sets
// the type of binary files and commits everything as one revision. Files to be kept checked out
// are marked last.
Long add(Context& context, Long count, char** names, const char* comment, const Long* fileFlags) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  Batch batch;
  if (!prepare(context, count, names, false, outcome, &batch)) return outcome.code;
  std::vector<Target*> files, binaries, kept;
  // Goes by index and not through forEachResolved, since fileFlags has one entry per name and
  // fileFlags[i] belongs to targets[i]. A null fileFlags means no options for any file.
  for (std::size_t i = 0; i < batch.targets.size(); ++i) {
    Target& target = batch.targets[i];
    Long status = batch.statuses[i];
    Long options = fileFlags != nullptr ? fileFlags[i] : 0;
    if (target.error != scc::SCC_OK) continue;
    std::string why;
    if (Long refused = refusesAdd(context, target, status, options, &why)) {
      reject(context, outcome, target, refused, why);
    } else {
      files.push_back(&target);
      if (has(options, scc::SCC_FILETYPE_BINARY)) binaries.push_back(&target);
      if (has(options, scc::SCC_KEEP_CHECKEDOUT)) kept.push_back(&target);
    }
  }
  std::string message;
  // Up to this point nothing has been changed, so no clean-up is needed when no file is left or
  // the comment is refused.
  if (files.empty() || !commentText(context, comment, &message, outcome)) return outcome.code;
  std::vector<std::string> paths = relativesOf(files);
  // Folders on the way that svn does not yet control are added with them,
  // and committed with them (no more: --depth empty).
  std::set<std::string> folders;
  for (const std::string& path : paths) {
    // For "a/b/c.txt" the slashes at 1 and 3 give "a" and "a/b"; a file at the top gives none. The
    // set drops folders shared by several files and sorts a parent before what lies in it.
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      folders.insert(path.substr(0, slash));
    }
  }
  std::vector<Target> folderTargets;
  for (const std::string& folder : folders) {
    Target target;
    target.relative = folder;
    target.path = context.top + "/" + folder;
    folderTargets.push_back(target);
  }
  std::vector<Long> folderStatuses;
  Long failure = scc::SCC_OK;
  if (!folderTargets.empty() &&
      !queryStatuses(context, folderTargets, false, &folderStatuses, nullptr, &failure)) {
    outcome.fail(failure);
    return outcome.code;
  }
  std::vector<std::string> committed;
  for (std::size_t i = 0; i < folderTargets.size(); ++i) {
    // Svn refuses to commit a file whose folder the repository does not have, so folders that are
    // not controlled go into the commit. A controlled folder with changes of its own is taken
    // along as well.
    if (!has(folderStatuses[i], scc::SCC_STATUS_CONTROLLED) ||
        has(folderStatuses[i], scc::SCC_STATUS_MODIFIED)) {
      committed.push_back(folderTargets[i].relative);
    }
  }
  committed.insert(committed.end(), paths.begin(), paths.end());
  if (!runIn(context, withPaths({"add", "-q", "--parents", "--depth", "empty"}, paths),
             Reach::local, "add", outcome)) {
    return outcome.code;
  }
  // Has to stand between add and commit: svn sets properties only on files it already controls,
  // and set before the commit the type becomes part of the same revision.
  if (!binaries.empty() &&
      !runIn(context,
             withPaths({"propset", "-q", "svn:mime-type", "application/octet-stream"},
                       relativesOf(binaries)),
             Reach::local, "propset", outcome)) {
    return outcome.code;
  }
  if (!commit(context, committed, message, {"--depth", "empty"}, outcome)) {
    // Nothing half-added stays behind.
    Outcome ignored;
    // Takes back the addition of the folders and files named in the commit; the files themselves
    // stay on disk. The result goes to a separate Outcome, so that the caller still gets the code
    // of the failed commit.
    runIn(context, withPaths({"revert", "-q"}, committed), Reach::local, "revert", ignored);
    return outcome.code;
  }
  // Marked after the commit, because the commit would have taken the files out of the changelist
  // again.
  if (!kept.empty()) {
    runIn(context, withPaths({"changelist", "-q", kCheckoutChangelist}, relativesOf(kept)),
          Reach::local, "changelist", outcome);
  }
  return outcome.code;
}

// Schedules the files for deletion and commits just that. The --force option lets svn take files
// with local changes too, and --keep-local leaves them on disk. Unlike get and checkin it accepts
// only files with the CONTROLLED bit.
Long remove(Context& context, Long count, char** names, const char* comment) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  Batch batch;
  if (!prepare(context, count, names, false, outcome, &batch)) return outcome.code;
  std::vector<Target*> chosen;
  forEachResolved(batch, [&](Target& target, Long status, const FileState&) {
    if (!has(status, scc::SCC_STATUS_CONTROLLED)) {
      rejectUncontrolled(context, outcome, target);
    } else {
      chosen.push_back(&target);
    }
  });
  std::vector<std::string> paths = relativesOf(chosen);
  std::string message;
  if (paths.empty() || !commentText(context, comment, &message, outcome)) return outcome.code;
  // The commit holds exactly their removal; the working files stay.
  if (!runIn(context, withPaths({"delete", "-q", "--keep-local", "--force"}, paths), Reach::local,
             "delete", outcome)) {
    return outcome.code;
  }
  if (!commit(context, paths, message, {}, outcome)) {
    // The revert only takes back the scheduled deletion. Its result is kept apart, so the code
    // returned is that of the commit.
    Outcome ignored;
    runIn(context, withPaths({"revert", "-q"}, paths), Reach::local, "revert", ignored);
  }
  return outcome.code;
}

// Whether the file differs is read from the output and not from the exit code, since svn diff ends
// with 0 either way. A full diff is shown as it arrives; a quick one shows nothing and stops svn
// at the first byte.
Long diff(Context& context, const char* name, Long flags) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  char* names[] = {const_cast<char*>(name)};
  Batch batch;
  if (!prepare(context, 1, names, false, outcome, &batch)) return outcome.code;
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
  // The internal diff is asked for so that an external tool in the user's svn configuration is not
  // started, and properties are left out so that a change to them alone does not count as a
  // difference.
  std::vector<std::string> args = {"diff", "--internal-diff", "--ignore-properties"};
  if (has(flags, scc::SCC_DIFF_IGNORESPACE)) args.insert(args.end(), {"-x", "-w"});
  providers::ShownText text = shownText(context, scc::SCC_MSG_INFO, "diff");
  bool differs = false;
  OutputConsumer consume = [&](const char* data, std::size_t size) {
    if (size > 0) differs = true;
    if (!quick) text.feed(data, size);
    // A quick diff needs no more than the first byte.
    return !quick;
  };
  ProcessResult result =
      runSvn(context, context.top, withPaths(args, {target.relative}), Reach::local, consume);
  // Must come before the test for success: the consumer has ended svn on purpose by then, so the
  // result need not look like that of a call that went well.
  if (quick && differs) return scc::SCC_I_FILEDIFFERS;
  if (!succeeded(result)) return svnFailure(context, result, "diff", scc::SCC_E_NONSPECIFICERROR);
  text.finish();
  return differs ? scc::SCC_I_FILEDIFFERS : scc::SCC_OK;
}

namespace {

// svn log --xml, one line a revision.
class LogReader : public XmlHandler {
 public:
  // Collects one logentry at a time and writes its line when the entry ends, so a long history is
  // shown while svn is still sending it. The text belongs to the caller, who also finishes it.
  explicit LogReader(providers::ShownText& text) : text_(text) {}
  void start(const std::string& name, const XmlAttributes& attributes) override {
    static const std::string none;
    if (name == "logentry") {
      revision_ = attributeOf(attributes, "revision", none);
      // Svn leaves out the author, date or message of a revision that has none. Without the
      // clearing such a line would show those of the revision before it.
      author_.clear();
      date_.clear();
      message_.clear();
    }
  }
  void end(const std::string& name, const std::string& text) override {
    if (name == "author") author_ = text;
    // The first ten characters are the day: "2027-01-03T09:18:58.854095Z" gives "2027-01-03".
    if (name == "date") date_ = text.substr(0, 10);
    // Only the first line of a message is kept. Without a line break find gives npos, and substr
    // then takes the whole text.
    if (name == "msg") message_ = text.substr(0, text.find('\n'));
    if (name == "logentry") {
      std::string line = "r" + revision_ + "  " + date_ + "  " + author_ + "  " + message_ + "\n";
      text_.feed(line.data(), line.size());
    }
  }

 private:
  providers::ShownText& text_;
  std::string revision_, author_, date_, message_;
};

}  // namespace

// Runs one svn log per file, so that each list stands under its own heading. A file that fails is
// noted in the outcome and the next one is still shown; the text they share is finished once,
// after the last.
Long history(Context& context, Long count, char** names) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  Batch batch;
  if (!prepare(context, count, names, false, outcome, &batch)) return outcome.code;
  providers::ShownText text = shownText(context, scc::SCC_MSG_INFO, "history");
  forEachResolved(batch, [&](Target& target, Long status, const FileState&) {
    if (!has(status, scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_DELETED)) {
      rejectUncontrolled(context, outcome, target);
      return;
    }
    std::string heading = "History of " + shown(context, target.relative) + ":\n";
    text.feed(heading.data(), heading.size());
    LogReader reader(text);
    ProcessResult result = runSvnXml(context, context.top, withPaths({"log"}, {target.relative}),
                                     Reach::server, reader);
    if (!succeeded(result)) {
      outcome.fail(svnFailure(context, result, "log", scc::SCC_E_NONSPECIFICERROR));
    }
  });
  text.finish();
  return outcome.code;
}

Long properties(Context& context, const char* name) {
  if (Long refused = requireOpen(context)) return refused;
  Outcome outcome;
  char* names[] = {const_cast<char*>(name)};
  std::vector<Target> targets = resolve(context, 1, names, outcome);
  Target& target = targets[0];
  if (target.error != scc::SCC_OK) return outcome.code;
  Info info;
  ProcessResult result =
      readInfo(context, context.top, {"--", target.relative}, Reach::local, &info);
  if (!succeeded(result) || !info.found) {
    // An svn that ended well but gave no entry, or that named the file as unknown, means a file
    // outside svn's control and no fault of the call. The 0 passed as fallback keeps an
    // unrecognized error from being taken for that.
    if (result.started &&
        (result.exitCode == 0 || codeOfSvnError(result.err, 0) == scc::SCC_E_FILENOTCONTROLLED)) {
      rejectUncontrolled(context, outcome, target);
      return outcome.code;
    }
    return svnFailure(context, result, "info", scc::SCC_E_NONSPECIFICERROR);
  }
  say(context, scc::SCC_MSG_INFO, "File: " + shown(context, target.relative));
  say(context, scc::SCC_MSG_INFO, "URL: " + info.url);
  say(context, scc::SCC_MSG_INFO, "Revision: " + info.revision);
  if (!info.schedule.empty() && info.schedule != "normal") {
    say(context, scc::SCC_MSG_INFO, "Schedule: " + info.schedule);
  }
  say(context, scc::SCC_MSG_INFO,
      "Last changed: r" + info.lastRevision + " by " + info.lastAuthor + " on " +
          when(info.lastDate));
  if (!info.checksum.empty()) say(context, scc::SCC_MSG_INFO, "Checksum: " + info.checksum);
  // The lock as the server knows it, when the server is asked.
  Info server;
  // With -r HEAD svn info asks the repository, so the lock fields are the server's. They replace
  // the local ones even when empty, which makes a lock that is gone show as "nobody". If the call
  // fails the local values stay.
  if (context.options.statusFromServer &&
      succeeded(readInfo(context, context.top, {"-r", "HEAD", "--", target.relative}, Reach::server,
                         &server))) {
    info.lockOwner = server.lockOwner;
    info.lockComment = server.lockComment;
    info.lockCreated = server.lockCreated;
    // info.lockToken is still the local token, as it is not overwritten above. A missing lock on
    // the server has an empty token and so differs as well, just like one taken over by someone
    // else.
    if (!info.lockToken.empty() && server.lockToken != info.lockToken) {
      say(context, scc::SCC_MSG_WARNING,
          "revsvn: the lock this working copy held is no longer on the server");
    }
  }
  if (!info.lockOwner.empty()) {
    say(context, scc::SCC_MSG_INFO,
        "Locked by: " + info.lockOwner + " since " + when(info.lockCreated));
    if (!info.lockComment.empty())
      say(context, scc::SCC_MSG_INFO, "Lock comment: " + info.lockComment);
  } else {
    say(context, scc::SCC_MSG_INFO, "Locked by: nobody");
  }
  return scc::SCC_OK;
}

// Gives one status per name, in the order of the names. Only an invalid path is told apart as
// SCC_STATUS_INVALID; any other target takes what the status query found. When that query fails
// its code is returned and the loop does not run.
Long queryInfo(Context& context, Long count, char** names, Long* statuses) {
  std::vector<Target> targets;
  if (Long refused = startQueryInfo(context, count, names, statuses, &targets)) return refused;
  std::vector<Long> found;
  Long failure = scc::SCC_OK;
  if (!queryStatuses(context, targets, context.options.statusFromServer, &found, nullptr,
                     &failure)) {
    return failure;
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    statuses[i] =
        targets[i].error == scc::SCC_E_INVALIDFILEPATH ? scc::SCC_STATUS_INVALID : found[i];
  }
  return scc::SCC_OK;
}

Long populateList(Context& context, Long command, Long count, char** names,
                  scc::PopulateListProc callback, void* callerData, Long* statuses, Long flags) {
  // The shared code asks for statuses through the lambda, so the files it passes there get the
  // same answer as from queryInfo, including whether the server is asked.
  return providers::populateList(
      command, count, names, callback, callerData, statuses, flags, providers::GetTakes::controlled,
      [&](Long n, char** files, Long* found) { return queryInfo(context, n, files, found); });
}

namespace {

// Counts of svn status over the whole working copy.
class SummaryReader : public XmlHandler {
 public:
  // A lock element can stand under wc-status or under repos-status, and only its place tells whose
  // it is. inWc_ remembers which of the two was opened last, and the two lock flags start afresh
  // with each entry.
  void start(const std::string& name, const XmlAttributes& attributes) override {
    static const std::string none;
    if (name == "entry") {
      wcLock_ = serverLock_ = false;
    } else if (name == "wc-status") {
      inWc_ = true;
      const std::string& item = attributeOf(attributes, "item", none);
      if (item == "modified" || item == "added" || item == "deleted" || item == "replaced") {
        ++changed;
      }
      if (item == "unversioned") ++unversioned;
      // A file in a tree conflict may also be modified or deleted; it then counts both as changed
      // and as conflicted, so the figures need not add up to a number of files.
      if (item == "conflicted" || attributeOf(attributes, "tree-conflicted", none) == "true") {
        ++conflicted;
      }
    } else if (name == "repos-status") {
      inWc_ = false;
      const std::string& item = attributeOf(attributes, "item", none);
      // Svn also writes a repos-status for a file that only has a lock on the server; its item is
      // "none" and does not count as out of date.
      if (!item.empty() && item != "none") ++outOfDate;
    } else if (name == "lock") {
      (inWc_ ? wcLock_ : serverLock_) = true;
    } else if (name == "against") {
      against = attributeOf(attributes, "revision", none);
    }
  }
  void end(const std::string& name, const std::string&) override {
    // Counted when the entry ends, as both of its parts must have been read by then. A lock seen
    // in the working copy and on the server adds 1 to mine and nothing to others; one seen only on
    // the server adds 1 to others.
    if (name != "entry") return;
    if (wcLock_) ++mine;
    if (serverLock_ && !wcLock_) ++others;
  }
  int changed = 0, unversioned = 0, conflicted = 0, outOfDate = 0, mine = 0, others = 0;
  std::string against;

 private:
  bool inWc_ = true;
  bool wcLock_ = false;
  bool serverLock_ = false;
};

}  // namespace

// The names are not used: the summary covers the whole working copy, since svn status without a
// path takes everything below the folder it runs in.
Long runScc(Context& context, Long /*count*/, char** /*names*/) {
  if (Long refused = requireOpen(context)) return refused;
  Info info;
  ProcessResult result = readInfo(context, context.top, {"--", "."}, Reach::local, &info);
  if (!succeeded(result)) return svnFailure(context, result, "info", scc::SCC_E_NONSPECIFICERROR);
  SummaryReader summary;
  std::vector<std::string> args = {"status"};
  if (context.options.statusFromServer) args.push_back("-u");
  result = runSvnXml(context, context.top, args,
                     context.options.statusFromServer ? Reach::server : Reach::local, summary);
  if (!succeeded(result)) return svnFailure(context, result, "status", scc::SCC_E_NONSPECIFICERROR);
  say(context, scc::SCC_MSG_INFO, "Working copy: " + shown(context, context.top));
  say(context, scc::SCC_MSG_INFO, "URL: " + info.url + " at r" + info.revision);
  say(context, scc::SCC_MSG_INFO,
      std::to_string(summary.changed) + " changed, " + std::to_string(summary.unversioned) +
          " unversioned, " + std::to_string(summary.conflicted) + " with conflicts");
  say(context, scc::SCC_MSG_INFO, std::to_string(summary.mine) + " locked by you");
  // Without -u there is no server part in the output, so these counts would be 0 and the revision
  // empty; the line is left out rather than showing zeros that nobody checked.
  if (context.options.statusFromServer) {
    say(context, scc::SCC_MSG_INFO,
        std::to_string(summary.others) + " locked by others, " + std::to_string(summary.outOfDate) +
            " out of date (the server is at r" + summary.against + ")");
  }
  return scc::SCC_OK;
}

}  // namespace revsvn
