// SPDX-License-Identifier: Apache-2.0
// revgit with a team: two clones of one repository on a real server (a bare
// repository by path and file://, git daemon, smart HTTP behind lighttpd,
// sshd), Get and Check In between them, and the failures a network has.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/module.h"
#include "revbridge/scc_api.h"
#include "revgit_support.h"

namespace {

using scc::Long;

using revgit_test::revgit;
using revgit_test::shell;
using revgit_test::shellQuoted;
using revgit_test::writeFile;

// Strips line ends from the end only, so "abc\r\n" becomes "abc" while leading blanks and inner
// line breaks stay. One-line git output can then be compared with a commit name or a subject.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. Binary mode
// keeps the line ends as they are on disk.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The folder is removed first, so clones and logs of an earlier run cannot leak into this one.
// HOME must be set, because the string is built straight from getenv's pointer.
std::string scratch(const std::string& name) {
  std::string folder = std::string(std::getenv("HOME")) + "/remote/" + name;
  shell("/", "rm -rf " + shellQuoted(folder) + " && mkdir -p " + shellQuoted(folder));
  return folder;
}

// One server of tests/servers/serve.py, ended when the test ends (it ends
// by itself at its deadline or when this process dies).
class Server {
 public:
  // Starts the server and blocks until it has printed its settings as key=value lines followed by
  // "ready", or until its output ends. What was read before the end is kept, so a server that
  // gives up can still leave its "unavailable" line.
  Server(const std::string& kind, const std::string& work, int deadline = 120) {
    // With exec, Python takes the place of the shell that popen starts, so there is no shell left
    // between this process and the server.
    std::string command = "exec " + shellQuoted(REVBRIDGE_PYTHON) + " -B " +
                          shellQuoted(REVBRIDGE_SERVE) + " " + kind + " --work " +
                          shellQuoted(work) + " --deadline " + std::to_string(deadline);
    pipe_ = popen(command.c_str(), "r");
    char line[4096];
    while (pipe_ != nullptr && std::fgets(line, sizeof line, pipe_) != nullptr) {
      std::string text = trimmed(line);
      if (text == "ready") break;
      std::size_t equals = text.find('=');
      // Splits at the first equals sign, so a value may hold more of them: "cmd=ssh -o A=b" is
      // stored as key "cmd" with the value "ssh -o A=b". A line without one is passed over.
      if (equals != std::string::npos) values_[text.substr(0, equals)] = text.substr(equals + 1);
    }
  }
  // The signal has to come before pclose, which waits for the process to end. Without it the
  // destructor would sit there until the server's own deadline.
  ~Server() {
    if (values_.count("pid") != 0) ::kill(std::stoi(values_["pid"]), SIGTERM);
    if (pipe_ != nullptr) pclose(pipe_);
  }
  // A copy would close the same pipe and signal the same process a second time.
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  // Judged by the url setting and not by the word "ready", so a kind of server without a url would
  // count as not started.
  bool ready() const { return values_.count("url") != 0; }
  // The server cannot run on this machine (serve.py said why).
  bool cannotRunHere() const { return values_.count("unavailable") != 0; }
  std::string unavailable() const {
    auto found = values_.find("unavailable");
    return found == values_.end() ? "the server did not start" : found->second;
  }
  // Unlike the map's own operator this is const and adds no entry. A key the server did not print
  // gives an empty string, so a misspelt key shows up later as an empty URL or path.
  std::string operator[](const std::string& key) const {
    auto found = values_.find(key);
    return found == values_.end() ? "" : found->second;
  }

 private:
  FILE* pipe_ = nullptr;
  std::map<std::string, std::string> values_;
};

using revgit_test::collect;
using revgit_test::currentMessages;

// One user: a clone of the team's repository and a revgit session on it.
struct User {
  std::string top;
  void* context = nullptr;
  // Code and text of what revgit said. The collect callback is given no user, so currentMessages
  // has to point here before a call whose messages matter.
  std::vector<std::pair<Long, std::string>> messages;

  // Clones, sets the commit identity, then opens a session. `setup` is text placed before the git
  // command, such as environment assignments, and reaches the clone alone. The expectations do not
  // stop the constructor: after a failed clone it goes on and later steps fail too.
  User(const std::string& folder, const std::string& url, const std::string& name,
       const std::string& setup = "") {
    top = folder;
    std::string cloned =
        shell("/", setup + " git clone -q " + shellQuoted(url) + " " + shellQuoted(top));
    EXPECT_TRUE(isRepository()) << cloned;
    git("config user.name " + name + " && git config user.email " + name + "@example.invalid");
    EXPECT_EQ(revgit_test::initializeContext(&context), 0);
    // Set before open(), so that messages from opening the project land in this user's list.
    currentMessages = &messages;
    open();
  }
  // The global pointer is cleared because the list it may point to goes away with this object. It
  // is cleared for the other user too, whose next call through listen(), checkout() or status()
  // sets it again.
  ~User() {
    revgit_test::closeContext(context);
    currentMessages = nullptr;
  }
  // Opens the clone as the project on the existing context. The strings are writable arrays on the
  // stack because the interface takes plain char pointers; a clone path longer than 260 characters
  // would be cut by snprintf.
  void open() {
    char user[32] = "", project[261] = "", local[261], aux[261] = "";
    std::snprintf(local, sizeof local, "%s", top.c_str());
    EXPECT_EQ(revgit().entry<scc::SccOpenProjectProc>("SccOpenProject")(
                  context, nullptr, user, project, local, aux, "", collect, 0),
              0);
  }
  // Closes and opens the project on the same context, without a new initialization. The tests do
  // this after writing settings such as revgit.sync, revgit.lockAll or the credentials to the
  // clone's git config.
  void reopen() {
    revgit().entry<scc::SccCloseProjectProc>("SccCloseProject")(context);
    open();
  }
  bool isRepository() const { return access((top + "/.git").c_str(), F_OK) == 0; }
  std::string path(const std::string& file) const { return top + "/" + file; }
  // Runs in the clone through a shell, so `args` may chain commands with &&. Only the first gets
  // the "git" prefix, the others must bring their own. The result is the output; an exit code is
  // not reported.
  std::string git(const std::string& args) const { return shell(top, "git " + args); }
  std::string head() const { return trimmed(git("rev-parse HEAD")); }

