// SPDX-License-Identifier: Apache-2.0
// Running svn, reporting its failures, and reading the state of a working copy.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <unordered_map>

#include "providers/common/programs.h"
#include "providers/svn/context.h"

namespace revsvn {
namespace {

// Runs svn for the SCC operations, turns its failures into result codes and messages, and turns
// its XML status into SCC status bits. A status query goes from queryStatuses through readStates
// to runSvnXml, which feeds svn's output piece by piece to a StatusReader; that fills one
// FileState per target, and statusOf then reduces each to flags. Targets, states and statuses are
// parallel vectors joined by index, so none may be reordered between the steps. A target whose
// error is not SCC_OK keeps its place but is not asked about.
bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The result codes svn's error codes stand for, the first that matches
// winning.  svn writes "svn: E170013: ..."; the numbers are svn's own and
// do not change between its versions.
struct KnownError {
  const char* code;
  scc::Long result;
};
// Rows are tried in table order, not in the order the codes stand in svn's text: output with
// E170013 first and E170001 later still gives SCC_E_NOTAUTHORIZED. The letter is part of the
// match, so the warning form of a number needs its own row.
constexpr KnownError kKnownErrors[] = {
    // Authentication and authorization.
    {"E170001", scc::SCC_E_NOTAUTHORIZED},
    {"E215004", scc::SCC_E_NOTAUTHORIZED},
    {"E220001", scc::SCC_E_NOTAUTHORIZED},
    {"E175013", scc::SCC_E_NOTAUTHORIZED},
    // A lock of someone else's, or one this working copy no longer holds.
    {"E160035", scc::SCC_E_FILEOUTEXCLUSIVE},
    {"W160035", scc::SCC_E_FILEOUTEXCLUSIVE},
    {"E160037", scc::SCC_E_FILEOUTEXCLUSIVE},
    {"E160038", scc::SCC_E_FILEOUTEXCLUSIVE},
    {"E160039", scc::SCC_E_FILEOUTEXCLUSIVE},
    {"W160039", scc::SCC_E_FILEOUTEXCLUSIVE},
    {"E195022", scc::SCC_E_FILEOUTEXCLUSIVE},
    {"E200035", scc::SCC_E_FILEOUTEXCLUSIVE},
    {"W160040", scc::SCC_E_NOTCHECKEDOUT},
    {"E160040", scc::SCC_E_NOTCHECKEDOUT},
    // Out of date, and conflicts left in the working copy.
    {"E155011", scc::SCC_E_CHECKINCONFLICT},
    {"E160028", scc::SCC_E_CHECKINCONFLICT},
    {"E160024", scc::SCC_E_CHECKINCONFLICT},
    {"E170004", scc::SCC_E_CHECKINCONFLICT},
    {"E160042", scc::SCC_E_CHECKINCONFLICT},
    {"E155015", scc::SCC_E_CHECKINCONFLICT},
    // A hook of the repository refused.
    {"E165001", scc::SCC_E_NONSPECIFICERROR},
    // The working copy is locked by another svn, or needs a cleanup.
    {"E155004", scc::SCC_E_ACCESSFAILURE},
    {"E155037", scc::SCC_E_ACCESSFAILURE},
    {"E200033", scc::SCC_E_ACCESSFAILURE},
    {"E200030", scc::SCC_E_ACCESSFAILURE},
    // The server could not be reached or ended the connection.
    {"E170013", scc::SCC_E_CONNECTIONFAILURE},
    {"E210002", scc::SCC_E_CONNECTIONFAILURE},
    {"E210003", scc::SCC_E_CONNECTIONFAILURE},
    {"E210008", scc::SCC_E_CONNECTIONFAILURE},
    {"E670002", scc::SCC_E_CONNECTIONFAILURE},
    {"E670008", scc::SCC_E_CONNECTIONFAILURE},
    {"E000110", scc::SCC_E_CONNECTIONFAILURE},
    {"E000111", scc::SCC_E_CONNECTIONFAILURE},
    {"E000113", scc::SCC_E_CONNECTIONFAILURE},
    {"E175002", scc::SCC_E_CONNECTIONFAILURE},
    {"E120108", scc::SCC_E_CONNECTIONFAILURE},
    {"E731001", scc::SCC_E_CONNECTIONFAILURE},
    // Not a working copy, or not under its control.
    {"E155007", scc::SCC_E_FILENOTCONTROLLED},
    {"E155010", scc::SCC_E_FILENOTCONTROLLED},
    {"W155010", scc::SCC_E_FILENOTCONTROLLED},
    {"E200005", scc::SCC_E_FILENOTCONTROLLED},
    {"W200005", scc::SCC_E_FILENOTCONTROLLED},
};

}  // namespace

ProcessResult runSvn(const Context& context, const std::string& folder,
                     const std::vector<std::string>& args, Reach reach,
                     const OutputConsumer& consume) {
  // A server run uses the timeout twice, handed to svnCall here and set as the run's deadline
  // below; a local run passes 0 and leaves the default deadline alone.
  providers::SvnCall call =
      providers::svnCall(reach == Reach::server ? context.options.networkTimeoutSeconds : 0);
  std::vector<std::string> argv = std::move(call.options);
  // The user name goes in ahead of args because args may hold "--", after which svn reads every
  // word as a path and not as an option.
  if (!context.user.empty()) argv.insert(argv.end(), {"--username", context.user});
  argv.insert(argv.end(), args.begin(), args.end());
  platform::Environment environment = std::move(call.environment);
  providers::Run run;
  run.program = context.svnProgram;
  run.args = std::move(argv);
  run.folder = folder;
  run.environment = std::move(environment);
  run.consume = consume;
  if (reach == Reach::server) run.limits.deadlineMs = context.options.networkTimeoutSeconds * 1000;
  return providers::runProgram(run);
}

ProcessResult runSvnXml(const Context& context, const std::string& folder,
                        const std::vector<std::string>& args, Reach reach, XmlHandler& handler) {
  XmlReader reader(handler);
  std::vector<std::string> withXml = args;
  // args must begin with svn's subcommand, so it may not be empty: {"status", "-v"} becomes status
  // --xml -v. Appended at the end, the option could land behind "--" and be taken for a path.
  withXml.insert(withXml.begin() + 1, "--xml");
  ProcessResult result =
      runSvn(context, folder, withXml, reach,
             [&](const char* data, std::size_t size) { return reader.feed(data, size); });
  // finish is asked only after a run that ended well, to catch XML that stops short. Setting
  // exitCode to -1 makes such a run fail the callers' exit code test, and refused makes svnFailure
  // report unreadable XML.
  if (result.started && result.exitCode == 0 && !result.cut() && !reader.finish()) {
    result.refused = true;
    result.exitCode = -1;
  }
  if (result.refused) result.error = reader.error();
  return result;
}

// Searches the whole text for one code after another; text without a known code, empty text
// included, gives `otherwise`.
scc::Long codeOfSvnError(const std::string& words, scc::Long otherwise) {
  for (const KnownError& known : kKnownErrors) {
    if (contains(words, known.code)) return known.result;
  }
  return otherwise;
}

scc::Long svnFailure(Context& context, const ProcessResult& result, const std::string& what,
                     scc::Long otherwise) {
  // A run that was never made or was cut short may have no complete error text from svn, so these
  // cases are settled first and the codes are looked up only after them.
  if (result.noFolder) {
    say(context, scc::SCC_MSG_ERROR, "revsvn: svn was not run: " + result.error);
    return otherwise;
  }
  if (!result.started) {
    say(context, scc::SCC_MSG_ERROR,
        "revsvn: svn could not be started (" + result.error + "); " +
            providers::whereToName(providers::kSvnProgram));
    return otherwise;
  }
  if (result.timedOut) {
    say(context, scc::SCC_MSG_ERROR,
        "revsvn: svn " + what + " had no answer from the server within " +
            std::to_string(context.options.networkTimeoutSeconds) +
            " seconds and was ended; check the connection to the repository (registry value " +
            kNetworkTimeoutValue + " sets the limit)");
    return scc::SCC_E_CONNECTIONFAILURE;
  }
  // The size named in the message is RunLimits' default, which fits because runSvn changes only
  // deadlineMs; a run with its own output limit would need that one here.
  if (result.tooMuch) {
    say(context, scc::SCC_MSG_ERROR,
        "revsvn: svn " + what + " wrote more than " +
            providers::megabytes(providers::RunLimits().output) +
            " and was ended; is SvnPath an svn program?");
    return scc::SCC_E_NONSPECIFICERROR;
  }
  if (result.refused) {
    say(context, scc::SCC_MSG_ERROR,
        "revsvn: svn " + what + " wrote XML that cannot be read (" + result.error +
            "); is SvnPath an svn program?");
    return scc::SCC_E_NONSPECIFICERROR;
  }
  scc::Long code = codeOfSvnError(result.err, otherwise);
  std::string advice;
  if (code == scc::SCC_E_NOTAUTHORIZED) {
    advice =
        "; the server refused the credentials: store them once with svn (for example "
        "svn info with --username) and try again";
  } else if (code == scc::SCC_E_CONNECTIONFAILURE) {
    advice = "; the server could not be reached";
  } else if (contains(result.err, "E165001")) {
    // The row for a hook's refusal gives the general SCC_E_NONSPECIFICERROR, which does not tell
    // it from other failures, so the text is searched again.
    advice = "; a hook of the repository refused it";
  }
  say(context, scc::SCC_MSG_ERROR,
      "revsvn: svn " + what + " failed (exit code " + std::to_string(result.exitCode) + ")" +
          advice);
  say(context, scc::SCC_MSG_ERROR, result.err);
  return code;
}

namespace {

// A path as svn prints it, made a key like Target::relative's: '/'
// separators, no "./" in front, folded where paths ignore case.
std::string keyOf(std::string path) {
  // Separators are changed first so that a leading ".\" is also seen as "./": ".\src\a.c" becomes
  // "src/a.c", and is then folded where case is ignored.
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.compare(0, 2, "./") == 0) path.erase(0, 2);
  return platform::pathsIgnoreCase() ? platform::pathKey(path) : path;
}

// Reads svn status --xml into the states of the targets it names.
class StatusReader : public XmlHandler {
 public:
  // `fromServer`: svn status -u, which writes repos-status only where the
  // server has something to say.
  // The index of the targets by name is made when svn's first words
  // arrive, while svn goes on working.
  StatusReader(const std::vector<Target>& targets, bool fromServer, std::vector<FileState>* states)
      : targets_(targets), fromServer_(fromServer), states_(states) {}

