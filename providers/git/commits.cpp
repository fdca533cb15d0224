// SPDX-License-Identifier: Apache-2.0
// Commits: git's own for a check-in, and one from a scratch index for an
// add or a remove, with the repository's hooks run as git commit runs them.
#include "providers/git/commits.h"

#include "platform/files.h"

namespace revgit {
namespace {

// Runs one of the repository's commit hooks as git commit runs it; false
// (the hook's words out as errors) when it refuses.  Without "git hook run"
// (git before 2.36) the hook program is started directly.
bool runHook(Context& context, const std::string& name, const std::vector<std::string>& args,
             const Environment& environment, Outcome& outcome) {
  ProcessResult result;
  if (context.gitRunsHooks) {
    std::vector<std::string> command = {"hook", "run", "--ignore-missing", name, "--"};
    command.insert(command.end(), args.begin(), args.end());
    result = runGit(context, context.top, command, environment);
  } else {
    ProcessResult where =
        runGit(context, context.top, {"rev-parse", "--git-path", "hooks/" + name});
    std::string hook = platform::canonicalPath(context.top + "/" + trimmed(where.out));
    if (!succeeded(where) || !platform::isFileEntry(hook)) return true;
    result = runWithGitsEnvironment(context, hook, context.top, args, environment);
    // git passes over a hook it cannot run, such as one not executable.
    if (!result.started) return true;
  }
  if (succeeded(result)) {
    say(context, scc::SCC_MSG_INFO, result.out);
    say(context, scc::SCC_MSG_INFO, result.err);
    return true;
  }
  say(context, scc::SCC_MSG_ERROR,
      "revgit: the repository's " + name + " hook refused the commit (exit code " +
          std::to_string(result.exitCode) + ")");
  say(context, scc::SCC_MSG_ERROR, result.out);
  say(context, scc::SCC_MSG_ERROR, result.err);
  outcome.fail(scc::SCC_E_NONSPECIFICERROR);
  return false;
}

}  // namespace

// Commits exactly `paths` with `message`; what git printed goes out as
// information.
bool commitPaths(Context& context, const std::vector<std::string>& paths,
                 const std::string& message, Outcome& outcome) {
  // git's own commit: the repository's hooks run as they do for git commit.
  ProcessResult result =
      runGit(context, context.top, withPaths({"commit", "-m", message, "--only"}, paths));
  if (!succeeded(result)) {
    outcome.fail(gitFailure(context, result, "commit", scc::SCC_E_NONSPECIFICERROR));
    return false;
  }
  say(context, scc::SCC_MSG_INFO, result.out);
  // What the hooks and git had to say besides.
  say(context, scc::SCC_MSG_INFO, result.err);
  return true;
}

bool commitFromScratchIndex(Context& context, const std::vector<std::vector<std::string>>& steps,
                            const std::vector<std::string>& paths, const std::string& message,
                            Outcome& outcome) {
  std::string scratch = scratchFile(context.gitDir, "index", &context);
  std::string messageFile = scratchFile(context.gitDir, "message", &context);
  Environment index = {{"GIT_INDEX_FILE", scratch}};
  struct Scratch {
    std::vector<std::string> files;
    ~Scratch() {
      for (const std::string& file : files) platform::removeFile(file);
    }
  } cleanup{{scratch, scratch + ".lock", messageFile}};
  ProcessResult head = runGit(context, context.top, {"rev-parse", "-q", "--verify", "HEAD"});
  std::string parent = succeeded(head) ? trimmed(head.out) : "";
  ProcessResult result = runGit(context, context.top,
                                parent.empty() ? std::vector<std::string>{"read-tree", "--empty"}
                                               : std::vector<std::string>{"read-tree", parent},
                                index);
  std::string what = "read-tree";
  for (std::size_t i = 0; i < steps.size() && succeeded(result); ++i) {
    result = runGit(context, context.top, steps[i], index);
    what = steps[i].size() > 4 && steps[i][0] == "-c" ? steps[i][4] : steps[i][0];
  }
  if (!succeeded(result)) {
    outcome.fail(gitFailure(context, result, what, scc::SCC_E_NONSPECIFICERROR));
    return false;
  }
  if (!replaceFile(messageFile, message + "\n")) {
    say(context, scc::SCC_MSG_ERROR, "revgit: the commit message could not be written");
    outcome.fail(scc::SCC_E_ACCESSFAILURE);
    return false;
  }
  if (!runHook(context, "pre-commit", {}, index, outcome) ||
      !runHook(context, "prepare-commit-msg", {messageFile, "message"}, index, outcome) ||
      !runHook(context, "commit-msg", {messageFile}, index, outcome)) {
    return false;
  }
  // The hooks may have changed the message, and pre-commit the index.
  std::string edited;
  if (!readFile(messageFile, &edited) || edited.find_first_not_of(" \t\r\n") == std::string::npos) {
    say(context, scc::SCC_MSG_ERROR, "revgit: a commit needs a comment");
    outcome.fail(scc::SCC_E_NONSPECIFICERROR);
    return false;
  }
  result = runGit(context, context.top, {"write-tree"}, index);
  what = "write-tree";
  std::string commit;
  if (succeeded(result)) {
    std::vector<std::string> args = {"commit-tree", trimmed(result.out), "-F", messageFile};
    if (!parent.empty()) args.insert(args.end(), {"-p", parent});
    result = runGit(context, context.top, args);
    what = "commit-tree";
    commit = trimmed(result.out);
  }
  if (succeeded(result)) {
    // The real index first: from here on the files are at least staged.
    result = runGit(context, context.top, withPaths({"reset", "-q", commit}, paths));
    what = "reset";
  }
  if (succeeded(result)) {
    std::string subject = trimmed(edited.substr(0, edited.find('\n')));
    result = runGit(context, context.top,
                    {"update-ref", "-m", "commit: " + subject, "HEAD", commit, parent});
    what = "update-ref";
  }
  if (!succeeded(result)) {
    outcome.fail(gitFailure(context, result, what, scc::SCC_E_NONSPECIFICERROR));
    return false;
  }
  say(context, scc::SCC_MSG_INFO, "revgit: committed " + commit);
  // Its result changes nothing, as with git commit.
  Outcome ignored;
  runHook(context, "post-commit", {}, {}, ignored);
  return true;
}

// The commit HEAD names; empty on an unborn branch.
std::string headCommit(Context& context) {
  ProcessResult head = runGit(context, context.top, {"rev-parse", "-q", "--verify", "HEAD"});
  return succeeded(head) ? trimmed(head.out) : "";
}

bool mergeInProgress(const Context& context) {
  return platform::isFileEntry(context.gitDir + "/MERGE_HEAD");
}

// Whether a line of the file starts as git's conflict markers do.
bool hasConflictMarkers(const std::string& path) {
  std::string content;
  if (!readFile(path, &content)) return false;
  for (const char* marker : {"<<<<<<< ", ">>>>>>> "}) {
    std::size_t at = content.find(marker);
    while (at != std::string::npos) {
      if (at == 0 || content[at - 1] == '\n') return true;
      at = content.find(marker, at + 1);
    }
  }
  return false;
}

// The files git still has in conflict.
std::vector<std::string> conflictedFiles(Context& context) {
  ProcessResult result =
      runGit(context, context.top, {"diff", "--name-only", "-z", "--diff-filter=U"});
  std::vector<std::string> files;
  if (!succeeded(result)) return files;
  for (const std::string& file : splitNul(result.out)) {
    if (!file.empty()) files.push_back(file);
  }
  return files;
}

// Finishes a merge in progress: `paths` staged as resolved, then git's own
// commit of the whole merge.
bool commitMerge(Context& context, const std::vector<std::string>& paths,
                 const std::string& message, Outcome& outcome) {
  ProcessResult result = runGit(context, context.top, withPaths({"add"}, paths));
  if (succeeded(result)) result = runGit(context, context.top, {"commit", "-q", "-m", message});
  if (succeeded(result)) {
    say(context, scc::SCC_MSG_INFO, "revgit: the merge is committed as " + headCommit(context));
    say(context, scc::SCC_MSG_INFO, result.err);
    return true;
  }
  std::vector<std::string> open = conflictedFiles(context);
  if (!open.empty()) {
    std::string names;
    for (const std::string& file : open)
      names += (names.empty() ? "" : ", ") + shown(context, file);
    say(context, scc::SCC_MSG_ERROR,
        "revgit: a merge is in progress and these files are still in conflict: " + names +
            "; check them in with the others once resolved");
    outcome.fail(scc::SCC_E_CHECKINCONFLICT);
    return false;
  }
  outcome.fail(gitFailure(context, result, "commit", scc::SCC_E_NONSPECIFICERROR));
  return false;
}

}  // namespace revgit