  // For entry points that take files and flags but no comment. The local copy of the path gives
  // the interface a writable buffer that lives as long as the call.
  Long files(const char* entry, const std::string& file, Long flags = 0) {
    std::string name = path(file);
    char* names[] = {&name[0]};
    listen();
    return revgit().entry<scc::SccFilesProc>(entry)(context, nullptr, 1, names, flags, nullptr);
  }
  // Unlike checkin() and files() this keeps the earlier messages, so said() afterwards also holds
  // what came before. A test that looks at the text of the checkout alone calls listen() first.
  Long checkout(const std::string& file) {
    std::string name = path(file);
    char* names[] = {&name[0]};
    currentMessages = &messages;
    return revgit().entry<scc::SccCommentedFilesProc>("SccCheckout")(context, nullptr, 1, names,
                                                                     nullptr, 0, nullptr);
  }
  Long checkin(const std::string& file, const char* comment) {
    std::string name = path(file);
    char* names[] = {&name[0]};
    listen();
    return revgit().entry<scc::SccCommentedFilesProc>("SccCheckin")(context, nullptr, 1, names,
                                                                    comment, 0, nullptr);
  }
  // Checks out, writes and checks in one file.
  Long change(const std::string& file, const std::string& content, const char* comment) {
    // A failed checkout is reported and the write and check-in still run. Since checkin() clears
    // the list, said() after change() holds the words of the check-in and not of the checkout.
    EXPECT_EQ(checkout(file), 0) << said();
    writeFile(path(file), content);
    return checkin(file, comment);
  }
  Long get(const std::string& file) { return files("SccGet", file); }
  Long status(const std::string& file) {
    std::string name = path(file);
    char* names[] = {&name[0]};
    // If the call leaves the result unfilled, -99 remains and differs from the statuses the tests
    // expect.
    Long result = -99;
    currentMessages = &messages;
    revgit().entry<scc::SccQueryInfoProc>("SccQueryInfo")(context, 1, names, &result);
    return result;
  }
  // This user's messages, from the next call on.
  void listen() {
    // The two users of a test share one global pointer, so each call has to direct the messages to
    // its own list before it starts.
    messages.clear();
    currentMessages = &messages;
  }
  Long runScc() {
    listen();
    return revgit().entry<scc::SccRunSccProc>("SccRunScc")(context, nullptr, 0, nullptr);
  }
  // Joins the texts, one a line, and drops the codes. Tests search the result for a phrase and
  // print it when they fail.
  std::string said() const {
    std::string all;
    for (const auto& message : messages) all += message.second + "\n";
    return all;
  }
  // No rebase, merge or stash left behind.
  void expectClean() const {
    // With -q, rev-parse prints nothing for a ref that does not exist, so empty output means that
    // no merge is open.
    EXPECT_EQ(git("rev-parse -q --verify MERGE_HEAD"), "");
    // Git keeps the state of a rebase in one of two folders, depending on the backend it uses, so
    // both have to be absent.
    EXPECT_EQ(access((top + "/.git/rebase-merge").c_str(), F_OK), -1);
    EXPECT_EQ(access((top + "/.git/rebase-apply").c_str(), F_OK), -1);
    EXPECT_EQ(git("stash list"), "");
  }
};

// What a checkout by this user looks like without a lock. Tests mostly mask the status with it,
// because an edited file may carry further bits.
constexpr Long kMine =
    scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER;

// 34 characters in seven lines. An edit of the first line and one of the last are far enough apart
// for git to merge them without a conflict, and the tests cut their variants out of it by offset.
const char kLines[] = "one\ntwo\nthree\nfour\nfive\nsix\nseven\n";

// A team's repository with a.txt and b.txt on main, pushed through `url`.
void seed(const std::string& work, const std::string& url, const std::string& setup = "") {
  std::string folder = work + "/seed";
  // The branch is named here and not left to git's default, because the rest of the tests ask for
  // main and origin/main by name.
  shell("/", "rm -rf " + shellQuoted(folder) + " && git init -q -b main " + shellQuoted(folder));
  writeFile(folder + "/a.txt", kLines);
  writeFile(folder + "/b.txt", "b\n");
  std::string out = shell(folder,
                          "git add -A && git -c user.name=S -c user.email=s@x commit -qm "
                          "start && " +
                              setup + " git push -q " + shellQuoted(url) + " main");
  // Forty hex digits mean that the commit exists; git's words, those of the push included, are
  // printed if not. The assertion leaves seed() and not its caller, which carries on.
  ASSERT_EQ(trimmed(shell(folder, "git rev-parse HEAD")).size(), 40u) << out;
}

// How a clone reaches each server: the URL and the git set-up it needs.
struct Remote {
  std::string url;
  std::string setup;   // environment for the plain git of the test
  std::string config;  // git config of the clones (credentials, ssh command)
};

// One server with a seeded repository and the clones made from it, kept side by side in one
// scratch folder. When the server does not start, the constructor returns early with an empty
// remote, so a test has to look at `available` before it asks for a user.
struct Team {
  std::string work;
  std::unique_ptr<Server> server;
  Remote remote;
  bool available = true;
  bool cannotRunHere = false;
  std::string why;