  // Gathers one entry at a time in state_, which end stores when the entry closes.
  void start(const std::string& name, const XmlAttributes& attributes) override {
    static const std::string none;
    if (!indexed_) {
      indexed_ = true;
      index_.reserve(targets_.size());
      for (std::size_t i = 0; i < targets_.size(); ++i) {
        // Targets may share a name, so a key holds a list of indexes. A target with an error is
        // left out, and its state stays unlisted.
        if (targets_[i].error == scc::SCC_OK) index_[keyOf(targets_[i].relative)].push_back(i);
      }
    }
    if (name == "changelist") {
      changelist_ = attributeOf(attributes, "name", none);
    } else if (name == "entry") {
      auto found = index_.find(keyOf(attributeOf(attributes, "path", none)));
      // current_ points into index_, which is complete by now and must stay unchanged while the
      // pointer is in use. Null marks an entry that no target names, as a status of a whole folder
      // can bring, and its inner elements are then skipped.
      current_ = found == index_.end() ? nullptr : &found->second;
      state_ = FileState();
      state_.listed = true;
      state_.serverKnown = fromServer_;
      state_.changelist = changelist_;
    } else if (current_ == nullptr) {
      return;
    } else if (name == "wc-status") {
      // The working copy's lock and the server's both arrive as a token element, so this flag
      // tells end which of the two it is reading.
      inWc_ = true;
      state_.item = attributeOf(attributes, "item", none);
      state_.treeConflict = attributeOf(attributes, "tree-conflicted", none) == "true";
      state_.propsConflict = attributeOf(attributes, "props", none) == "conflicted";
    } else if (name == "repos-status") {
      inWc_ = false;
      state_.serverItem = attributeOf(attributes, "item", none);
      state_.serverProps = attributeOf(attributes, "props", none);
    }
  }

