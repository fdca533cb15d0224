// SPDX-License-Identifier: Apache-2.0
// revsvn's entry points called directly on real Subversion repositories:
// two users in two working copies of one repository (file://, the user by
// --username), and svnserve on 127.0.0.1 for what needs a server.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/module.h"
#include "revbridge/scc_api.h"
#include "tests/providers/provider_library.h"

namespace {

using scc::Long;

using provider_test::Library;
using provider_test::readFile;
using provider_test::shell;
using provider_test::writeFile;

// REVSVN_UNDER_TEST names another build of the library to run the tests on.
const Library& revsvn() {
  // Built on the first call and shared from then on by every test in the process; a child forked
  // later inherits it already built.
  static Library library(provider_test::libraryPath("REVSVN_UNDER_TEST", REVSVN_LIBRARY));
  return library;
}

// By its mode: the tests may run as root, whom access(2) lets write anything.
bool writable(const std::string& path) {
  struct stat status;
  // A path that can't be read by stat counts as not writable, so a test that expects false here
  // would also pass on a missing file.
  return stat(path.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) != 0;
}

// Empties and recreates a folder under HOME and returns its path. Whatever an earlier run left
// there is deleted, so two tests must not use the same name. HOME must be set, and neither it nor
// the name may hold a single quote, because both go into a quoted shell command.
std::string scratch(const std::string& name) {
  std::string folder = std::string(std::getenv("HOME")) + "/repos/" + name;
  shell("/", "rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
  return folder;
}

// The registry revsvn reads its options from: a folder of this test's own.
void setOptions(const std::string& values) {
  // The folder carries the running test's name, so this works only inside a test body: outside
  // one, current_test_info() is null.
  std::string folder = std::string(std::getenv("HOME")) + "/registry-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
  shell("/", "mkdir -p '" + folder + "'");
  writeFile(folder + "/revsvn.reg",
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\revbridge\\revsvn]\r\n" +
                values);
  // The variable holds for the whole process and is replaced on each call, so it has to be set
  // before the SccInitialize and SccOpenProject that should see these options. User::open keeps
  // that order.
  setenv("REVBRIDGE_REGISTRY", folder.c_str(), 1);
}

// Declared ahead because User::open passes it to the library, while its body needs the complete
// User.
Long PLATFORM_CDECL collect(const char* text, Long type);

// One user's working copy with revsvn open on it.
struct User {
  std::string top;
  std::string name;
  // Null means closed; close() relies on this to know whether there is anything to end.
  void* context = nullptr;
  // Filled by collect in the order the messages arrive. Most calls below empty it first, but
  // status() does not.
  std::vector<std::pair<Long, std::string>> messages;
  // The start value can't be taken for success, which the tests check as 0.
  Long opened = -99;
  std::string checkedOut;  // what svn checkout said