  Team(const std::string& kind, const std::string& name) : work(scratch(name)) {
    server = std::make_unique<Server>(kind == "file" ? "path" : kind, work + "/server");
    if (!server->ready()) {
      available = false;
      cannotRunHere = server->cannotRunHere();
      why = server->unavailable();
      return;
    }
    const Server& s = *server;
    if (kind == "path") remote.url = s["url"];
    if (kind == "file") remote.url = s["file_url"];
    if (kind == "daemon") remote.url = s["url"];
    if (kind == "http") {
      remote.url = s["url"];
      // The clone command runs before there is a .git/config to write to, so the credential helper
      // comes in through git's GIT_CONFIG_COUNT variables. The same helper is written into the
      // clone's config later, by user().
      remote.setup =
          "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=credential.helper "
          "GIT_CONFIG_VALUE_0=" +
          shellQuoted("store --file=" + s["credentials"]);
      remote.config = "credential.helper " + shellQuoted("store --file=" + s["credentials"]);
    }
    if (kind == "ssh") {
      remote.url = s["url"];
      // Only the plain git of the test gets BatchMode, which makes ssh fail where it would
      // otherwise ask. The clones' core.sshCommand below is the server's command as it was given.
      remote.setup = "GIT_SSH_COMMAND=" + shellQuoted(s["ssh_command"] + " -o BatchMode=yes");
      remote.config = "core.sshCommand " + shellQuoted(s["ssh_command"]);
    }
    seed(work, remote.url, remote.setup);
  }
  // The User constructor has already opened the project once, before the clone had its credentials
  // or ssh command. That is why the config is written next and the project opened again.
  std::unique_ptr<User> user(const std::string& name) {
    auto made = std::make_unique<User>(work + "/" + name, remote.url, name, remote.setup);
    if (!remote.config.empty()) made->git("config " + remote.config);
    made->reopen();
    return made;
  }
  // Asks the bare repository itself and not a clone, so the answer is what has really arrived
  // there and does not depend on a fetch.
  std::string published() const {
    return trimmed(shell(work + "/server/root/team.git", "git rev-parse main"));
  }
  // The content is returned as it is, final line break included, so expected strings have to end
  // in "\n" as well.
  std::string publishedFile(const std::string& file) const {
    return shell(work + "/server/root/team.git", "git show main:" + file);
  }
};

class EveryRemote : public ::testing::TestWithParam<const char*> {};

// One checks in, the other's status shows the file out of date once it
// has fetched (QueryInfo itself never reaches the remote), and Get brings it.
TEST_P(EveryRemote, ACheckInIsPublishedAndGetBringsIt) {
  // The kind of server is part of the folder name, so the five instances do not clear each other's
  // files.
  Team team(GetParam(), std::string("team-") + GetParam());
  // A machine that cannot run this server skips the test; a server that failed in another way
  // fails it in the next line.
  if (team.cannotRunHere) GTEST_SKIP() << team.why;
  ASSERT_TRUE(team.available) << team.why;
  auto ann = team.user("ann");
  auto bob = team.user("bob");
  EXPECT_EQ(ann->change("a.txt", "ann's a\n", "ann's change"), 0) << ann->said();
  EXPECT_EQ(team.published(), ann->head()) << "the check-in is on the server";
  EXPECT_EQ(ann->status("a.txt"), scc::SCC_STATUS_CONTROLLED);

  // Ann's commit is on the server, but bob's remote-tracking ref still names the old one, and that
  // is what his status is computed from.
  EXPECT_EQ(bob->status("a.txt"), scc::SCC_STATUS_CONTROLLED) << "no fetch in QueryInfo";
  bob->git("fetch -q");
  EXPECT_EQ(bob->status("a.txt"), scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_OUTOFDATE);
  EXPECT_EQ(bob->status("b.txt"), scc::SCC_STATUS_CONTROLLED);
  EXPECT_EQ(bob->runScc(), 0);
  // Bob has no commit of his own and has fetched ann's one, hence 0 ahead and 1 behind.
  EXPECT_NE(bob->said().find("Sync: on with origin/main, 0 ahead, 1 behind"), std::string::npos)
      << bob->said();

  EXPECT_EQ(bob->get("b.txt"), 0) << bob->said();
  EXPECT_EQ(readFile(bob->path("a.txt")), "ann's a\n") << "a Get brings the whole branch";
  // The same commit name on both sides shows that bob's branch was moved forward, with no merge
  // commit or rewritten commit in between.
  EXPECT_EQ(bob->head(), ann->head());
  EXPECT_EQ(bob->status("a.txt"), scc::SCC_STATUS_CONTROLLED);
  bob->expectClean();
}

INSTANTIATE_TEST_SUITE_P(Servers, EveryRemote,
                         ::testing::Values("path", "file", "daemon", "http", "ssh"));

// The daemon stands for every remote in the cases below.
struct DaemonTeam : ::testing::Test {
  // Declared before the users because members are destroyed in reverse order: both sessions are
  // closed before the server they talk to is stopped.
  std::unique_ptr<Team> team;
  std::unique_ptr<User> ann, bob;
  void SetUp() override {
    team = std::make_unique<Team>("daemon",
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A fatal failure in SetUp keeps gtest from running the test body, so the bodies can use ann
    // and bob without a check.
    ASSERT_TRUE(team->available) << team->why;
    ann = team->user("ann");
    bob = team->user("bob");
  }
};

// Get works on the whole branch, so a request for b.txt is refused because of a.txt, which ann
// changed and bob has checked out. The message has to name a.txt, and neither bob's commit nor his
// edit may move.
TEST_F(DaemonTeam, GetRefusesWhenTheUpdateTouchesACheckedOutFile) {
  ASSERT_EQ(bob->checkout("a.txt"), 0);
  writeFile(bob->path("a.txt"), "bob's a\n");
  std::string before = bob->head();
  EXPECT_EQ(ann->change("a.txt", "ann's a\n", "ann"), 0) << ann->said();
  EXPECT_EQ(bob->get("b.txt"), scc::SCC_E_FILEISCHECKEDOUT);
  EXPECT_NE(bob->said().find("a.txt"), std::string::npos) << bob->said();
  EXPECT_EQ(bob->head(), before) << "nothing changed";
  EXPECT_EQ(readFile(bob->path("a.txt")), "bob's a\n");
  EXPECT_EQ(bob->status("a.txt") & kMine, kMine);
  bob->expectClean();
}

TEST_F(DaemonTeam, GetKeepsEditsAndRebasesUnpublishedCommits) {
  // Bob: a commit of his own, not published, and an edit not committed.
  writeFile(bob->path("c.txt"), "bob's c\n");
  // Made with plain git, so revgit meets an unpublished commit that did not come from its own
  // Check In.
  bob->git("add c.txt && git commit -qm 'bob local'");
  writeFile(bob->path("b.txt"), "bob edits b\n");
  EXPECT_EQ(ann->change("a.txt", "ann's a\n", "ann"), 0) << ann->said();
  EXPECT_EQ(bob->get("a.txt"), 0) << bob->said();
  EXPECT_EQ(readFile(bob->path("a.txt")), "ann's a\n");
  EXPECT_EQ(readFile(bob->path("b.txt")), "bob edits b\n") << "the local edit is kept";
  EXPECT_EQ(trimmed(bob->git("log -1 --format=%s")), "bob local");
  // Bob's commit is still the newest and its parent is ann's, which is the shape a rebase leaves.
  // A merge would have put a commit with a subject of its own on top.
  EXPECT_EQ(trimmed(bob->git("rev-parse HEAD^")), ann->head()) << "rebased onto the upstream";
  bob->expectClean();
}

TEST_F(DaemonTeam, ACheckInAfterTheRemoteMovedIsRebasedAndPublished) {
  EXPECT_EQ(ann->change("a.txt", "ann's a\n", "ann"), 0) << ann->said();
  // Bob has not fetched since ann published, so his commit starts from an old main and a plain
  // push of it would not be a fast-forward. The files differ, so the check-in can settle this
  // without asking him.
  EXPECT_EQ(bob->change("b.txt", "bob's b\n", "bob"), 0) << bob->said();
  EXPECT_EQ(team->published(), bob->head());
  EXPECT_EQ(trimmed(bob->git("rev-parse HEAD^")), ann->head());
  EXPECT_EQ(team->publishedFile("a.txt"), "ann's a\n");
  EXPECT_EQ(team->publishedFile("b.txt"), "bob's b\n");
  bob->expectClean();
}

// Ann changes the first line and bob the last, so git can merge them, yet the merged text is not
// published at once. Bob gets SCC_E_VERIFYMERGE, keeps his checkout and publishes with a second
// Check In.
TEST_F(DaemonTeam, TheSameFileChangedRemotelyIsMergedIntoTheWorkingFile) {
  std::string lines = kLines;
  EXPECT_EQ(ann->change("a.txt", "ONE" + lines.substr(3), "ann"), 0) << ann->said();
  std::string published = team->published();
  // The last six characters are "seven\n": 34 - 6 keeps the first 28, and the new last line is put
  // after them.
  std::string bobs = lines.substr(0, lines.size() - 6) + "SEVEN\n";
  EXPECT_EQ(bob->change("a.txt", bobs, "bob"), scc::SCC_E_VERIFYMERGE) << bob->said();
  EXPECT_EQ(team->published(), published) << "nothing of bob's was published";
  EXPECT_EQ(bob->head(), published) << "the commit was taken back, the branch brought up";
  // Both edits together: from offset 3, just after "one", 25 characters (34 - 9) reach up to
  // offset 28, where "seven" begins.
  std::string merged = "ONE" + lines.substr(3, lines.size() - 9) + "SEVEN\n";
  EXPECT_EQ(readFile(bob->path("a.txt")), merged);
  EXPECT_EQ(bob->status("a.txt") & kMine, kMine) << "still checked out";
  bob->expectClean();
  // No new checkout is needed, as the refused check-in left the file checked out.
  EXPECT_EQ(bob->checkin("a.txt", "bob again"), 0) << bob->said();
  EXPECT_EQ(team->publishedFile("a.txt"), merged);
}

TEST_F(DaemonTeam, AConflictLeavesMarkersAndMergedUntilCheckedIn) {
  EXPECT_EQ(ann->change("a.txt", "ann's line\n", "ann"), 0) << ann->said();
  // Each side replaced the whole file by a line of its own, so there is nothing git could merge,
  // and the code is SCC_E_FIXMERGE instead of SCC_E_VERIFYMERGE.
  EXPECT_EQ(bob->change("a.txt", "bob's line\n", "bob"), scc::SCC_E_FIXMERGE) << bob->said();
  std::string text = readFile(bob->path("a.txt"));
  EXPECT_NE(text.find("<<<<<<< yours"), std::string::npos) << text;
  EXPECT_NE(text.find("bob's line"), std::string::npos) << text;
  EXPECT_NE(text.find("ann's line"), std::string::npos) << text;
  EXPECT_EQ(bob->status("a.txt") & (kMine | scc::SCC_STATUS_MERGED),
            kMine | scc::SCC_STATUS_MERGED);
  // The conflict lives in the working file and in revgit's status alone; git itself has no merge
  // open at this point.
  bob->expectClean();
  writeFile(bob->path("a.txt"), "both lines\n");
  EXPECT_EQ(bob->checkin("a.txt", "resolved"), 0) << bob->said();
  // An exact comparison, so the merged bit has to be gone along with the checkout bits.
  EXPECT_EQ(bob->status("a.txt"), scc::SCC_STATUS_CONTROLLED);
  EXPECT_EQ(team->publishedFile("a.txt"), "both lines\n");
}

// A merge git left in conflict: Check In of the resolved file finishes it
// (its commit, then the push); RunScc and an undo say what is going on.
TEST_F(DaemonTeam, CheckingInTheResolvedFilesFinishesAMerge) {
  EXPECT_EQ(ann->change("a.txt", "ann's line\n", "ann"), 0) << ann->said();
  writeFile(bob->path("a.txt"), "bob's line\n");
  writeFile(bob->path("b.txt"), "bob's b\n");
  // Turning pull.rebase off makes the pull a merge whatever the user's settings say. It stops at
  // a.txt, which both changed, while bob's b.txt goes along without a conflict.
  bob->git("commit -qam 'bob local' && git -c pull.rebase=false pull -q");
  ASSERT_NE(bob->git("rev-parse -q --verify MERGE_HEAD"), "") << "git left the merge";
  EXPECT_EQ(bob->runScc(), 0);
  EXPECT_NE(bob->said().find("A merge is in progress: still in conflict: a.txt"), std::string::npos)
      << bob->said();
  // The first try comes with the markers still in the file and must be refused; the merge stays
  // open for the second.
  EXPECT_EQ(bob->checkin("a.txt", "merged"), scc::SCC_E_CHECKINCONFLICT) << "markers are left";
  EXPECT_NE(bob->said().find("conflict markers"), std::string::npos) << bob->said();
  writeFile(bob->path("a.txt"), "ann's and bob's line\n");
  EXPECT_EQ(bob->checkin("a.txt", "merged"), 0) << bob->said();
  // The line holds the commit followed by its parents. Three names of 40 digits and two blanks
  // make 122 characters, so there are exactly two parents and the merge was not flattened.
  EXPECT_EQ(trimmed(bob->git("rev-list --parents -1 HEAD")).size(), 3 * 40 + 2) << "a merge";
  EXPECT_EQ(team->published(), bob->head());
  EXPECT_EQ(team->publishedFile("a.txt"), "ann's and bob's line\n");
  EXPECT_EQ(team->publishedFile("b.txt"), "bob's b\n");
  bob->expectClean();
}

TEST_F(DaemonTeam, AnUndoDuringAMergeSaysWhatItDiscards) {
  EXPECT_EQ(ann->change("a.txt", "ann's line\n", "ann"), 0) << ann->said();
  writeFile(bob->path("a.txt"), "bob's line\n");
  bob->git("commit -qam 'bob local' && git -c pull.rebase=false pull -q");
  writeFile(bob->path("a.txt"), "resolved\n");
  EXPECT_EQ(bob->files("SccUncheckout", "a.txt"), 0) << bob->said();
  EXPECT_NE(bob->said().find("a merge is in progress; undoing discards"), std::string::npos)
      << bob->said();
  // HEAD is still bob's own commit while the merge is open, so the undo brings back his line and
  // drops the resolution written above.
  EXPECT_EQ(readFile(bob->path("a.txt")), "bob's line\n");
}

// The remote-tracking ref is the one the remote's fetch refspec names,
// whatever its layout.
TEST_F(DaemonTeam, TheUpstreamThroughAFetchRefspecOfItsOwn) {
  // The first refspec maps main to a ref with another name, the second maps the branches into
  // another folder. In both cases the usual refs/remotes/origin/main is not the one that the fetch
  // updates.
  for (const char* spec :
       {"+refs/heads/main:refs/remotes/team/mainline", "+refs/heads/*:refs/remotes/elsewhere/*"}) {
    bob->git(std::string("config remote.origin.fetch ") + spec);
    // Creates the tracking ref under its new name before ann's next change, so the out-of-date
    // status below can only come from that change.
    bob->git("fetch -q");
    EXPECT_EQ(ann->change("a.txt", std::string("ann for ") + spec + "\n", "ann"), 0) << ann->said();
    bob->git("fetch -q");
    EXPECT_EQ(bob->status("a.txt"), scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_OUTOFDATE) << spec;
    EXPECT_EQ(bob->get("a.txt"), 0) << bob->said();
    EXPECT_EQ(readFile(bob->path("a.txt")), std::string("ann for ") + spec + "\n");
    EXPECT_EQ(bob->change("b.txt", std::string("bob for ") + spec + "\n", "bob"), 0) << bob->said();
    EXPECT_EQ(team->published(), bob->head()) << spec;
    // Bob has just published, so ann has to catch up for the next refspec to start with both
    // clones on the same commit.
    ann->git("pull -q");
  }
}

TEST_F(DaemonTeam, SyncOffKeepsCheckInsHere) {
  bob->git("config revgit.sync false");
  bob->reopen();
  std::string published = team->published();
  // The check-in succeeds as a local commit, and the next line shows that the server's main did
  // not move.
  EXPECT_EQ(bob->change("b.txt", "bob's b\n", "bob"), 0) << bob->said();
  EXPECT_EQ(team->published(), published);
  EXPECT_EQ(bob->runScc(), 0);
  EXPECT_NE(bob->said().find("Sync: off (turned off by git config revgit.sync)"), std::string::npos)
      << bob->said();
  EXPECT_EQ(ann->change("a.txt", "ann's a\n", "ann"), 0);
  // Even with ann's commit fetched into the tracking ref, the status must not use it while sync is
  // off.
  bob->git("fetch -q");
  EXPECT_EQ(bob->status("a.txt"), scc::SCC_STATUS_CONTROLLED) << "no out-of-date with sync off";
}

TEST_F(DaemonTeam, APushRefusedByAHookIsTakenBack) {
  std::string hook = team->work + "/server/root/team.git/hooks/pre-receive";
  writeFile(hook, "#!/bin/sh\necho 'main is protected' >&2\nexit 1\n");
  // Git runs a hook only if it is executable; without this the push would go through.
  chmod(hook.c_str(), 0755);
  std::string before = bob->head();
  EXPECT_EQ(bob->change("b.txt", "bob's b\n", "bob"), scc::SCC_E_NOTAUTHORIZED) << bob->said();
  EXPECT_NE(bob->said().find("main is protected"), std::string::npos) << bob->said();
  // The commit is gone again, while the text and the checkout stay, so bob can try once more
  // without redoing his work.
  EXPECT_EQ(bob->head(), before);
  EXPECT_EQ(readFile(bob->path("b.txt")), "bob's b\n");
  EXPECT_EQ(bob->status("b.txt") & kMine, kMine);
}

// Credentials that are refused, and servers that cannot be reached or do
// not answer: a code at once, git's words, nothing prompted, nothing left.
TEST(RemoteFailures, AWrongPasswordIsRefusedAtOnce) {
  Team team("http", "wrong-password");
  ASSERT_TRUE(team.available) << team.why;
  auto bob = team.user("bob");
  // The clone was made with the right password. The switch comes afterwards, so the refusal falls
  // on revgit's own fetch and push.
  bob->git("config credential.helper " +
           shellQuoted("store --file=" + (*team.server)["wrong_credentials"]));
  std::string before = bob->head();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(bob->get("a.txt"), scc::SCC_E_NOTAUTHORIZED) << bob->said();
  // A generous limit that tells a refusal from a git that sits waiting for a password. The steady
  // clock does not jump when the system time is set.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_NE(bob->said().find("Authentication failed"), std::string::npos) << bob->said();
  EXPECT_EQ(bob->change("b.txt", "bob's b\n", "bob"), scc::SCC_E_NOTAUTHORIZED) << bob->said();
  EXPECT_EQ(bob->head(), before) << "the check-in was taken back";
  EXPECT_EQ(bob->status("b.txt") & kMine, kMine);
  // No credentials at all: no prompt either.
  bob->git("config --unset credential.helper");
  EXPECT_EQ(bob->get("a.txt"), scc::SCC_E_NOTAUTHORIZED) << bob->said();
}

// Two refusals that get different codes. Without the key the server is reached and turns the login
// down, which is SCC_E_NOTAUTHORIZED. With an unknown host key ssh stops before any login, which
// counts as SCC_E_CONNECTIONFAILURE.
TEST(RemoteFailures, SshWithoutTheKeyOrTheHostKeyFailsAtOnce) {
  Team team("ssh", "ssh-refused");
  if (team.cannotRunHere) GTEST_SKIP() << team.why;
  ASSERT_TRUE(team.available) << team.why;
  auto bob = team.user("bob");
  bob->git("config core.sshCommand " + shellQuoted((*team.server)["ssh_command_no_key"]));
  EXPECT_EQ(bob->get("a.txt"), scc::SCC_E_NOTAUTHORIZED) << bob->said();
  EXPECT_NE(bob->said().find("Permission denied"), std::string::npos) << bob->said();
  bob->git("config core.sshCommand " + shellQuoted((*team.server)["ssh_command_unknown_host"]));
  EXPECT_EQ(bob->get("a.txt"), scc::SCC_E_CONNECTIONFAILURE) << bob->said();
  EXPECT_NE(bob->said().find("Host key verification failed"), std::string::npos) << bob->said();
}

TEST(RemoteFailures, NobodyListening) {
  Team team("daemon", "nobody");
  ASSERT_TRUE(team.available) << team.why;
  auto bob = team.user("bob");
  // Port 1 of the loopback address: nothing listens there.
  bob->git("remote set-url origin git://127.0.0.1:1/team.git");
  EXPECT_EQ(bob->get("a.txt"), scc::SCC_E_CONNECTIONFAILURE) << bob->said();
  EXPECT_NE(bob->said().find("could not be reached"), std::string::npos) << bob->said();
}

// Whether a process whose command line holds `text` still runs.
bool running(const std::string& text) {
  // In /proc the arguments of a process are separated by zero bytes; turning them into blanks
  // gives one searchable line for each process. This works on Linux.
  std::string out = shell("/",
                          "for p in /proc/[0-9]*; do tr '\\0' ' ' < $p/cmdline 2>/dev/null; "
                          "echo; done");
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // The shell that runs this loop carries "for p in" in its own command line and could match
    // itself, and serve.py is expected to be running, so both are left out.
    if (line.find(text) != std::string::npos && line.find("for p in") == std::string::npos &&
        line.find("serve.py") == std::string::npos)
      return true;
  }
  return false;
}

TEST(RemoteFailures, AServerThatNeverAnswersMeetsTheDeadline) {
  Team team("daemon", "never-answers");
  ASSERT_TRUE(team.available) << team.why;
  auto bob = team.user("bob");
  // A second server beside the team's real one: the clone needs a working repository first, and
  // origin is then pointed at the silent one.
  Server silent("silent", team.work + "/silent");
  ASSERT_TRUE(silent.ready());
  for (const char* key : {"url", "http_url", "ssh_url"}) {
    bob->git("remote set-url origin " + silent[key]);
    bob->git("config revgit.networkTimeout 1");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(bob->get("a.txt"), scc::SCC_E_CONNECTIONFAILURE) << key << bob->said();
    auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the one second was really waited for, with 50 ms to spare for
    // timing; the upper one leaves room for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(950)) << key;
    EXPECT_LT(took, std::chrono::seconds(20)) << key;
    EXPECT_NE(bob->said().find("did not answer within 1 s"), std::string::npos) << bob->said();
    // Git starts helpers such as ssh, so ending git alone would not be enough. The silent server's
    // address and port pick out those that still talk to it.
    EXPECT_FALSE(running("127.0.0.1:" + silent["port"])) << key << ": git or ssh left running";
  }
  // A check-in meets it too, and is taken back.
  std::string before = bob->head();
  // Origin still points to the last URL of the loop, the ssh one. The commit comes before the push
  // here, so the failure also has to undo it.
  EXPECT_EQ(bob->change("b.txt", "bob's b\n", "bob"), scc::SCC_E_CONNECTIONFAILURE) << bob->said();
  EXPECT_EQ(bob->head(), before);
  EXPECT_EQ(bob->status("b.txt") & kMine, kMine);
}

// revgit's registry values: NetworkTimeoutSeconds sets the deadline, Sync=0
// turns sync off (git config revgit.sync, where set, is read as well).
TEST(RemoteRegistry, TheDeadlineAndTheSwitchFromTheRegistry) {
  Team team("daemon", "registry");
  ASSERT_TRUE(team.available) << team.why;
  auto bob = team.user("bob");
  Server silent("silent", team.work + "/silent");
  ASSERT_TRUE(silent.ready());
  bob->git("remote set-url origin " + silent["url"]);
  std::string registry = team.work + "/registry";
  shell("/", "mkdir -p " + shellQuoted(registry));
  // Writes the file anew each time, so a call replaces the earlier values instead of adding to
  // them. With the "Sync" call further down the timeout value is gone.
  auto values = [&](const std::string& lines) {
    writeFile(registry + "/revgit.reg",
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\revbridge\\revgit]\r\n" +
                  lines);
  };
  // Bob's session was opened before this and is not reopened, so the test also requires revgit to
  // see the registry values, and later changes to them, within a running session.
  setenv("REVBRIDGE_REGISTRY", registry.c_str(), 1);
  values("\"NetworkTimeoutSeconds\"=dword:00000001\r\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(bob->get("a.txt"), scc::SCC_E_CONNECTIONFAILURE) << bob->said();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_NE(bob->said().find("did not answer within 1 s"), std::string::npos) << bob->said();
  // git's setting wins over the registry's.
  bob->git("config revgit.networkTimeout 2");
  // The registry still says 1 second and the clone's config says 2; the message has to name the 2.
  EXPECT_EQ(bob->get("a.txt"), scc::SCC_E_CONNECTIONFAILURE) << bob->said();
  EXPECT_NE(bob->said().find("did not answer within 2 s"), std::string::npos) << bob->said();
  values("\"Sync\"=dword:00000000\r\n");
  // Origin is still the silent server, so a Get that tried to reach it would end in a connection
  // failure and not in 0.
  EXPECT_EQ(bob->get("a.txt"), 0) << "no remote is asked: " << bob->said();
  EXPECT_EQ(bob->runScc(), 0);
  EXPECT_NE(bob->said().find("Sync: off (turned off by the registry value Sync)"),
            std::string::npos)
      << bob->said();
  // The variable belongs to the whole test process; left in place, later tests would read this
  // registry as well.
  unsetenv("REVBRIDGE_REGISTRY");
}

// Two users in two processes checking in their own files and one file
// they share, round after round: every check-in is published or refused
// with a code that says so, nothing published is lost or doubled, and each
// work tree is left with no rebase, merge or stash.
constexpr int kRounds = 30;

// One user's rounds in a child process; each attempt is written to `log` as
// "<code> <message>".
int raceRounds(Team& team, const std::string& name, const std::string& log) {
  // The clone and session are made here, in the child, in a folder named after the user. The
  // return value becomes the exit code: 0 if the rounds ran through and the work tree is clean,
  // otherwise 1.
  auto user = team.user(name);
  std::ofstream out(log);
  for (int round = 0; round < kRounds; ++round) {
    // Rounds 2, 5, 8 up to 29 use the shared file: 10 of the 30, which leaves 20 for the user's
    // own file.
    bool shared = round % 3 == 2;
    std::string file = shared ? "a.txt" : name + ".txt";
    std::string content = shared ? user->path(file) : "";
    // A refused check-in may be tried up to six times. If the last one is refused too, the loop
    // simply goes on, and the parent notices the missing round when it counts.
    for (int attempt = 0; attempt < 6; ++attempt) {
      // For example "ann 5.0" and then "ann 5.1". As commit subjects these are unique, so the
      // parent can tell which attempt reached the server.
      std::string message = name + " " + std::to_string(round) + "." + std::to_string(attempt);
      Long code;
      if (attempt == 0) {
        // A checkout that reports an error ends the run only if the status shows the file as not
        // checked out; otherwise the round goes on.
        if (user->checkout(file) != 0 && user->status(file) == scc::SCC_STATUS_CONTROLLED) {
          out << "checkout-failed " << message << "\n" << user->said();
          return 1;
        }
        // Shared: the user's line at the top; own file: a line a round.
        std::string before = readFile(user->path(file));
        // Both users insert at the top of a.txt, the same spot, so simultaneous check-ins do
        // collide. A shared line carries the round without the attempt, a line in an own file the
        // full message, such as "ann 4.0".
        writeFile(user->path(file), shared ? name + " " + std::to_string(round) + "\n" + before
                                           : before + message + "\n");
        code = user->checkin(file, message.c_str());
      } else {
        // From the second attempt on the user's line is already in the working file, merged or
        // between markers. It is not written again, as that would put it there twice.
        std::string text = readFile(user->path(file));
        if (text.find("<<<<<<<") != std::string::npos) {
          // Resolved: both sides kept, the markers dropped.
          std::istringstream lines(text);
          std::string line, resolved;
          while (std::getline(lines, line)) {
            // rfind with position 0 tests whether the line starts with the marker. The lines
            // between the markers are kept, so the other user's entry survives the resolution.
            if (line.rfind("<<<<<<<", 0) == 0 || line.rfind("=======", 0) == 0 ||
                line.rfind(">>>>>>>", 0) == 0 || line.rfind("|||||||", 0) == 0) {
              continue;
            }
            resolved += line + "\n";
          }
          writeFile(user->path(file), resolved);
        }
        code = user->checkin(file, message.c_str());
      }
      // The parent parses these lines: "0 ann 5.0" is a published attempt. Its parser splits at
      // the first blank, so the code has to stay the first word.
      out << code << " " << message << "\n";
      if (code == scc::SCC_OK) break;
      // What revgit said, for the record of a failure.
      std::istringstream said(user->said());
      // The "# " prefix lets the parent skip these lines when it reads the codes.
      for (std::string line; std::getline(said, line);) out << "# " << line << "\n";
      // These three codes mean that a merge has to be looked at and the check-in repeated. Any
      // other one ends this user's run.
      if (code != scc::SCC_E_VERIFYMERGE && code != scc::SCC_E_FIXMERGE &&
          code != scc::SCC_E_CHECKINCONFLICT) {
        out << "unexpected " << user->said();
        return 1;
      }
    }
  }
  // The same conditions as User::expectClean, but as plain values: a gtest failure in the child
  // would not count in the parent, while the exit code and the log do.
  bool clean = user->git("rev-parse -q --verify MERGE_HEAD").empty() &&
               access((user->top + "/.git/rebase-merge").c_str(), F_OK) != 0 &&
               access((user->top + "/.git/rebase-apply").c_str(), F_OK) != 0 &&
               user->git("stash list").empty();
  if (!clean) out << "left a rebase, merge or stash\n";
  return clean ? 0 : 1;
}

TEST(TwoUsers, EveryCheckInIsPublishedOnceOrRefusedTruthfully) {
  Team team("daemon", "race");
  ASSERT_TRUE(team.available) << team.why;
  for (const char* name : {"ann", "bob"}) {
    // Each user's own file has to be in the repository before the first checkout. It starts empty
    // and gains a line for each round that uses it.
    std::string file = team.work + "/seed/" + name + ".txt";
    writeFile(file, "");
  }
  shell(team.work + "/seed",
        "git add -A && git -c user.name=S -c user.email=s@x commit -qm files && "
        "git push -q " +
            shellQuoted(team.remote.url) + " main");
  std::vector<pid_t> children;
  for (const char* name : {"ann", "bob"}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit skips the destructors and exit handlers of the copied process. The child's copy of
    // `team` would otherwise signal the server that the other user still needs. The user's session
    // and the log are already closed when raceRounds returns.
    if (child == 0) {
      // The child's own revgit session; it never returns into the test.
      _exit(raceRounds(team, name, team.work + "/" + name + ".log"));
    }
    children.push_back(child);
  }
  // Bounded: both are waited for at most two minutes, then ended.
  auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (pid_t child : children) {
    int status = -1;
    // With WNOHANG, waitpid returns 0 while the child is running, so the loop can watch the clock.
    // Both children share one end time; it does not start again for the second.
    while (waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(child, SIGKILL);
        // Collects the killed child so that no zombie stays behind. Its status is not a normal
        // exit, so the check after the loop fails as well.
        waitpid(child, &status, 0);
        ADD_FAILURE() << "a user was still checking in after two minutes";
        break;
      }
      usleep(20000);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::string history = shell(team.work + "/server/root/team.git", "git log --format=%s main");
  std::map<std::string, int> onServer;
  std::istringstream subjects(history);
  std::string subject;
  while (std::getline(subjects, subject)) ++onServer[subject];
  int published = 0;
  for (const char* name : {"ann", "bob"}) {
    std::string log = readFile(team.work + "/" + name + ".log");
    std::istringstream lines(log);
    std::string line;
    int rounds = 0;
    while (std::getline(lines, line)) {
      if (line.rfind("# ", 0) == 0) continue;
      // "0 ann 4.0" splits into the code "0" and the message "ann 4.0".
      std::size_t blank = line.find(' ');
      ASSERT_NE(blank, std::string::npos) << log;
      std::string code = line.substr(0, blank), message = line.substr(blank + 1);
      // Lines such as "checkout-failed" or "left a rebase" have no known code as their first word,
      // so they fail here and print the whole log.
      ASSERT_TRUE(code == "0" || code == std::to_string(scc::SCC_E_VERIFYMERGE) ||
                  code == std::to_string(scc::SCC_E_FIXMERGE) ||
                  code == std::to_string(scc::SCC_E_CHECKINCONFLICT))
          << name << ": " << line << "\n"
          << log;
      if (code == "0") {
        ++published;
        ++rounds;
        // Two would mean a commit published a second time, for instance by a retry after a push
        // that had in fact gone through; zero would mean a success reported for nothing.
        EXPECT_EQ(onServer[message], 1) << message << " published once";
      } else {
        // count() and not the index operator, which would add an entry for the message and upset
        // the size compared at the end.
        EXPECT_EQ(onServer.count(message), 0u) << message << " was refused but is on the server";
      }
    }
    EXPECT_EQ(rounds, kRounds) << name << ": every round ends published\n" << log;
    // Nothing the user checked in is lost: each own line is in the file.
    std::string own = team.publishedFile(std::string(name) + ".txt");
    for (int round = 0; round < kRounds; ++round) {
      if (round % 3 == 2) continue;
      // The dot after the number matters: "ann 1" is also the beginning of "ann 10.0", while "ann
      // 1." is not.
      EXPECT_NE(own.find(std::string(name) + " " + std::to_string(round) + "."), std::string::npos)
          << own;
    }
    std::string shared = team.publishedFile("a.txt");
    for (int round = 2; round < kRounds; round += 3) {
      // Here the line break does the same job, as shared lines have no attempt number: "ann 2\n"
      // cannot match "ann 20\n".
      EXPECT_NE(shared.find(std::string(name) + " " + std::to_string(round) + "\n"),
                std::string::npos)
          << shared;
    }
  }
  // Two users with 30 rounds each: 60 check-ins.
  EXPECT_EQ(published, 2 * kRounds);
  // The seed's two commits and one a check-in.
  EXPECT_EQ(static_cast<int>(onServer.size()), 2 + published) << history;
}

// Exclusive checkouts: lockable files locked on the lock server beside the
// smart-HTTP repository (tests/servers/lock_server.py), two users, alice and
// bob, each with a clone and a login of their own.
constexpr Long kLockedByMe = scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_CHECKEDOUT |
                             scc::SCC_STATUS_OUTBYUSER | scc::SCC_STATUS_OUTEXCLUSIVE;
// Shares the controlled and exclusive bits with kLockedByMe, but has the "other" bit in place of
// the two that mark a checkout of one's own.
constexpr Long kLockedByOther =
    scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_OUTOTHER | scc::SCC_STATUS_OUTEXCLUSIVE;

// Reads the mode bits and does not ask with access(), since root may write to a file whatever its
// mode and would get yes each time. A missing file counts as not writable.
bool writable(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// Like Team, but `available` starts out false and is set once the server runs. Each user has a URL
// and a credentials file, found under keys such as "url_alice" and "credentials_alice".
struct LockTeam {
  std::string work;
  std::unique_ptr<Server> server;
  bool available = false;
  std::string why;

  // Kept apart from `available` so that a machine without git-lfs skips these tests, while a
  // server that does not start fails them.
  bool noLfs = false;

  explicit LockTeam(const std::string& name) : work(scratch(name)) {
    if (shell("/", "git lfs version").find("git-lfs/") == std::string::npos) {
      noLfs = true;
      why = "git-lfs is not installed";
      return;
    }
    server = std::make_unique<Server>("lfs", work + "/server");
    if (!server->ready()) {
      why = server->unavailable();
      return;
    }
    available = true;
    std::string folder = work + "/seed";
    shell("/", "git init -q -b main " + shellQuoted(folder));
    // "lockable" is the git-lfs attribute for files that need a lock before editing. There is no
    // lfs filter beside it, so the contents stay ordinary git blobs and "git show" prints them.
    writeFile(folder + "/.gitattributes", "*.bin lockable\n");
    writeFile(folder + "/a.bin", "a\n");
    writeFile(folder + "/b.bin", "b\n");
    writeFile(folder + "/c.txt", "c\n");
    std::string out = shell(folder,
                            "git add -A && git -c user.name=S -c user.email=s@x commit -qm "
                            "start && git -c credential.helper=" +
                                shellQuoted("store --file=" + at("credentials_alice")) +
                                " push -q " + shellQuoted(at("url_alice")) + " main");
    // An expectation and not an assertion: the ASSERT macros return from the function, which does
    // not work in a constructor.
    EXPECT_EQ(trimmed(shell(folder, "git rev-parse HEAD")).size(), 40u) << out;
  }
  // Reads through the running server object, so it must not be called after down(). The same holds
  // for user(), lockServerFile() and requests(), which are built on it.
  std::string at(const std::string& key) const { return (*server)[key]; }
  // A clone of `name`'s own, opened with revgit; every call asks the server.
  std::unique_ptr<User> user(const std::string& name, const std::string& credentials = "") {
    std::string store = credentials.empty() ? at("credentials_" + name) : credentials;
    std::string helper = "credential.helper " + shellQuoted("store --file=" + store);
    auto made = std::make_unique<User>(work + "/" + name, at("url_" + name), name,
                                       "GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=credential.helper "
                                       "GIT_CONFIG_VALUE_0=" +
                                           shellQuoted("store --file=" + store));
    // A cache of 0 seconds makes a status reflect the other user's last step at once. The reopen
    // follows because the constructor opened the project before these settings existed.
    made->git("config " + helper + " && git config revgit.lockCacheSeconds 0");
    made->reopen();
    return made;
  }
  // A file of the lock server's folder.
  std::string lockServerFile(const std::string& name) const {
    // Takes the folder of the path given as "locks" and appends the name: with "/s/locks.x" and
    // "refuse" the result is "/s/refuse".
    return at("locks").substr(0, at("locks").rfind('/')) + "/" + name;
  }
  // What the lock server was asked, one line a request: "METHOD /route user".
  std::vector<std::string> requests() const {
    // The log covers the server's whole life, so a test takes the count before and after a call
    // and compares the two.
    std::vector<std::string> lines;
    std::istringstream log(readFile(lockServerFile("requests.log")));
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  }
  // Destroying the Server signals the process and waits for its end, so nothing answers any more
  // when this returns.
  void down() { server.reset(); }
};

bool mentions(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each case with a lock team of its own, in a folder named after it.
struct ExclusiveCheckouts : ::testing::Test {
  std::unique_ptr<LockTeam> team;
  void SetUp() override {
    team = std::make_unique<LockTeam>(
        std::string("locks-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A skip in SetUp also keeps the test body from running, as a fatal failure does, so the
    // bodies may rely on the team being there.
    if (team->noLfs) GTEST_SKIP() << team->why;
    ASSERT_TRUE(team->available) << team->why;
  }
};

// Free, taken, held by the other (named, with since when), released at
// check-in and seen by both; read-only on both sides unless checked out.
TEST_F(ExclusiveCheckouts, TwoUsersCannotBothCheckOutALockableFile) {
  auto alice = team->user("alice");
  auto bob = team->user("bob");
  for (User* user : {alice.get(), bob.get()}) {
    EXPECT_EQ(user->status("a.bin"), scc::SCC_STATUS_CONTROLLED) << "free";
    EXPECT_FALSE(writable(user->path("a.bin"))) << "lockable, not checked out: read-only";
    EXPECT_TRUE(writable(user->path("c.txt"))) << "not lockable";
  }
  // checkout() does not clear the messages, so listen() is called first to keep older text out of
  // the output below.
  alice->listen();
  EXPECT_EQ(alice->checkout("a.bin"), 0) << alice->said();
  EXPECT_TRUE(writable(alice->path("a.bin")));
  EXPECT_EQ(alice->status("a.bin"), kLockedByMe);
  EXPECT_EQ(bob->status("a.bin"), kLockedByOther);
  EXPECT_EQ(bob->status("b.bin"), scc::SCC_STATUS_CONTROLLED);

  bob->listen();
  EXPECT_EQ(bob->checkout("a.bin"), scc::SCC_E_FILEOUTEXCLUSIVE) << bob->said();
  // The text has to go on with a date; "20" matches the first digits of the year.
  EXPECT_TRUE(mentions(bob->said(), "locked by alice since 20")) << bob->said();
  EXPECT_FALSE(writable(bob->path("a.bin"))) << "nothing changed for bob";
  EXPECT_EQ(bob->status("a.bin"), kLockedByOther) << "and nothing recorded";
  // A file that is not lockable keeps the checkout of one work tree.
  EXPECT_EQ(bob->checkout("c.txt"), 0) << bob->said();
  EXPECT_EQ(alice->checkout("c.txt"), 0) << alice->said();

  std::string name = bob->path("a.bin");
  bob->listen();
  EXPECT_EQ(
      revgit().entry<scc::SccPropertiesProc>("SccProperties")(bob->context, nullptr, name.c_str()),
      0);
  EXPECT_TRUE(mentions(bob->said(), "Lock: locked by alice since")) << bob->said();
  EXPECT_EQ(alice->runScc(), 0);
  EXPECT_TRUE(mentions(alice->said(), "Locks on origin: mine a.bin; 0 held by others"))
      << alice->said();
  EXPECT_EQ(bob->runScc(), 0);
  EXPECT_TRUE(mentions(bob->said(), "Locks on origin: mine none; 1 held by others")) << bob->said();

  writeFile(alice->path("a.bin"), "alice's a\n");
  EXPECT_EQ(alice->checkin("a.bin", "alice's a"), 0) << alice->said();
  EXPECT_EQ(alice->status("a.bin"), scc::SCC_STATUS_CONTROLLED) << "released at check-in";
  EXPECT_FALSE(writable(alice->path("a.bin"))) << "read-only again";
  // Alice has just published, so bob's copy may count as out of date. That bit is masked out here,
  // as the point is that the lock is gone.
  EXPECT_EQ(bob->status("a.bin") & ~scc::SCC_STATUS_OUTOFDATE, scc::SCC_STATUS_CONTROLLED);
  // Bob cannot check out what he has not got: the lock is taken, his file
  // is as it was, so he gets first, then checks out.
  EXPECT_EQ(bob->get("a.bin"), 0) << bob->said();
  EXPECT_EQ(readFile(bob->path("a.bin")), "alice's a\n");
  EXPECT_FALSE(writable(bob->path("a.bin"))) << "read-only after Get";
  bob->listen();
  EXPECT_EQ(bob->checkout("a.bin"), 0) << bob->said();
  EXPECT_EQ(alice->status("a.bin"), kLockedByOther);
}

// revgit.lockAll makes every file lockable, c.txt too; without it c.txt
// keeps the checkout of one work tree.
TEST_F(ExclusiveCheckouts, LockAllMakesEveryFileLockable) {
  auto alice = team->user("alice");
  auto bob = team->user("bob");
  for (User* user : {alice.get(), bob.get()}) {
    user->git("config revgit.lockAll true");
    // The first open took place without lockAll, when c.txt was writable. After this one the file
    // has to be read-only, before anything is checked out.
    user->reopen();
    EXPECT_FALSE(writable(user->path("c.txt"))) << "lockable now";
  }
  EXPECT_EQ(alice->checkout("c.txt"), 0) << alice->said();
  EXPECT_EQ(bob->status("c.txt"), kLockedByOther);
  EXPECT_EQ(bob->checkout("c.txt"), scc::SCC_E_FILEOUTEXCLUSIVE) << bob->said();
}

// Read-only as a normal user: root writes any file whatever its mode, so
// the clone is given to the user nobody, who may then write the checked-out
// file and not the lockable one that is not checked out.
TEST_F(ExclusiveCheckouts, ReadOnlyHoldsForANormalUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to hand the clone to another user";
  if (shell("/", "command -v setpriv").empty()) GTEST_SKIP() << "setpriv is not installed";
  auto alice = team->user("alice");
  EXPECT_EQ(alice->checkout("a.bin"), 0) << alice->said();
  const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  // The clone lies below HOME, which is often closed to other users. If nobody cannot pass through
  // the parent folders, the writes would fail for that reason and prove nothing, so the test is
  // skipped.
  if (trimmed(shell("/", asNobody + "test -x " + shellQuoted(alice->top) + " && echo yes")) !=
      "yes") {
    GTEST_SKIP() << "the user nobody cannot reach " << alice->top;
  }
  // Nobody becomes the owner, so what decides below is the owner's write bit and not a lack of
  // ownership.
  shell("/", "chown -R 65534:65534 " + shellQuoted(alice->top));
  // "written" is printed only if the append succeeded; otherwise the shell's error message is what
  // comes back.
  std::string lockable =
      shell(alice->top, asNobody + "sh -c 'echo x >>b.bin' 2>&1 && echo written");
  std::string checkedOut =
      shell(alice->top, asNobody + "sh -c 'echo x >>a.bin' 2>&1 && echo written");
  // Given back before the test goes on, because git refuses to work in a repository that belongs
  // to another user.
  shell("/", "chown -R 0:0 " + shellQuoted(alice->top));
  EXPECT_FALSE(mentions(lockable, "written")) << "b.bin is read-only for its owner: " << lockable;
  EXPECT_TRUE(mentions(lockable, "Permission denied")) << lockable;
  EXPECT_TRUE(mentions(checkedOut, "written")) << checkedOut;
}

// The lock is never released before its change is published; kept with
// SCC_KEEP_CHECKEDOUT; undoing a checkout restores the file, then releases.
TEST_F(ExclusiveCheckouts, CheckInKeepsOrReleasesAndUncheckoutReleases) {
  auto alice = team->user("alice");
  auto bob = team->user("bob");
  EXPECT_EQ(alice->checkout("a.bin"), 0) << alice->said();
  writeFile(alice->path("a.bin"), "one\n");
  std::string name = alice->path("a.bin");
  char* names[] = {&name[0]};
  // Called directly because User::checkin passes no flags. The file is published, but the lock and
  // the write permission stay.
  EXPECT_EQ(revgit().entry<scc::SccCommentedFilesProc>("SccCheckin")(
                alice->context, nullptr, 1, names, "kept", scc::SCC_KEEP_CHECKEDOUT, nullptr),
            0)
      << alice->said();
  // at() answers an unknown key with an empty string, so the key is checked before paths are built
  // from it.
  EXPECT_EQ(team->at("bare").empty(), false);
  EXPECT_EQ(trimmed(shell(team->at("bare"), "git show main:a.bin")), "one") << "published";
  EXPECT_EQ(alice->status("a.bin"), kLockedByMe) << "kept";
  EXPECT_TRUE(writable(alice->path("a.bin")));
  EXPECT_EQ(bob->status("a.bin") & ~scc::SCC_STATUS_OUTOFDATE, kLockedByOther);

  // The push is refused (a rule of the server's repository): not
  // published, so the lock stays, and so does the change.
  writeFile(team->at("bare") + "/hooks/pre-receive",
            "#!/bin/sh\necho refused by hook >&2\nexit 1\n");
  shell("/", "chmod +x " + shellQuoted(team->at("bare") + "/hooks/pre-receive"));
  writeFile(alice->path("a.bin"), "two\n");
  EXPECT_NE(alice->checkin("a.bin", "refused"), 0) << alice->said();
  // An exact comparison: still locked, and modified because "two" is not what the last commit
  // holds.
  EXPECT_EQ(alice->status("a.bin"), kLockedByMe | scc::SCC_STATUS_MODIFIED)
      << "not published: still locked";
  EXPECT_EQ(readFile(alice->path("a.bin")), "two\n");
  shell("/", "rm " + shellQuoted(team->at("bare") + "/hooks/pre-receive"));

  // The same change goes through as soon as the hook is gone, with no new checkout or lock in
  // between.
  EXPECT_EQ(alice->checkin("a.bin", "two"), 0) << alice->said();
  EXPECT_EQ(alice->status("a.bin"), scc::SCC_STATUS_CONTROLLED) << "released";
  EXPECT_EQ(bob->status("a.bin") & ~scc::SCC_STATUS_OUTOFDATE, scc::SCC_STATUS_CONTROLLED);

  EXPECT_EQ(bob->checkout("b.bin"), 0) << bob->said();
  writeFile(bob->path("b.bin"), "bob's b\n");
  EXPECT_EQ(bob->files("SccUncheckout", "b.bin"), 0) << bob->said();
  EXPECT_EQ(readFile(bob->path("b.bin")), "b\n") << "restored";
  EXPECT_FALSE(writable(bob->path("b.bin")));
  EXPECT_EQ(alice->status("b.bin"), scc::SCC_STATUS_CONTROLLED) << "released";
  EXPECT_EQ(bob->status("b.bin"), scc::SCC_STATUS_CONTROLLED);
}

// An unlock the server refuses after the change is published: the check-in
// stands, the failure is said, and the lock stays visibly mine until an undo
// of the checkout releases it.
TEST_F(ExclusiveCheckouts, AFailedUnlockAfterAPublishedCheckInKeepsTheLock) {
  auto alice = team->user("alice");
  EXPECT_EQ(alice->checkout("a.bin"), 0) << alice->said();
  writeFile(alice->path("a.bin"), "published\n");
  std::string refuse = team->lockServerFile("refuse");
  // The file named "refuse" steers the lock server: with this word in it unlocking is turned down,
  // while locking, done above, is not affected.
  writeFile(refuse, "unlock");
  // The result is 0 although the unlock fails, because the change is already on the server and an
  // error code would suggest that it is not.
  EXPECT_EQ(alice->checkin("a.bin", "published"), 0) << alice->said();
  EXPECT_EQ(trimmed(shell(team->at("bare"), "git show main:a.bin")), "published");
  EXPECT_TRUE(mentions(alice->said(), "could not be released")) << alice->said();
  EXPECT_EQ(alice->status("a.bin"), kLockedByMe);
  EXPECT_TRUE(writable(alice->path("a.bin")));
  std::remove(refuse.c_str());
  // With the rule removed the undo releases the lock. The file matches the published commit
  // already, so no text is lost.
  EXPECT_EQ(alice->files("SccUncheckout", "a.bin"), 0) << alice->said();
  EXPECT_EQ(alice->status("a.bin"), scc::SCC_STATUS_CONTROLLED);
  EXPECT_FALSE(writable(alice->path("a.bin")));
}

// A server that cannot be asked is never "no locks": the last answer
// stands, with its age; a checkout fails with the connection's code.
TEST_F(ExclusiveCheckouts, AServerThatIsDownKeepsTheLastAnswer) {
  auto alice = team->user("alice");
  auto bob = team->user("bob");
  EXPECT_EQ(alice->checkout("a.bin"), 0) << alice->said();
  EXPECT_EQ(bob->status("a.bin"), kLockedByOther);
  // Both users ask once while the server is up. Those are the answers that have to stand after it
  // has gone.
  EXPECT_EQ(alice->status("a.bin"), kLockedByMe);
  team->down();
  bob->listen();
  EXPECT_EQ(bob->status("a.bin"), kLockedByOther) << "kept, never free";
  EXPECT_TRUE(mentions(bob->said(), "could not be asked")) << bob->said();
  EXPECT_TRUE(mentions(bob->said(), " ago")) << bob->said();
  EXPECT_EQ(bob->status("b.bin"), scc::SCC_STATUS_CONTROLLED);
  EXPECT_EQ(alice->status("a.bin"), kLockedByMe);
  bob->listen();
  // A status may fall back on an old answer, a checkout may not: it needs the lock itself, and two
  // users could otherwise both believe they hold it.
  EXPECT_EQ(bob->checkout("b.bin"), scc::SCC_E_CONNECTIONFAILURE) << bob->said();
  EXPECT_FALSE(writable(bob->path("b.bin")));
  EXPECT_EQ(bob->status("b.bin"), scc::SCC_STATUS_CONTROLLED) << "nothing recorded";
}

// A wrong password and a user the server does not let lock: not
// authorized, nothing recorded, the file read-only.
TEST_F(ExclusiveCheckouts, RefusedCredentialsAreNotAuthorized) {
  auto bob = team->user("bob");
  bob->git("config credential.helper " +
           shellQuoted("store --file=" + team->at("wrong_credentials_bob")));
  bob->listen();
  EXPECT_EQ(bob->checkout("a.bin"), scc::SCC_E_NOTAUTHORIZED) << bob->said();
  EXPECT_FALSE(writable(bob->path("a.bin")));
  // The right login again, so the next refusal comes from the server's rule for this user and not
  // from the password.
  bob->git("config credential.helper " +
           shellQuoted("store --file=" + team->at("credentials_bob")));
  std::string refuse = team->lockServerFile("refuse");
  writeFile(refuse, "");
  bob->listen();
  EXPECT_EQ(bob->checkout("a.bin"), scc::SCC_E_NOTAUTHORIZED) << bob->said();
  EXPECT_TRUE(mentions(bob->said(), "may not lock")) << bob->said();
  EXPECT_FALSE(writable(bob->path("a.bin")));
  std::remove(refuse.c_str());
  EXPECT_EQ(bob->status("a.bin"), scc::SCC_STATUS_CONTROLLED) << "nothing recorded";
  // With the rule gone the same checkout succeeds, so the two refusals left nothing behind that
  // stands in its way.
  EXPECT_EQ(bob->checkout("a.bin"), 0) << bob->said();
}

// revgit turns on git-lfs's check at push: a change to a file another user
// has locked is refused by git push itself.
TEST_F(ExclusiveCheckouts, APushOfAChangeToAnotherUsersLockedFileIsRefused) {
  auto alice = team->user("alice");
  auto bob = team->user("bob");
  EXPECT_EQ(trimmed(bob->git("config --get lfs." + team->at("url_bob") + ".locksverify")), "true");
  EXPECT_EQ(alice->checkout("a.bin"), 0) << alice->said();
  std::string before = trimmed(shell(team->at("bare"), "git rev-parse main"));
  // Goes around revgit with plain git. The file has to be made writable first, since it is
  // lockable and bob has not checked it out.
  std::string out = bob->git(
      "-c core.hooksPath= commit -q --allow-empty -m x && chmod u+w a.bin && "
      "echo bob >a.bin && git commit -qam 'bob past the lock' && git push "
      "origin main");
  EXPECT_TRUE(mentions(out, "alice")) << out;
  EXPECT_EQ(trimmed(shell(team->at("bare"), "git rev-parse main")), before) << out;
  // Through revgit the change is refused before anything is committed.
  bob->git("reset -q --hard origin/main && chmod u+w a.bin");
  // Edits the file without a checkout, after the reset has dropped bob's local commits. Check In
  // then has to find alice's lock by itself.
  writeFile(bob->path("a.bin"), "bob again\n");
  std::string head = bob->head();
  EXPECT_EQ(bob->checkin("a.bin", "bob past the lock"), scc::SCC_E_FILEOUTEXCLUSIVE) << bob->said();
  EXPECT_TRUE(mentions(bob->said(), "locked by alice since")) << bob->said();
  EXPECT_EQ(bob->head(), head) << "nothing committed";
  EXPECT_EQ(readFile(bob->path("a.bin")), "bob again\n") << "the change is kept";
}

// One question to the server per call, whatever the number of files, and
// none within the cache's seconds.
TEST_F(ExclusiveCheckouts, OneQueryOfTheServerPerCall) {
  auto alice = team->user("alice");
  EXPECT_EQ(alice->checkout("a.bin"), 0) << alice->said();
  // These strings own the buffers that `names` points into, so the vector must not change once the
  // pointers have been taken.
  std::vector<std::string> files = {alice->path("a.bin"), alice->path("b.bin"),
                                    alice->path("c.txt")};
  std::vector<char*> names;
  for (std::string& file : files) names.push_back(&file[0]);
  std::vector<Long> statuses(files.size());
  auto queryAll = [&] {
    return revgit().entry<scc::SccQueryInfoProc>("SccQueryInfo")(
        alice->context, static_cast<Long>(files.size()), names.data(), statuses.data());
  };
  // Counts the queries in the server's log. The checkout above may have caused some already, so
  // the test compares differences from a starting count.
  auto verifies = [&] {
    int count = 0;
    for (const std::string& line : team->requests()) count += mentions(line, "/locks/verify");
    return count;
  };
  int before = verifies();
  EXPECT_EQ(queryAll(), 0);
  // Three files in one call, one request. A query for each file would give before + 3 here.
  EXPECT_EQ(verifies(), before + 1);
  EXPECT_EQ(statuses[0], kLockedByMe);
  EXPECT_EQ(statuses[1], scc::SCC_STATUS_CONTROLLED);
  EXPECT_EQ(queryAll(), 0);
  EXPECT_EQ(verifies(), before + 2) << "asked again: revgit.lockCacheSeconds is 0";
  alice->git("config revgit.lockCacheSeconds 60");
  alice->reopen();
  EXPECT_EQ(queryAll(), 0);
  EXPECT_EQ(queryAll(), 0);
  // Two calls of queryAll after the reopen add a single request to the two from before, because
  // the second falls within the 60 seconds.
  EXPECT_EQ(verifies(), before + 3) << "asked once after the reopen, then the answer stands";
  EXPECT_EQ(statuses[0], kLockedByMe);
}

}  // namespace