  void end(const std::string& name, const std::string& text) override {
    // Cleared ahead of the null test, because no entry is current any more when a changelist
    // closes; after it, the name would stick to the entries that follow.
    if (name == "changelist") changelist_.clear();
    if (current_ == nullptr) return;
    if (name == "token") {
      (inWc_ ? state_.myToken : state_.lockToken) = text;
    } else if (!inWc_ && name == "owner") {
      state_.lockOwner = text;
    } else if (!inWc_ && name == "comment") {
      state_.lockComment = text;
    } else if (!inWc_ && name == "created") {
      state_.lockCreated = text;
    } else if (name == "entry") {
      // Usually one target a name: the state moves there.
      for (std::size_t i = 1; i < current_->size(); ++i) (*states_)[(*current_)[i]] = state_;
      (*states_)[current_->front()] = std::move(state_);
      // state_ has been moved from here and is not used again until the next entry resets it.
      current_ = nullptr;
    }
  }

 private:
  // Kept by reference, as states_ is by pointer: both vectors must outlive the reader, and
  // *states_ must already have an element for each target.
  const std::vector<Target>& targets_;
  bool indexed_ = false;
  std::unordered_map<std::string, std::vector<std::size_t>> index_;
  bool fromServer_;
  std::vector<FileState>* states_;
  const std::vector<std::size_t>* current_ = nullptr;
  FileState state_;
  std::string changelist_;
  bool inWc_ = true;
};

bool has(scc::Long status, scc::Long bits) { return (status & bits) != 0; }

}  // namespace