  // The working copy has to exist before revsvn is opened on it, so svn's own checkout comes
  // first. A failure of either step does not stop the constructor: the tests look at opened, and
  // checkedOut tells what svn said.
  User(const std::string& url, const std::string& folder, const std::string& user,
       const std::string& options = "")
      : top(folder), name(user) {
    checkedOut = shell("/", "svn checkout -q --non-interactive --username " + user + " '" + url +
                                "' '" + folder + "'");
    open(options);
  }
  // Writes the options, makes a new context and opens the project on the working copy. To open
  // again with other options call close() first, as otherwise the old context pointer is
  // overwritten and can no longer be ended.
  void open(const std::string& options) {
    setOptions(options);
    char sccName[32], label[32];
    Long caps = 0, a = 0, b = 0;
    EXPECT_EQ(revsvn().entry<scc::SccInitializeProc>("SccInitialize")(
                  &context, nullptr, "t", sccName, &caps, label, &a, &b),
              0);
    // The entry point takes writable buffers, so the strings are copied into arrays. snprintf cuts
    // what doesn't fit: a user name beyond 31 bytes, or a folder beyond 260, would open something
    // other than what was asked for.
    char userBuffer[32], project[261] = "", local[261], aux[261] = "";
    std::snprintf(userBuffer, sizeof userBuffer, "%s", name.c_str());
    std::snprintf(local, sizeof local, "%s", top.c_str());
    // Set before the call, so that messages sent while the project opens already reach this user.
    current() = this;
    opened = revsvn().entry<scc::SccOpenProjectProc>("SccOpenProject")(
        context, nullptr, userBuffer, project, local, aux, "", collect, 0);
  }
  ~User() { close(); }
  // Ends the project first, then the context. Clearing the pointer makes a second call do nothing,
  // so a test may close early and leave the destructor to run as usual.
  void close() {
    if (context == nullptr) return;
    revsvn().entry<scc::SccCloseProjectProc>("SccCloseProject")(context);
    revsvn().entry<scc::SccUninitializeProc>("SccUninitialize")(context);
    context = nullptr;
  }
  // The user whose call is in progress. The callback gets only a text and a type, nothing that
  // tells which user it belongs to, so each method that calls the library sets this first. A test
  // that calls an entry point directly and wants its messages must do the same.
  static User*& current() {
    static User* user = nullptr;
    return user;
  }
  std::string path(const std::string& file) const { return top + "/" + file; }
  // Runs an entry point that takes one file and a comment, looked up by name. The entry must have
  // the SccCommentedFilesProc signature, since nothing checks the name against the type. The path
  // is copied to a local string because the library wants a char* it could write to, and that
  // string lives until the call returns.
  Long call(const char* entry, const std::string& file, const char* comment = nullptr,
            Long flags = 0) {
    current() = this;
    messages.clear();
    std::string full = path(file);
    char* names[] = {&full[0]};
    return revsvn().entry<scc::SccCommentedFilesProc>(entry)(context, nullptr, 1, names, comment,
                                                             flags, nullptr);
  }
  Long checkout(const std::string& file, const char* comment = "editing") {
    return call("SccCheckout", file, comment);
  }
  Long checkin(const std::string& file, const char* comment = "changed", Long flags = 0) {
    return call("SccCheckin", file, comment, flags);
  }
  // Not routed through call(), because SccUncheckout has no comment parameter and so another
  // signature; get() is separate for the same reason.
  Long uncheckout(const std::string& file) {
    current() = this;
    messages.clear();
    std::string full = path(file);
    char* names[] = {&full[0]};
    return revsvn().entry<scc::SccFilesProc>("SccUncheckout")(context, nullptr, 1, names, 0,
                                                              nullptr);
  }
  Long get(const std::string& file, Long flags = 0) {
    current() = this;
    messages.clear();
    std::string full = path(file);
    char* names[] = {&full[0]};
    return revsvn().entry<scc::SccFilesProc>("SccGet")(context, nullptr, 1, names, flags, nullptr);
  }
  // Asks for the status of one file. Messages are kept, not cleared, so a test interested in what
  // the status query itself reports must clear them beforehand. The start value of the result
  // shows up in a comparison if the library never writes it.
  Long status(const std::string& file) {
    current() = this;
    std::string full = path(file);
    char* names[] = {&full[0]};
    Long result = -99;
    EXPECT_EQ(revsvn().entry<scc::SccQueryInfoProc>("SccQueryInfo")(context, 1, names, &result), 0);
    return result;
  }
  // Looks for the text within single messages; a phrase spread over two of them is not found.
  bool said(const std::string& part) const {
    for (const auto& message : messages) {
      if (message.second.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string all() const {
    std::string text;
    for (const auto& message : messages) text += message.second + "\n";
    return text;
  }
  // Runs the svn client itself in this working copy, to check or disturb the state without going
  // through revsvn. The arguments reach the shell as they are, so a name with a space needs its
  // own quotes.
  std::string svn(const std::string& args) const {
    return shell(top, "svn --non-interactive --username " + name + " " + args);
  }
};

Long PLATFORM_CDECL collect(const char* text, Long type) {
  // Goes to whichever user made the latest call; without one, the message is dropped.
  if (User::current() != nullptr) User::current()->messages.push_back({type, text});
  return 0;
}

constexpr Long kControlled = scc::SCC_STATUS_CONTROLLED;
// Differs from kOutByMe only by the exclusive bit, which stands for a lock held in the repository.
// The tests mostly compare whole values, so an unexpected extra bit fails them too.
constexpr Long kLockedByMe = scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_CHECKEDOUT |
                             scc::SCC_STATUS_OUTBYUSER | scc::SCC_STATUS_OUTEXCLUSIVE;
constexpr Long kOutByMe =
    scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER;
// No CHECKEDOUT bit here: the file is out in another working copy, not in the one that is asked.
constexpr Long kLockedByOther =
    scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_OUTOTHER | scc::SCC_STATUS_OUTEXCLUSIVE;

// The space tests the quoting of paths and the two-byte UTF-8 letter their encoding. The escape
// \xbc ends at the dot, which is no hex digit.
const char kSpaced[] = "sp ace \xc3\xbc.txt";  // "sp ace ü.txt"

// A repository with a.txt and "sp ace ü.txt" (svn:needs-lock), plain.txt
// and sub/c.txt (no lock needed), and working copies of alice and bob.
struct Team {
  std::string folder;
  std::string url;
  // Everything is committed from a separate seed copy as revision 1, by admin with the message
  // "start". The tests count on that: the first commit a user makes is r2, the next r3. The
  // commands are joined with &&, so a failure in one skips the rest and shows only later, when a
  // user can't check out.
  explicit Team(const std::string& name) {
    folder = scratch(name);
    url = "file://" + folder + "/repo";
    shell(folder, "svnadmin create repo && svn checkout -q " + url +
                      " seed && cd seed && mkdir sub && echo a > a.txt && echo p > plain.txt && "
                      "echo c > sub/c.txt && echo s > '" +
                      kSpaced + "' && svn add -q a.txt plain.txt sub '" + kSpaced +
                      "' && svn propset -q svn:needs-lock '*' a.txt '" + kSpaced +
                      "' && svn commit -q --username admin -m start");
  }
  std::string wc(const std::string& user) const { return folder + "/" + user; }
};

TEST(RevsvnLocks, NeedsLockFilesAreReadOnlyUntilCheckedOut) {
  Team team("readonly");
  User alice(team.url, team.wc("alice"), "alice");
  ASSERT_EQ(alice.opened, 0);
  // Both files carry svn:needs-lock, the second one with a name that is hard to quote and encode.
  for (const char* file : {"a.txt", kSpaced}) {
    EXPECT_FALSE(writable(alice.path(file))) << file;
    EXPECT_EQ(alice.status(file), kControlled) << file;
    // The lock comment names a file, as a comment may.
    EXPECT_EQ(alice.checkout(file, "plain.txt"), 0) << file << alice.all();
    EXPECT_TRUE(writable(alice.path(file))) << file;
    EXPECT_EQ(alice.status(file), kLockedByMe) << file;
    // A second checkout by the holder has its own result code, and is not reported as a plain
    // success.
    EXPECT_EQ(alice.checkout(file), scc::SCC_E_ALREADYCHECKEDOUT) << file << alice.all();
  }
  // The lock is svn's own: its comment is the checkout's.
  EXPECT_NE(alice.svn("info a.txt").find("Lock Comment (1 line):\nplain.txt"), std::string::npos);
  // Giving up the checkout must undo all of it: the file turns read-only again, and svn info shows
  // no lock owner any more.
  EXPECT_EQ(alice.uncheckout("a.txt"), 0) << alice.all();
  EXPECT_FALSE(writable(alice.path("a.txt")));
  EXPECT_EQ(alice.status("a.txt"), kControlled);
  EXPECT_EQ(alice.svn("info a.txt").find("Lock Owner"), std::string::npos);
}

TEST(RevsvnLocks, AFileHeldByTheOtherIsRefusedWithItsOwner) {
  Team team("held");
  User alice(team.url, team.wc("alice"), "alice");
  User bob(team.url, team.wc("bob"), "bob");
  EXPECT_EQ(alice.checkout(kSpaced, "fixing the title"), 0) << alice.all();
  EXPECT_EQ(bob.status(kSpaced), kLockedByOther);
  EXPECT_EQ(bob.checkout(kSpaced), scc::SCC_E_FILEOUTEXCLUSIVE);
  // "since 20" matches the start of a year, so the check needs no exact date.
  EXPECT_TRUE(bob.said("checked out by alice since 20")) << bob.all();
  EXPECT_TRUE(bob.said("(\"fixing the title\")")) << bob.all();
  EXPECT_FALSE(writable(bob.path(kSpaced)));
  // Without the server's word the other's lock is not seen.
  bob.close();
  // The lock is recorded in the repository and in alice's working copy. Bob's own copy knows
  // nothing of it, so with the server left out his file looks merely controlled.
  bob.open("\"StatusFromServer\"=dword:00000000\r\n");
  EXPECT_EQ(bob.status(kSpaced), kControlled);
}

TEST(RevsvnLocks, CheckinReleasesTheLockOrKeepsIt) {
  Team team("release");
  User alice(team.url, team.wc("alice"), "alice");
  User bob(team.url, team.wc("bob"), "bob");
  ASSERT_EQ(alice.checkout("a.txt"), 0);
  writeFile(alice.path("a.txt"), "first\n");
  // Commits r2 and keeps the lock. Bob's copy is still at r1, so he sees both the other's lock and
  // an outdated file.
  EXPECT_EQ(alice.checkin("a.txt", "kept", scc::SCC_KEEP_CHECKEDOUT), 0) << alice.all();
  EXPECT_EQ(alice.status("a.txt"), kLockedByMe);
  EXPECT_EQ(bob.status("a.txt"), kLockedByOther | scc::SCC_STATUS_OUTOFDATE);
  writeFile(alice.path("a.txt"), "second\n");
  // Commits r3 and lets the lock go; for bob only the out-of-date bit remains until he gets the
  // file.
  EXPECT_EQ(alice.checkin("a.txt", "released"), 0) << alice.all();
  EXPECT_EQ(alice.status("a.txt"), kControlled);
  EXPECT_FALSE(writable(alice.path("a.txt")));
  EXPECT_EQ(bob.status("a.txt"), kControlled | scc::SCC_STATUS_OUTOFDATE);
  EXPECT_EQ(bob.get("a.txt"), 0) << bob.all();
  EXPECT_EQ(readFile(bob.path("a.txt")), "second\n");
  EXPECT_EQ(bob.status("a.txt"), kControlled);
  EXPECT_NE(bob.svn("log -q a.txt").find("r3 | alice"), std::string::npos);
  // An unchanged file checked in ends its checkout without a commit.
  ASSERT_EQ(bob.checkout("a.txt"), 0);
  EXPECT_EQ(bob.checkin("a.txt"), 0) << bob.all();
  EXPECT_EQ(bob.status("a.txt"), kControlled);
  // Still 3: had the unchanged checkin made a commit, this would be 4.
  EXPECT_EQ(bob.svn("info --show-item last-changed-revision a.txt"), "3\n");
}

TEST(RevsvnLocks, AStolenLockIsReportedAndItsCheckinRefused) {
  Team team("stolen");
  User alice(team.url, team.wc("alice"), "alice");
  User bob(team.url, team.wc("bob"), "bob");
  // Broken: no lock on the server at all.
  ASSERT_EQ(alice.checkout(kSpaced), 0);
  // Bob removes the lock with svn itself. Alice's working copy still holds her token, and only a
  // comparison with the server can show that it is worth nothing.
  bob.svn(std::string("unlock --force '") + kSpaced + "'");
  // Needed because status() keeps old messages: the text looked for next must come from the status
  // query, not from the checkout.
  alice.messages.clear();
  EXPECT_EQ(alice.status(kSpaced), kControlled);
  EXPECT_TRUE(alice.said("your lock was broken on the server")) << alice.all();
  // Stolen: another's lock in its place.
  ASSERT_EQ(alice.checkout("a.txt"), 0);
  writeFile(alice.path("a.txt"), "alice's\n");
  bob.svn("lock --force -m mine a.txt");
  alice.messages.clear();
  // Both sides show at once: the lock is bob's now, while alice's copy still counts as checked out
  // and has her edit in it.
  EXPECT_EQ(alice.status("a.txt"), kLockedByOther | scc::SCC_STATUS_MODIFIED |
                                       scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER |
                                       scc::SCC_STATUS_OUTMULTIPLE);
  EXPECT_TRUE(alice.said("your lock was stolen by bob")) << alice.all();
  EXPECT_EQ(alice.checkin("a.txt"), scc::SCC_E_FILEOUTEXCLUSIVE) << alice.all();
  // Bob took this lock with the svn client, and it counts as a checkout all the same.
  EXPECT_EQ(bob.status("a.txt"), kLockedByMe);
}

TEST(RevsvnLocks, LockAllLocksFilesWithoutNeedsLock) {
  Team team("lockall");
  // Alice opens first with LockAll, then bob's constructor rewrites the same registry file without
  // it. The test thus also expects options to be read when a user opens and to stay with that
  // context.
  User alice(team.url, team.wc("alice"), "alice", "\"LockAll\"=dword:00000001\r\n");
  User bob(team.url, team.wc("bob"), "bob");
  ASSERT_EQ(alice.opened, 0);
  EXPECT_EQ(alice.checkout("plain.txt"), 0) << alice.all();
  EXPECT_EQ(alice.status("plain.txt"), kLockedByMe);
  EXPECT_EQ(bob.status("plain.txt"), kLockedByOther);
  // Without LockAll a checkout of such a file stays in the working copy.
  EXPECT_EQ(bob.checkout("sub/c.txt"), 0) << bob.all();
  EXPECT_EQ(bob.status("sub/c.txt"), kOutByMe);
  // Bob's checkout leaves no lock in the repository, so alice can't see it.
  EXPECT_EQ(alice.status("sub/c.txt"), kControlled);
  EXPECT_EQ(bob.checkout("sub/c.txt"), scc::SCC_E_ALREADYCHECKEDOUT);
  EXPECT_EQ(bob.uncheckout("sub/c.txt"), 0);
  EXPECT_EQ(bob.status("sub/c.txt"), kControlled);
}

TEST(RevsvnChanges, OutOfDateCheckinIsRefusedAndGetConflicts) {
  Team team("outofdate");
  User alice(team.url, team.wc("alice"), "alice");
  User bob(team.url, team.wc("bob"), "bob");
  // Neither needs a lock for this file, so both checkouts succeed and the two edits can collide.
  for (User* user : {&alice, &bob}) ASSERT_EQ(user->checkout("plain.txt"), 0) << user->all();
  writeFile(alice.path("plain.txt"), "alice\n");
  writeFile(bob.path("plain.txt"), "bob\n");
  EXPECT_EQ(alice.checkin("plain.txt"), 0) << alice.all();
  EXPECT_EQ(bob.status("plain.txt"),
            kOutByMe | scc::SCC_STATUS_MODIFIED | scc::SCC_STATUS_OUTOFDATE);
  // Bob edited r1 while alice's commit made r2, so his checkin must not go through.
  EXPECT_EQ(bob.checkin("plain.txt"), scc::SCC_E_CHECKINCONFLICT);
  EXPECT_TRUE(bob.said("get the latest version")) << bob.all();
  EXPECT_EQ(bob.get("plain.txt"), scc::SCC_E_FIXMERGE) << bob.all();
  EXPECT_TRUE(bob.said("fix the conflict by hand")) << bob.all();
  Long status = bob.status("plain.txt");
  // Only two bits are looked at: after the get, the merged bit must be set and the out-of-date bit
  // gone. The second checkin below is still refused, as the conflict is unresolved.
  EXPECT_EQ(status & (scc::SCC_STATUS_MERGED | scc::SCC_STATUS_OUTOFDATE), scc::SCC_STATUS_MERGED);
  EXPECT_EQ(bob.checkin("plain.txt"), scc::SCC_E_CHECKINCONFLICT);
  // Resolved, it goes in.
  writeFile(bob.path("plain.txt"), "both\n");
  bob.svn("resolve -q --accept working plain.txt");
  EXPECT_EQ(bob.checkin("plain.txt", "merged"), 0) << bob.all();
  EXPECT_EQ(bob.status("plain.txt"), kControlled);
}

TEST(RevsvnChanges, CheckinCommitsExactlyTheNamedFiles) {
  Team team("exact");
  User alice(team.url, team.wc("alice"), "alice");
  ASSERT_EQ(alice.checkout("plain.txt"), 0);
  writeFile(alice.path("plain.txt"), "named\n");
  // Changed without a checkout, which the file allows as it needs no lock. It must stay behind as
  // a local change when plain.txt is committed.
  writeFile(alice.path("sub/c.txt"), "not named\n");
  // A comment that happens to name a file is a comment all the same.
  EXPECT_EQ(alice.checkin("plain.txt", "plain.txt"), 0) << alice.all();
  // The line breaks on both sides make sure the name is found as the log message, on a line of its
  // own.
  EXPECT_NE(alice.svn("log -l 1 plain.txt").find("\nplain.txt\n"), std::string::npos);
  EXPECT_EQ(alice.svn("status -q"), "M       sub/c.txt\n");
  // Revision 2 is alice's commit, the first after the seed, and plain.txt must be the one path in
  // it.
  EXPECT_EQ(alice.svn("diff -c 2 --summarize " + team.url), "M       " + team.url + "/plain.txt\n");
  EXPECT_EQ(alice.checkin("sub/c.txt", nullptr), scc::SCC_E_NONSPECIFICERROR);
  EXPECT_TRUE(alice.said("a commit needs a comment"));
}

TEST(RevsvnChanges, AHookThatRefusesIsReportedInItsWords) {
  Team team("hook");
  User alice(team.url, team.wc("alice"), "alice");
  writeFile(team.folder + "/repo/hooks/pre-commit",
            "#!/bin/sh\necho 'commits need a ticket number' >&2\nexit 1\n");
  // svn runs a hook only if it is executable. The hook's non-zero exit refuses the commit, and its
  // stderr is what the client gets to report.
  chmod((team.folder + "/repo/hooks/pre-commit").c_str(), 0755);
  ASSERT_EQ(alice.checkout("plain.txt"), 0);
  writeFile(alice.path("plain.txt"), "changed\n");
  EXPECT_EQ(alice.checkin("plain.txt"), scc::SCC_E_NONSPECIFICERROR);
  EXPECT_TRUE(alice.said("a hook of the repository refused it")) << alice.all();
  EXPECT_TRUE(alice.said("commits need a ticket number")) << alice.all();
  // Nothing was committed, and the file is still checked out.
  EXPECT_EQ(alice.status("plain.txt"), kOutByMe | scc::SCC_STATUS_MODIFIED);
}

TEST(RevsvnChanges, AddRemoveDiffHistoryProperties) {
  Team team("files");
  User alice(team.url, team.wc("alice"), "alice");
  // The shell's printf turns \0 into a zero byte, so bin.dat is binary content. Its two parent
  // folders aren't versioned either, so they have to be added along with it.
  shell(alice.top, "mkdir -p new/deeper && printf 'x\\0y' > new/deeper/bin.dat && echo t > t.txt");
  // Two files that can be added, one already versioned and one that doesn't exist. The call
  // returns the error of the missing file, yet the checks below expect the two good ones to be
  // committed.
  std::vector<std::string> files = {alice.path("new/deeper/bin.dat"), alice.path("t.txt"),
                                    alice.path("a.txt"), alice.path("missing.txt")};
  // These point into the strings of files, which must not be changed or resized before the call is
  // over.
  std::vector<char*> names;
  for (std::string& file : files) names.push_back(&file[0]);
  // One entry per name, in the same order: bin.dat is added as binary, t.txt stays checked out
  // after its commit.
  Long flags[] = {scc::SCC_FILETYPE_BINARY, scc::SCC_KEEP_CHECKEDOUT, 0, 0};
  // Done by hand, since SccAdd isn't called through a method of User.
  User::current() = &alice;
  alice.messages.clear();
  EXPECT_EQ(revsvn().entry<scc::SccAddProc>("SccAdd")(alice.context, nullptr, 4, names.data(),
                                                      "added", flags, nullptr),
            scc::SCC_E_FILENOTEXIST);
  EXPECT_TRUE(alice.said("a.txt: already under svn's control")) << alice.all();
  EXPECT_EQ(alice.svn("propget svn:mime-type new/deeper/bin.dat"), "application/octet-stream\n");
  // All committed; the file added checked out is in revsvn's changelist.
  EXPECT_EQ(alice.svn("status -q"), "\n--- Changelist 'revsvn:checked-out':\n        t.txt\n");
  EXPECT_EQ(alice.status("new/deeper/bin.dat"), kControlled);
  EXPECT_EQ(alice.status("t.txt"), kOutByMe);

  auto diff = revsvn().entry<scc::SccDiffProc>("SccDiff");
  EXPECT_EQ(diff(alice.context, nullptr, alice.path("t.txt").c_str(), 0, nullptr), scc::SCC_OK);
  // Only two trailing spaces are added. The quick comparison of contents reports a difference,
  // while the one that ignores space finds none.
  writeFile(alice.path("t.txt"), "t  \n");
  EXPECT_EQ(
      diff(alice.context, nullptr, alice.path("t.txt").c_str(), scc::SCC_DIFF_QD_CONTENTS, nullptr),
      scc::SCC_I_FILEDIFFERS);
  EXPECT_EQ(
      diff(alice.context, nullptr, alice.path("t.txt").c_str(), scc::SCC_DIFF_IGNORESPACE, nullptr),
      scc::SCC_OK);
  alice.messages.clear();
  // Without a flag the diff itself is sent as messages, where the added line appears with its
  // trailing spaces.
  EXPECT_EQ(diff(alice.context, nullptr, alice.path("t.txt").c_str(), 0, nullptr),
            scc::SCC_I_FILEDIFFERS);
  EXPECT_TRUE(alice.said("+t  ")) << alice.all();

  alice.messages.clear();
  EXPECT_EQ(alice.call("SccHistory", "a.txt"), 0);
  EXPECT_TRUE(alice.said("r1  20")) << alice.all();
  EXPECT_TRUE(alice.said("admin  start")) << alice.all();

  // Takes the lock that the properties and the summary below are expected to show.
  ASSERT_EQ(alice.checkout("a.txt", "props"), 0);
  alice.messages.clear();
  EXPECT_EQ(revsvn().entry<scc::SccPropertiesProc>("SccProperties")(alice.context, nullptr,
                                                                    alice.path("a.txt").c_str()),
            0);
  EXPECT_TRUE(alice.said("Locked by: alice since 20")) << alice.all();
  EXPECT_TRUE(alice.said("Lock comment: props")) << alice.all();
  EXPECT_TRUE(alice.said("Last changed: r1 by admin")) << alice.all();

  alice.messages.clear();
  EXPECT_EQ(revsvn().entry<scc::SccRunSccProc>("SccRunScc")(alice.context, nullptr, 0, nullptr), 0);
  // The one change is t.txt with its added spaces; the one lock is that on a.txt, as t.txt is
  // checked out without one.
  EXPECT_TRUE(alice.said("1 changed, 0 unversioned, 0 with conflicts")) << alice.all();
  EXPECT_TRUE(alice.said("1 locked by you")) << alice.all();

  EXPECT_EQ(alice.call("SccRemove", "plain.txt", "gone"), 0) << alice.all();
  // Removal ends svn's control and deletes the file in the repository, but leaves the local copy
  // with its content.
  EXPECT_TRUE(readFile(alice.path("plain.txt")) == "p\n");
  EXPECT_EQ(alice.status("plain.txt"), scc::SCC_STATUS_NOTCONTROLLED);
  EXPECT_EQ(alice.svn("ls " + team.url).find("plain.txt"), std::string::npos);
}

TEST(RevsvnProject, OpenOutsideAWorkingCopyOrCheckOutByUrl) {
  Team team("project");
  std::string empty = team.folder + "/empty";
  shell("/", "mkdir -p '" + empty + "'");
  // The entry points are called directly, because User would make the working copy itself before
  // opening it.
  void* context = nullptr;
  char sccName[32], label[32];
  Long caps = 0, a = 0, b = 0;
  setOptions("");
  ASSERT_EQ(revsvn().entry<scc::SccInitializeProc>("SccInitialize")(&context, nullptr, "t", sccName,
                                                                    &caps, label, &a, &b),
            0);
  EXPECT_STREQ(sccName, "Subversion");
  EXPECT_NE(caps & scc::SCC_CAP_COMMENTCHECKOUT, 0);
  char user[32] = "carol", project[261] = "", local[261], aux[261] = "";
  std::snprintf(local, sizeof local, "%s", empty.c_str());
  auto open = revsvn().entry<scc::SccOpenProjectProc>("SccOpenProject");
  // The folder is no working copy and aux names no repository, so there is nothing to open.
  EXPECT_EQ(open(context, nullptr, user, project, local, aux, "", nullptr, 0),
            scc::SCC_E_UNKNOWNPROJECT);
  std::snprintf(aux, sizeof aux, "%s", team.url.c_str());
  // With a URL in aux and the create flag, the library does the checkout into the empty folder, as
  // the file read next proves.
  EXPECT_EQ(open(context, nullptr, user, project, local, aux, "", nullptr, scc::SCC_OP_CREATEIFNEW),
            scc::SCC_I_PROJECTCREATED);
  EXPECT_EQ(readFile(empty + "/a.txt"), "a\n");
  revsvn().entry<scc::SccCloseProjectProc>("SccCloseProject")(context);
  char name[261] = "";
  // Cleared so that the URL found in it afterwards must have come from SccGetProjPath.
  aux[0] = '\0';
  scc::Bool isNew = 0;
  // Asked from a subfolder, the call must still answer with the top of the working copy.
  std::snprintf(local, sizeof local, "%s/sub", empty.c_str());
  EXPECT_EQ(revsvn().entry<scc::SccGetProjPathProc>("SccGetProjPath")(context, nullptr, user, name,
                                                                      local, aux, 0, &isNew),
            0);
  EXPECT_EQ(std::string(name), empty);
  EXPECT_EQ(std::string(aux), team.url);
  revsvn().entry<scc::SccUninitializeProc>("SccUninitialize")(context);
}

// svnserve on 127.0.0.1 with a password file; ended by the test, and by its
// alarm (kept across exec) should the test itself end first.
struct Server {
  // Stays -1 unless a server was seen listening; tests assert on it, and the destructor acts only
  // on a positive value.
  pid_t pid = -1;
  int port = 0;
  std::string root;
  // The folder is a Team's, with the repository already in it as "repo". The constructor
  // configures it, then starts svnserve on a random port, trying others if that fails.
  explicit Server(const std::string& folder) : root(folder) {
    writeFile(root + "/repo/conf/svnserve.conf",
              "[general]\nanon-access = none\nauth-access = write\npassword-db = passwd\n"
              "realm = revsvn-test\n");
    writeFile(root + "/repo/conf/passwd", "[users]\nalice = secret\nbob = other\n");
    // Seeded from process id and clock, so that test runs side by side are unlikely to pick the
    // same ports.
    std::mt19937 random(
        static_cast<unsigned>(getpid()) ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 20 && pid < 0; ++attempt) {
      // Ports 20000 to 49999.
      port = 20000 + static_cast<int>(random() % 30000);
      pid_t child = fork();
      if (child == 0) {
        std::string listen = std::to_string(port);
        alarm(300);
        // --foreground keeps svnserve from detaching into another process, so the pid from fork is
        // the server's own and can be watched, stopped and killed.
        execlp("svnserve", "svnserve", "--foreground", "-d", "--listen-host", "127.0.0.1",
               "--listen-port", listen.c_str(), "-r", root.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec fails. _exit skips the exit handlers copied from the test process.
        _exit(127);
      }
      // Up when the child itself listens on the port (a connection alone
      // may reach whatever else holds it); gone when the port was taken.
      for (int wait = 0; wait < 100; ++wait) {
        int status = 0;
        // The child has ended, most likely without getting its port; the outer loop goes on with
        // another.
        if (waitpid(child, &status, WNOHANG) == child) break;
        if (listensOn(child, port)) {
          pid = child;
          break;
        }
        // 100 rounds of 20 ms give each attempt about two seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (pid < 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
      }
    }
  }
  // Whether process `owner` holds the socket listening on 127.0.0.1:`port`:
  // the inode of that socket in /proc/net/tcp among the owner's descriptors.
  static bool listensOn(pid_t owner, int port) {
    std::ifstream table("/proc/net/tcp");
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port));
    std::string line;
    std::string inode;
    // Skips the line of column titles.
    std::getline(table, line);
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout;
      fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      // 0A is the listening state. Leaving the loop here keeps the inode; every other line clears
      // it, so an empty inode after the loop means that no such socket exists.
      if (address == local && state == "0A") break;
      inode.clear();
    }
    if (inode.empty()) return false;
    std::string wanted = "socket:[" + inode + "]";
    std::string folder = "/proc/" + std::to_string(owner) + "/fd";
    DIR* descriptors = opendir(folder.c_str());
    // The process may have ended in the meantime, and then it holds nothing.
    if (descriptors == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(descriptors)) {
      char target[64] = {};
      std::string link = folder + "/" + entry->d_name;
      // readlink adds no terminating zero, so the string is built from the returned size. Entries
      // that are no links, such as "." and "..", give -1 and are passed over.
      ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
      if (size > 0 && wanted == std::string(target, static_cast<std::size_t>(size))) {
        found = true;
        break;
      }
    }
    closedir(descriptors);
    return found;
  }
  ~Server() {
    if (pid > 0) {
      // SIGKILL also ends a server that a test has stopped with SIGSTOP; the wait then collects
      // it, so that no zombie is left.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string url() const { return "svn://127.0.0.1:" + std::to_string(port) + "/repo"; }
};

// Stores a user's password as svn stores it after a first login, in the
// svn configuration of `home` (svn keeps one user a server).
std::string storeCredential(const std::string& home, const std::string& url,
                            const std::string& user, const std::string& password) {
  // HOME is set for this one command only. The output is returned so that the caller can see
  // whether the login worked: the revision appears only after svn got through.
  return shell("/", "HOME='" + home + "' svn info --non-interactive --username " + user +
                        " --password " + password +
                        " --config-option servers:global:store-plaintext-passwords=yes '" + url +
                        "'");
}

// Runs `steps` in a child process whose HOME is `home`, as a second user on
// a machine of their own; the child's failures come back as its exit status.
int asAnotherUser(const std::string& home, const std::function<int()>& steps) {
  // The child works on a copy of the test's memory, so a gtest failure recorded there would be
  // lost to the parent. That is why the steps report through their return value, which must fit in
  // the eight bits of an exit status.
  pid_t child = fork();
  if (child == 0) {
    setenv("HOME", home.c_str(), 1);
    // Ends the child right here. If it ran on into the rest of the test, it would reach Server's
    // destructor and kill the svnserve that the parent still uses.
    _exit(steps());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives a non-zero value too, so a crash can't pass as success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(RevsvnServer, TwoUsersCannotBothCheckOutAndAWrongPasswordFailsAtOnce) {
  Team team("served");
  // Declared before the users, so that it is destroyed after them and still answers while they
  // close.
  Server server(team.folder);
  ASSERT_GT(server.pid, 0) << "svnserve did not start";
  std::string bobsHome = team.folder + "/bob-home";
  shell("/", "mkdir -p '" + bobsHome + "'");
  ASSERT_NE(
      storeCredential(std::getenv("HOME"), server.url(), "alice", "secret").find("Revision: 1"),
      std::string::npos);
  ASSERT_NE(storeCredential(bobsHome, server.url(), "bob", "other").find("Revision: 1"),
            std::string::npos);
  User alice(server.url(), team.wc("alice"), "alice");
  ASSERT_EQ(alice.opened, 0) << alice.checkedOut;
  EXPECT_EQ(alice.checkout("a.txt"), 0) << alice.all();
  EXPECT_EQ(alice.status("a.txt"), kLockedByMe);
  // Each failed step sets a bit of the child's exit status.
  int failed = asAnotherUser(bobsHome, [&] {
    // Bob is created inside the child, where HOME is already his, so svn finds his stored password
    // and not alice's. He is closed when the steps return, before the child exits.
    User bob(server.url(), team.wc("bob"), "bob");
    if (bob.opened != 0) return 1;
    int bits = 0;
    // The bits are distinct powers of two up to 128, so one number names every failed step: 12
    // would mean the wrong message (4) and the wrong status (8).
    if (bob.checkout("a.txt") != scc::SCC_E_FILEOUTEXCLUSIVE) bits |= 2;
    if (!bob.said("checked out by alice")) bits |= 4;
    if (bob.status("a.txt") != kLockedByOther) bits |= 8;
    if (bob.checkout("plain.txt") != 0) bits |= 16;
    // bob's password changes on the server: his stored one is refused, with
    // no prompt and no wait.
    writeFile(server.root + "/repo/conf/passwd", "[users]\nalice = secret\nbob = changed\n");
    auto started = std::chrono::steady_clock::now();
    if (bob.checkout(kSpaced) != scc::SCC_E_NOTAUTHORIZED) bits |= 32;
    if (!bob.said("refused the credentials")) bits |= 64;
    // A prompt for a password would show as a long wait, or as a hang.
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) bits |= 128;
    return bits;
  });
  EXPECT_EQ(failed, 0) << "bob's steps that failed, as bits";
  // alice sees bob's local checkout as nothing of hers, and still her lock.
  EXPECT_EQ(alice.status("plain.txt"), kControlled);
  EXPECT_EQ(alice.status("a.txt"), kLockedByMe);
}

// svnserve stopped (SIGSTOP): the kernel still completes connections to
// its port, and nothing ever answers them.
TEST(RevsvnServer, AServerThatNeverAnswersMeetsTheDeadline) {
  Team team("silent");
  Server server(team.folder);
  ASSERT_GT(server.pid, 0) << "svnserve did not start";
  ASSERT_NE(
      storeCredential(std::getenv("HOME"), server.url(), "alice", "secret").find("Revision: 1"),
      std::string::npos);
  // The timeout is two seconds. Checkout and opening have to succeed first, while the server still
  // answers.
  User alice(server.url(), team.wc("alice"), "alice",
             "\"NetworkTimeoutSeconds\"=dword:00000002\r\n");
  ASSERT_EQ(alice.opened, 0) << alice.checkedOut;
  ASSERT_EQ(kill(server.pid, SIGSTOP), 0);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(alice.checkout("a.txt"), scc::SCC_E_CONNECTIONFAILURE) << alice.all();
  auto took = std::chrono::steady_clock::now() - started;
  // Not before two seconds, or the failure had another cause than the deadline; the upper bound
  // leaves room for a slow machine.
  EXPECT_GE(took, std::chrono::seconds(2));
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_TRUE(alice.said("had no answer from the server within 2 seconds")) << alice.all();
  // Local work goes on meanwhile, and so does a status without the server.
  EXPECT_EQ(alice.checkout("plain.txt"), 0) << alice.all();
  // A checkout of a new working copy meets the same deadline.
  std::string fresh = team.folder + "/fresh";
  shell("/", "mkdir -p '" + fresh + "'");
  void* context = nullptr;
  char sccName[32], label[32];
  Long caps = 0, a = 0, b = 0;
  ASSERT_EQ(revsvn().entry<scc::SccInitializeProc>("SccInitialize")(&context, nullptr, "t", sccName,
                                                                    &caps, label, &a, &b),
            0);
  char user[32] = "alice", project[261] = "", local[261], aux[261];
  std::snprintf(local, sizeof local, "%s", fresh.c_str());
  std::snprintf(aux, sizeof aux, "%s", server.url().c_str());
  EXPECT_EQ(revsvn().entry<scc::SccOpenProjectProc>("SccOpenProject")(
                context, nullptr, user, project, local, aux, "", nullptr, scc::SCC_OP_CREATEIFNEW),
            scc::SCC_E_CONNECTIONFAILURE);
  // No project was opened in this context, so only the context itself is ended.
  revsvn().entry<scc::SccUninitializeProc>("SccUninitialize")(context);
}

}  // namespace
