// SPDX-License-Identifier: Apache-2.0
#include "tools/doctor/project.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "providers/common/git_lfs.h"
#include "providers/common/git_remote.h"
#include "providers/common/programs.h"
#include "providers/common/run.h"

namespace doctor {
namespace {

// Runs git from a fixed starting folder, given to git with -C while the process itself starts in
// ".". examineProject first sets top to the folder the user named and replaces it with the work
// tree's root once rev-parse has found it, so the later commands, those of checkRemote and
// checkLocks included, start from the root.
struct Git {
  std::string program;
  std::string top;
  // Gives the whole result, for callers that must tell a failed start, a timeout and a failing
  // exit apart. For {"lfs", "version"} git gets --no-pager -C TOP lfs version, so args may begin
  // with more of git's global options as long as they stand before the subcommand.
  providers::RunResult run(const std::vector<std::string>& args, int deadlineMs = 0,
                           const platform::Environment& environment = {}) const {
    providers::Run run;
    run.program = program;
    run.args = {"--no-pager", "-C", top};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.folder = ".";
    run.environment = environment;
    // Git's messages must stay untranslated, because checkRemote looks for English phrases in
    // them.
    run.environment.push_back({"LC_ALL", "C"});
    run.limits.deadlineMs = deadlineMs;
    return providers::runProgram(run);
  }
  // For questions with a one-line answer. A failed command, a setting that is not there and an
  // empty value all come back as an empty string, which callers read as "none".
  std::string value(const std::vector<std::string>& args) const {
    providers::RunResult result = run(args);
    std::string out = result.succeeded() ? result.out : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
};

// A string shorter than the prefix, or an empty one, simply compares unequal, so no length test is
// needed. The comparison is case-sensitive.
bool isHttp(const std::string& url) {
  return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

// ssh://..., or git's scp-like form user@host:path.
bool isSsh(const std::string& url) {
  if (url.compare(0, 6, "ssh://") == 0 || url.compare(0, 10, "git+ssh://") == 0) return true;
  // In git@host:path the colon stands before any slash. /srv/a:b fails because its slash comes
  // first, and C:\work fails because its colon is at index 1, where colon > 1 takes it for a drive
  // letter.
  std::size_t colon = url.find(':');
  std::size_t slash = url.find('/');
  return url.find("://") == std::string::npos && colon != std::string::npos && colon > 1 &&
         (slash == std::string::npos || colon < slash);
}

// Whether the remote answers as revgit would ask it: in batch mode, within
// the deadline, with git's own credential helpers.
void checkRemote(const Git& git, const std::string& remote, const std::string& sshCommand,
                 ProjectReport& report) {
  providers::GitNetwork network = providers::gitNetwork(sshCommand);
  // The options go ahead of ls-remote, since git takes its global options only before the
  // subcommand.
  std::vector<std::string> args = network.options;
  args.insert(args.end(), {"ls-remote", "--heads", remote});
  // A configured timeout is below 86400 s, so the product stays under 86,400,000 and fits an int.
  providers::RunResult result = git.run(args, report.timeoutSeconds * 1000, network.environment);
  // Only the last line is quoted to the user. The tests below search all of stderr, since the
  // telling phrase may stand on an earlier line.
  std::string words = lastLine(result.err);
  if (result.succeeded()) {
    add(report, Severity::ok, "remote-answers",
        "The remote " + remote + " (" + report.url + ") answered without a prompt.");
    return;
  }
  // Tested before the phrases, so that a run cut short is reported as silent whatever it had
  // printed by then. Each case returns, so one call adds exactly one finding.
  if (result.timedOut) {
    add(report, Severity::problem, "remote-silent",
        "The remote " + remote + " (" + report.url + ") did not answer within " +
            std::to_string(report.timeoutSeconds) +
            " s; revgit's Get and Check In would end there.",
        "Check the network and the server; a slow remote needs a longer deadline: git config "
        "revgit.networkTimeout SECONDS.");
    return;
  }
  // "password" is a common word in errors of other transports too, so these phrases count only for
  // an ssh URL; an https remote goes on to the tests below.
  if (isSsh(report.url) &&
      (contains(result.err, "Permission denied") || contains(result.err, "passphrase") ||
       contains(result.err, "password"))) {
    add(report, Severity::problem, "ssh-would-prompt",
        "ssh needs a password or a passphrase for " + report.url +
            ", and revgit never lets it ask (ssh said: " + words + ").",
        "Load the key into the ssh agent (ssh-add), or name a key ssh can use without a "
        "question in ~/.ssh/config (IdentityFile).");
    return;
  }
  if (contains(result.err, "Host key verification failed")) {
    add(report, Severity::problem, "ssh-host-unknown",
        "ssh does not know the host key of " + report.url + " and would ask about it.",
        "Connect once with ssh (or ssh-keyscan) to put the host key into ~/.ssh/known_hosts.");
    return;
  }
  // The search is case-sensitive. "could not read Username" is git failing to ask for a login,
  // while "Could not read from remote repository", which git prints after many ssh failures, does
  // not match and ends as remote-unreachable.
  if (contains(result.err, "Authentication failed") || contains(result.err, "could not read") ||
      contains(result.err, "terminal prompts disabled")) {
    add(report, Severity::problem, "remote-refuses-credentials",
        "The remote " + remote +
            " refused the credentials git has for it, or git has none "
            "(git said: " +
            words + ").",
        "Store them with the credential helper (git credential approve, or one fetch by hand "
        "with the helper set).");
    return;
  }
  add(report, Severity::problem, "remote-unreachable",
      "The remote " + remote + " (" + report.url + ") could not be reached (git said: " + words +
          ").",
      "Check the remote's URL (git remote -v) and the network.");
}

// Exclusive checkouts: git-lfs, what its lock server answers as revgit asks
// it, and whether pushes check the locks.  Only for a project with lockable
// files (the lockable attribute, or git config revgit.lockAll).
void checkLocks(const Git& git, const std::string& remote, const std::string& sshCommand,
                ProjectReport& report) {
  // With --type=bool git prints yes, on and 1 as true, so one comparison is enough. An unset value
  // comes back empty and counts as off.
  bool lockAll = git.value({"config", "--type=bool", "revgit.lockAll"}) == "true";
  // Lists the tracked files that have the lockable attribute. --no-literal-pathspecs keeps a
  // GIT_LITERAL_PATHSPECS in the environment from turning the pattern into a plain file name. Only
  // whether the list is empty matters, so it is not split at its NULs.
  providers::RunResult lockable =
      git.run({"--no-literal-pathspecs", "ls-files", "-z", "--", ":(attr:lockable)"});
  // A project without locks gets no lock findings at all. With lockAll on, the ls-files result
  // plays no part.
  if (!lockAll && (!lockable.succeeded() || lockable.out.empty())) return;
  std::string which = lockAll ? "every file (revgit.lockAll)" : "its lockable files";
  // Asked without the network first, so that a missing git-lfs is not mistaken for a lock server
  // that does not answer.
  providers::RunResult version = git.run({"lfs", "version"});
  if (!version.succeeded()) {
    add(report, Severity::problem, "git-lfs-missing",
        "The project checks out " + which +
            " exclusively through git-lfs locks, but git-lfs is not installed.",
        "Install git-lfs (Debian: apt install git-lfs).");
    return;
  }
  add(report, Severity::ok, "git-lfs", "git-lfs: " + lastLine(version.out) + ".");
  providers::GitNetwork network = providers::gitNetwork(sshCommand);
  std::vector<std::string> args = network.options;
  // --verify has the locks divided into the "ours" and "theirs" lists that are counted below.
  args.insert(args.end(), {"lfs", "locks", "--verify", "--json"});
  platform::Environment environment = network.environment;
  // Makes git-lfs trace its exchange on stderr, where readLfsTrace finds the HTTP statuses and
  // words for the messages below; stdout is left to the JSON.
  environment.push_back({providers::kGitLfsTraceVariable, providers::kGitLfsTraceValue});
  providers::RunResult locks = git.run(args, report.timeoutSeconds * 1000, environment);
  providers::LfsExchange exchange = providers::readLfsTrace(locks.err);
  std::size_t ours = 0, theirs = 0;
  bool listed = false;
  // A successful exit counts only when the trace also shows that the server answered.
  if (locks.succeeded() && exchange.answered()) {
    try {
      nlohmann::json answer = nlohmann::json::parse(locks.out);
      // A list missing from the answer counts as 0. Text that is not JSON, or JSON that is not an
      // object, throws before listed is set, and the cases below then explain the run.
      ours = answer.value("ours", nlohmann::json::array()).size();
      theirs = answer.value("theirs", nlohmann::json::array()).size();
      listed = true;
    } catch (const nlohmann::json::exception&) {
    }
  }
  if (listed) {
    add(report, Severity::ok, "lock-server-answers",
        "The lock server of " + remote + " answered: " + std::to_string(ours) + " of your locks, " +
            std::to_string(theirs) + " of others.");
  } else if (locks.timedOut) {
    add(report, Severity::problem, "lock-server-silent",
        "The lock server of " + remote + " did not answer within " +
            std::to_string(report.timeoutSeconds) + " s.",
        "Check the server; revgit keeps showing the last locks it had.");
  } else if (exchange.refused()) {
    // The message names the HTTP status when there is one; when last() is 0, git-lfs's own last
    // line takes its place.
    add(report, Severity::problem, "lock-server-refuses",
        "The lock server of " + remote + " refused you or git has no login for it (" +
            (exchange.last() != 0 ? "HTTP " + std::to_string(exchange.last())
                                  : lastLine(exchange.words)) +
            ").",
        "Check the credentials git has for " + report.url + " and your right to lock there.");
  } else {
    // The sentence is put together from what is known: without a status it says the server could
    // not be reached, with one it says for example (HTTP 404), and git-lfs's words follow only
    // when there are some.
    add(report, Severity::problem, "lock-server-unreachable",
        "The lock server of " + remote + " gave no answer" +
            (exchange.statuses.empty() ? std::string(" (it could not be reached)")
                                       : " (HTTP " + std::to_string(exchange.last()) + ")") +
            (exchange.words.empty() ? "" : "; git-lfs said: " + lastLine(exchange.words)) + ".",
        "Check that the server offers git-lfs's locking API (git lfs env shows the endpoint).");
  }
  // --get-urlmatch picks the lfs.URL.locksverify that fits this remote best, or the general
  // lfs.locksverify, so a setting for another server does not count. Unset and false both lead to
  // the note.
  std::string verify =
      git.value({"config", "--type=bool", "--get-urlmatch", "lfs.locksverify", report.url});
  if (verify == "true") {
    add(report, Severity::ok, "locksverify",
        "Pushes check the server's locks first (lfs.locksverify is true for " + report.url + ").");
  } else {
    add(report, Severity::note, "locksverify-off",
        "Pushes do not check the server's locks: git-lfs pushes a change to a file another user "
        "has locked with only a warning.",
        "Open the project with revgit once (it sets it), or git config lfs." + report.url +
            ".locksverify true.");
  }
}

}  // namespace

// Goes from the local to the remote: the kind of working copy, the settings, the branch, its
// upstream, and last the network checks, which need url and timeoutSeconds filled in. It returns
// as soon as the later questions would have no meaning, and the fields not reached keep the
// defaults of ProjectReport.
ProjectReport examineProject(const std::string& folder) {
  ProjectReport report;
  report.folder = folder;
  std::string svnSaid;
  // A working copy of svn's first: one may well lie inside a git work tree.
  if (examineSvnWorkingCopy(folder, report, &svnSaid)) return report;
  report.timeoutSeconds = providers::kGitDefaultNetworkTimeoutSeconds;
  providers::FoundProgram found =
      providers::findProgram(providers::kGitProgram, platform::RegistryView::own, nullptr);
  // Whether git was found is not tested here: a program that cannot be started shows as
  // !top.started below.
  Git git{found.path, folder};
  providers::RunResult top = git.run({"rev-parse", "--show-toplevel"});
  // When svn did have something to say of the folder, the next case reports both programs' answers
  // instead.
  if (!top.started && svnSaid.empty()) {
    add(report, Severity::problem, "git-missing", "git could not be started: " + top.error,
        providers::whereToName(providers::kGitProgram));
    return report;
  }
  if (!top.succeeded()) {
    // A git that did not start gets here only when svnSaid is set; otherwise the case above has
    // returned.
    std::string gitSaid = top.started ? lastLine(top.err) : "git could not be started";
    if (svnSaid.empty()) {
      add(report, Severity::problem, "project-not-git",
          folder + " lies in no git work tree (git said: " + gitSaid + ").",
          "Open a folder of a clone, or make one with git clone.");
    } else {
      add(report, Severity::problem, "project-not-working-copy",
          folder + " lies in no git work tree (git said: " + gitSaid +
              ") and in no Subversion working copy (svn said: " + svnSaid + ").",
          "Open a folder of a git clone or of an svn checkout (git clone URL, svn checkout "
          "URL).");
    }
    return report;
  }
  report.provider = "revgit";
  report.top = git.value({"rev-parse", "--show-toplevel"});
  // From here -C names the root. The ls-files in checkLocks lists only what lies below its
  // starting folder, so with a subfolder it would miss lockable files elsewhere in the work tree.
  git.top = report.top;
  unsigned number = 0;
  // The deadline has three sources in rising rank: the default, this registry number and git
  // config revgit.networkTimeout. Each of the last two counts only from 1 to 86399, so with 60 in
  // the registry and an unset git config, which strtol reads as 0, 60 stays.
  if (providers::gitRegistryNumber(providers::kGitNetworkTimeoutValue, &number) && number > 0 &&
      number < 86400) {
    report.timeoutSeconds = static_cast<int>(number);
  }
  // number may still hold the timeout; the && lets it count only when Sync itself was read.
  // Without that value sync is not turned off here.
  bool registryOff = providers::gitRegistryNumber(providers::kGitSyncValue, &number) && number == 0;
  std::string timeout = git.value({"config", "revgit.networkTimeout"});
  long seconds = std::strtol(timeout.c_str(), nullptr, 10);
  if (seconds > 0 && seconds < 86400) report.timeoutSeconds = static_cast<int>(seconds);
  std::string syncSetting = git.value({"config", "--type=bool", "revgit.sync"});
  // On a detached HEAD symbolic-ref fails, ref is empty and the prefix test below ends the report.
  // Otherwise the 11 characters of refs/heads/ are cut off: refs/heads/fix/a gives fix/a.
  std::string ref = git.value({"symbolic-ref", "-q", "HEAD"});
  if (ref.compare(0, 11, "refs/heads/") != 0) {
    add(report, Severity::note, "sync-off", "Sync is off: HEAD is on no branch.",
        "Check out a branch that has an upstream.");
    return report;
  }
  report.branch = ref.substr(11);
  std::string remote = git.value({"for-each-ref", "--format=%(upstream:remotename)", ref});
  report.upstream = git.value({"for-each-ref", "--format=%(upstream:short)", ref});
  if (remote.empty() || report.upstream.empty()) {
    add(report, Severity::note, "sync-off",
        "Sync is off: the branch " + report.branch +
            " has no upstream, so Get and Check In "
            "stay in this repository.",
        "git push -u REMOTE " + report.branch + " (or git branch --set-upstream-to).");
    return report;
  }
  report.url = git.value({"remote", "get-url", remote});
  // The left count is of commits only HEAD has, the right of those only the upstream has: "2\t5"
  // means 2 ahead and 5 behind. Nothing is fetched for it. If the command fails there is no tab,
  // and both counts stay 0.
  std::string counts = git.value({"rev-list", "--left-right", "--count", "HEAD...@{upstream}"});
  std::size_t tab = counts.find('\t');
  if (tab != std::string::npos) {
    report.ahead = std::atoi(counts.substr(0, tab).c_str());
    report.behind = std::atoi(counts.substr(tab + 1).c_str());
  }
  // Either setting turns sync off, and git config is the one named when both do. The report goes
  // on all the same: the credentials, the remote and the locks are still checked.
  if (syncSetting == "false" || registryOff) {
    add(report, Severity::note, "sync-off",
        std::string("Sync is off (") +
            (syncSetting == "false" ? "git config revgit.sync" : "the registry value Sync") +
            "): the upstream " + report.upstream + " is not fetched or published to.",
        syncSetting == "false" ? "git config --unset revgit.sync, to turn it on."
                               : "Remove the registry value Sync, to turn it on.");
  } else {
    report.sync = true;
    add(report, Severity::ok, "sync-on",
        "Sync is on: " + report.branch + " publishes to " + report.upstream + " (" + report.url +
            "), " + std::to_string(report.ahead) + " ahead, " + std::to_string(report.behind) +
            " behind as of the last fetch; deadline " + std::to_string(report.timeoutSeconds) +
            " s.");
  }
  if (isHttp(report.url)) {
    // Matching by URL finds a helper set for this server alone, as credential.URL.helper, as well
    // as the general one.
    std::string helper = git.value({"config", "--get-urlmatch", "credential.helper", report.url});
    if (helper.empty()) {
      add(report, Severity::problem, "no-credential-helper",
          "No credential helper is set for " + report.url +
              ": git would ask for the password, and revgit never lets it.",
          "git config --global credential.helper store (or cache, libsecret, manager), then "
          "fetch once by hand.");
    } else {
      add(report, Severity::ok, "credential-helper",
          "git's credential helper for " + report.url + ": " + helper + ".");
    }
  }
  // Read once and given to both checks, so that they reach the server through the same ssh
  // command; unset, it is passed on as an empty string.
  std::string sshCommand = git.value({"config", "core.sshCommand"});
  checkRemote(git, remote, sshCommand, report);
  checkLocks(git, remote, sshCommand, report);
  return report;
}

}  // namespace doctor