// Builds the flags in layers: the item word gives the base, then conflicts, the checkout
// changelist, the server's answer and the lock add to it. `stale` must not be null, as it is
// written on every path.
scc::Long statusOf(const FileState& state, bool* stale) {
  *stale = false;
  const std::string& item = state.item;
  if (!state.listed || item.empty() || item == "unversioned" || item == "ignored" ||
      item == "none" || item == "external") {
    return scc::SCC_STATUS_NOTCONTROLLED;
  }
  constexpr scc::Long kEdited =
      scc::SCC_STATUS_MODIFIED | scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER;
  scc::Long status = scc::SCC_STATUS_CONTROLLED;
  if (item == "deleted") {
    // Assigned, not added: a deleted item loses SCC_STATUS_CONTROLLED, while a missing one keeps
    // it beside SCC_STATUS_DELETED.
    status = scc::SCC_STATUS_DELETED;
  } else if (item == "missing") {
    status |= scc::SCC_STATUS_DELETED;
  } else if (item == "modified" || item == "replaced" || item == "added" || item == "merged") {
    status |= kEdited;
  } else if (item == "conflicted") {
    status |= kEdited | scc::SCC_STATUS_MERGED;
  }
  // Tree and property conflicts are reported apart from the item word, so an item that looks
  // unchanged can still need these bits.
  if (state.treeConflict || state.propsConflict) status |= kEdited | scc::SCC_STATUS_MERGED;
  // Membership alone makes a file checked out, even when it is unmodified and holds no lock.
  if (state.changelist == kCheckoutChangelist) {
    status |= scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER;
  }
  bool locked = !state.myToken.empty();
  // Without the server's answer the working copy's token is believed. With it, my token "A"
  // against "B" on the server sets stale, drops my lock and adds the two bits for someone else's;
  // "A" against no token sets stale and drops the lock, but adds neither.
  if (state.serverKnown) {
    if (locked && state.lockToken != state.myToken) {
      // Stolen (another token) or broken (none): this working copy's lock is gone.
      *stale = true;
      locked = false;
    }
    if (!state.lockToken.empty() && state.lockToken != state.myToken) {
      status |= scc::SCC_STATUS_OUTOTHER | scc::SCC_STATUS_OUTEXCLUSIVE;
    }
    // Both an empty word and "none" mean the server reported no change; a change to the properties
    // alone is enough for out of date.
    if ((!state.serverItem.empty() && state.serverItem != "none") ||
        (!state.serverProps.empty() && state.serverProps != "none")) {
      status |= scc::SCC_STATUS_OUTOFDATE;
    }
  }
  // This must come after the server check, which may have cleared `locked`; otherwise a lost lock
  // would still show as an exclusive checkout.
  if (locked) {
    status |= scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER | scc::SCC_STATUS_OUTEXCLUSIVE;
  }
  // Checked out by me and by someone else at once is not exclusive to either.
  if (has(status, scc::SCC_STATUS_OUTBYUSER) && has(status, scc::SCC_STATUS_OUTOTHER)) {
    status |= scc::SCC_STATUS_OUTMULTIPLE;
  }
  return status;
}

bool readStates(Context& context, const std::vector<Target>& targets, bool fromServer,
                std::vector<FileState>* states, scc::Long* failure) {
  // States start unlisted, which statusOf reads as not controlled, so a target that svn does not
  // mention needs no further handling.
  states->assign(targets.size(), FileState());
  std::vector<const Target*> inside;
  for (const Target& target : targets) {
    if (target.error == scc::SCC_OK) inside.push_back(&target);
  }
  if (inside.empty()) return true;
  // A few names as they are; a batch by the folder that holds them all, so
  // the command line stays short.
  std::vector<std::string> args = {"status", "-v", "--ignore-externals"};
  if (fromServer) args.push_back("-u");
  // Ends the options, so that a file whose name begins with '-' is still taken as a path.
  args.push_back("--");
  // Targets are counted before duplicates are dropped: 32 are named one by one, while 33 go by
  // folder even if they repeat a name.
  if (inside.size() <= 32) {
    std::set<std::string> named;
    for (const Target* target : inside) {
      if (named.insert(keyOf(target->relative)).second) args.push_back(target->relative);
    }
  } else {
    // An empty common folder stands for the top of the working copy, where svn runs, hence ".".
    std::string folder = commonFolder(inside);
    args.push_back(folder.empty() ? "." : folder);
  }
  StatusReader reader(targets, fromServer, states);
  ProcessResult result =
      runSvnXml(context, context.top, args, fromServer ? Reach::server : Reach::local, reader);
  if (!result.started || result.exitCode != 0) {
    *failure = svnFailure(context, result, "status", scc::SCC_E_NONSPECIFICERROR);
    // The reader stores states while svn is still writing, so after a failure some may be filled
    // in; callers must not use them.
    return false;
  }
  return true;
}

bool queryStatuses(Context& context, const std::vector<Target>& targets, bool fromServer,
                   std::vector<scc::Long>* statuses, std::vector<FileState>* states,
                   scc::Long* failure) {
  std::vector<FileState> own;
  if (states == nullptr) states = &own;
  // On failure *statuses is left as it was and *failure holds the code; on success *failure is not
  // touched.
  if (!readStates(context, targets, fromServer, states, failure)) return false;
  statuses->assign(targets.size(), scc::SCC_STATUS_NOTCONTROLLED);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].error != scc::SCC_OK) continue;
    bool stale = false;
    (*statuses)[i] = statusOf((*states)[i], &stale);
    // A stale lock does not fail the query; it only brings a warning, worded by whether the server
    // has no lock now or another's.
    if (stale) {
      const FileState& state = (*states)[i];
      say(context, scc::SCC_MSG_WARNING,
          "revsvn: " + shown(context, targets[i].relative) +
              (state.lockToken.empty()
                   ? ": your lock was broken on the server; check it out again before you check in"
                   : ": your lock was stolen by " + state.lockOwner +
                         "; check it in only after they release it"));
    }
  }
  return true;
}

}  // namespace revsvn
