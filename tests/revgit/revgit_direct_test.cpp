// SPDX-License-Identifier: Apache-2.0
// revgit's entry points called directly on real repositories.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/module.h"
#include "revbridge/scc_api.h"
#include "revgit_support.h"

namespace {

using scc::Long;

using revgit_test::revgit;
using revgit_test::shell;
using revgit_test::writeFile;

// Deletes what an earlier run left, so a repository starts from nothing. Two sessions alive at
// once therefore need different names. HOME must be set, since a null pointer cannot become a
// std::string.
std::string scratch(const std::string& name) {
  std::string root = std::string(std::getenv("HOME")) + "/repos";
  std::string folder = root + "/" + name;
  shell("/", "rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
  return folder;
}

using revgit_test::collect;
using revgit_test::currentMessages;

// A repository with files a.txt, b.txt, sub/c.txt, sub/deep/d.txt and a
// session of revgit with it open.
struct Session {
  std::string top;
  void* context = nullptr;
  std::vector<std::pair<Long, std::string>> messages;

  explicit Session(const std::string& name, scc::TextOutProc textOut = collect) {
    top = scratch(name);
    shell(top,
          "git init -q && git config user.name Tess && git config user.email t@x && "
          "mkdir -p sub/deep && for f in a.txt b.txt sub/c.txt sub/deep/d.txt; do "
          "echo $f > $f; done && git add -A && git commit -qm start");
    EXPECT_EQ(revgit_test::initializeContext(&context), 0);
    char user[32] = "tess", project[261] = "", local[261], aux[261] = "";
    std::snprintf(local, sizeof local, "%s", top.c_str());
    currentMessages = &messages;
    EXPECT_EQ(revgit().entry<scc::SccOpenProjectProc>("SccOpenProject")(
                  context, nullptr, user, project, local, aux, "", textOut, 0),
              0);
  }
  ~Session() {
    revgit_test::closeContext(context);
    currentMessages = nullptr;
  }
  std::string path(const std::string& file) const { return top + "/" + file; }
  Long status(const std::string& file) const {
    std::string name = path(file);
    char* names[] = {&name[0]};
    Long result = -99;
    revgit().entry<scc::SccQueryInfoProc>("SccQueryInfo")(context, 1, names, &result);
    return result;
  }
  std::string git(const std::string& args) const { return shell(top, "git " + args); }
};

// Tests compare with == and not with a mask, so a file must have exactly these three bits. An
// additional status bit would fail them too.
constexpr Long kMine =
    scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER;

TEST(Revgit, CheckinCanKeepTheFileCheckedOut) {
  Session session("keep");
  std::string name = session.path("a.txt");
  char* names[] = {&name[0]};
  ASSERT_EQ(revgit().entry<scc::SccCommentedFilesProc>("SccCheckout")(session.context, nullptr, 1,
                                                                      names, nullptr, 0, nullptr),
            0);
  writeFile(name, "changed\n");
  auto checkin = revgit().entry<scc::SccCommentedFilesProc>("SccCheckin");
  EXPECT_EQ(checkin(session.context, nullptr, 1, names, "kept", scc::SCC_KEEP_CHECKEDOUT, nullptr),
            0);
  EXPECT_EQ(session.git("log -1 --format=%s"), "kept\n");
  EXPECT_EQ(session.status("a.txt"), kMine);
  // The content has to change again, since git refuses a commit with nothing in it. With flags 0
  // this second check-in releases the file, and its status falls from kMine to controlled only.
  writeFile(name, "changed again\n");
  EXPECT_EQ(checkin(session.context, nullptr, 1, names, "released", 0, nullptr), 0);
  EXPECT_EQ(session.status("a.txt"), scc::SCC_STATUS_CONTROLLED);
}

TEST(Revgit, AddHonoursTheFlagsOfEachFile) {
  Session session("addflags");
  // With this setting git turns CRLF into LF when it stores text. The 20 bytes written to each
  // file below become 18 for text.txt, while bin.dat must keep all 20.
  session.git("config core.autocrlf true");
  std::vector<std::string> files = {session.path("bin.dat"), session.path("both.txt"),
                                    session.path("kept.txt"), session.path("text.txt")};
  for (const std::string& file : files) writeFile(file, "line one\r\nline two\r\n");
  std::vector<char*> names;
  // The pointers refer into the strings held by files, so that vector must not grow or be changed
  // while names is in use.
  for (std::string& file : files) names.push_back(&file[0]);
  // flags[i] belongs to files[i]. both.txt asks for text and binary at once, which is refused for
  // that file alone: the call returns the error, yet the other three are committed together.
  Long flags[] = {scc::SCC_FILETYPE_BINARY, scc::SCC_FILETYPE_TEXT | scc::SCC_FILETYPE_BINARY,
                  scc::SCC_KEEP_CHECKEDOUT, scc::SCC_FILETYPE_TEXT};
  EXPECT_EQ(revgit().entry<scc::SccAddProc>("SccAdd")(session.context, nullptr, 4, names.data(),
                                                      "added", flags, nullptr),
            scc::SCC_E_TYPENOTSUPPORTED);
  EXPECT_EQ(session.git("show --name-only --format=%s HEAD"),
            "added\n\nbin.dat\nkept.txt\ntext.txt\n");
  // The binary file is stored byte for byte; a text file gets git's line ends.
  EXPECT_EQ(session.git("cat-file -p HEAD:bin.dat"), "line one\r\nline two\r\n");
  EXPECT_EQ(session.git("cat-file -p HEAD:text.txt"), "line one\nline two\n");
  EXPECT_EQ(session.status("kept.txt"), kMine);
  EXPECT_EQ(session.status("text.txt"), scc::SCC_STATUS_CONTROLLED);
  EXPECT_EQ(session.status("both.txt"), scc::SCC_STATUS_NOTCONTROLLED);
}

TEST(Revgit, QuickDiffsAreSilent) {
  Session session("quick");
  auto diff = revgit().entry<scc::SccDiffProc>("SccDiff");
  // The file still holds the committed "a.txt\n", so all three kinds of quick comparison must
  // report no difference.
  std::string name = session.path("a.txt");
  for (Long flag : {scc::SCC_DIFF_QD_CONTENTS, scc::SCC_DIFF_QD_CHECKSUM, scc::SCC_DIFF_QD_TIME}) {
    EXPECT_EQ(diff(session.context, nullptr, name.c_str(), flag, nullptr), scc::SCC_OK);
  }
  // Two blanks before the line end make 8 bytes of the former 6. The quick comparisons must see
  // this, while the comparison that ignores space further down must not.
  writeFile(name, "a.txt  \n");
  for (Long flag : {scc::SCC_DIFF_QD_CONTENTS, scc::SCC_DIFF_QD_CHECKSUM, scc::SCC_DIFF_QD_TIME}) {
    EXPECT_EQ(diff(session.context, nullptr, name.c_str(), flag, nullptr), scc::SCC_I_FILEDIFFERS);
  }
  // The list has been filled since the session opened, so this covers the open and the six
  // comparisons above. The last comparison comes after the check.
  EXPECT_TRUE(session.messages.empty());
  EXPECT_EQ(diff(session.context, nullptr, name.c_str(),
                 scc::SCC_DIFF_QD_CONTENTS | scc::SCC_DIFF_IGNORESPACE, nullptr),
            scc::SCC_OK);
}

TEST(Revgit, GetOfFolders) {
  Session session("getall");
  // Both files are removed so that their presence afterwards proves that the get wrote them.
  // Without the recursive flag only sub/c.txt, directly in the folder, comes back; sub/deep/d.txt
  // needs the second call.
  unlink(session.path("sub/c.txt").c_str());
  unlink(session.path("sub/deep/d.txt").c_str());
  std::string folder = session.path("sub");
  char* names[] = {&folder[0]};
  auto get = revgit().entry<scc::SccFilesProc>("SccGet");
  EXPECT_EQ(get(session.context, nullptr, 1, names, scc::SCC_GET_ALL, nullptr), 0);
  EXPECT_EQ(access(session.path("sub/c.txt").c_str(), F_OK), 0);
  EXPECT_NE(access(session.path("sub/deep/d.txt").c_str(), F_OK), 0);
  EXPECT_EQ(
      get(session.context, nullptr, 1, names, scc::SCC_GET_ALL | scc::SCC_GET_RECURSIVE, nullptr),
      0);
  EXPECT_EQ(access(session.path("sub/deep/d.txt").c_str(), F_OK), 0);
}

TEST(Revgit, NoTextOutCallbackAndNoOptions) {
  Session session("silent", nullptr);
  // A path outside the repository forces the error path, where there would be something to say.
  // With a null text-out the return code is the only report, and the call must not try to use the
  // callback.
  std::string outside = "/nowhere/x.txt";
  char* names[] = {&outside[0]};
  EXPECT_EQ(revgit().entry<scc::SccCommentedFilesProc>("SccCheckin")(session.context, nullptr, 1,
                                                                     names, "x", 0, nullptr),
            scc::SCC_E_FILENOTCONTROLLED);
  scc::Options options = nullptr;
  auto commandOptions = revgit().entry<scc::SccGetCommandOptionsProc>("SccGetCommandOptions");
  // The two calls differ only in the last argument: without a place for options the answer is
  // SCC_OK, with one it is not supported. The pointer must still be null afterwards.
  EXPECT_EQ(commandOptions(session.context, nullptr, scc::SCC_COMMAND_GET, nullptr), scc::SCC_OK);
  EXPECT_EQ(commandOptions(session.context, nullptr, scc::SCC_COMMAND_GET, &options),
            scc::SCC_E_OPNOTSUPPORTED);
  EXPECT_EQ(options, nullptr);
}

TEST(Revgit, TwoContextsOnTwoThreads) {
  // The session is created inside the thread, so each thread has its own repository and context.
  // Failures are counted in an int of its own and checked after the join, which keeps the threads
  // from sharing a counter.
  auto work = [](const std::string& name, int* failures) {
    Session session(name, nullptr);
    std::string file = session.path("a.txt");
    char* names[] = {&file[0]};
    auto checkin = revgit().entry<scc::SccCommentedFilesProc>("SccCheckin");
    for (int i = 0; i < 10; ++i) {
      // The round number makes each content new, so every check-in has something to commit. The
      // file is not checked out beforehand, and the check-in must still succeed. Ten rounds on top
      // of the "start" commit give the 11 expected below.
      writeFile(file, name + " " + std::to_string(i) + "\n");
      if (checkin(session.context, nullptr, 1, names, "round", 0, nullptr) != 0) ++*failures;
      if (session.status("a.txt") != scc::SCC_STATUS_CONTROLLED) ++*failures;
    }
    if (session.git("rev-list --count HEAD") != "11\n") ++*failures;
  };
  int first = 0, second = 0;
  std::thread one(work, "thread1", &first);
  std::thread two(work, "thread2", &second);
  one.join();
  two.join();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
}

// Two contexts on one repository check out files at the same time: the
// list of checked-out files in .git loses none of them.
TEST(Revgit, ConcurrentCheckoutsAreAllRemembered) {
  Session session("sharedlist", nullptr);
  shell(session.top,
        "for i in $(seq 0 39); do echo $i > f$i; done && git add -A && "
        "git commit -qm files");
  // Opens a further context on the session's repository, under the same user name. The session
  // closes only its own context, so the one opened here is closed by hand at the end of the test.
  auto open = [&](void** context) {
    char sccName[32], label[32];
    Long caps = 0, a = 0, b = 0;
    revgit().entry<scc::SccInitializeProc>("SccInitialize")(context, nullptr, "t", sccName, &caps,
                                                            label, &a, &b);
    char user[32] = "tess", project[261] = "", local[261], aux[261] = "";
    std::snprintf(local, sizeof local, "%s", session.top.c_str());
    return revgit().entry<scc::SccOpenProjectProc>("SccOpenProject")(
        *context, nullptr, user, project, local, aux, "", nullptr, 0);
  };
  void* other = nullptr;
  ASSERT_EQ(open(&other), 0);
  auto work = [&](void* context, int first, int* failures) {
    auto checkout = revgit().entry<scc::SccCommentedFilesProc>("SccCheckout");
    // One thread takes f0, f2 up to f38 and the other f1, f3 up to f39, 20 files each. No file is
    // wanted twice, so a failure or a missing entry can only come from their sharing the list.
    for (int i = first; i < 40; i += 2) {
      std::string file = session.path("f" + std::to_string(i));
      char* names[] = {&file[0]};
      if (checkout(context, nullptr, 1, names, nullptr, 0, nullptr) != 0) ++*failures;
    }
  };
  int failures = 0, otherFailures = 0;
  std::thread one(work, session.context, 0, &failures);
  std::thread two(work, other, 1, &otherFailures);
  one.join();
  two.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(otherFailures, 0);
  int remembered = 0;
  for (int i = 0; i < 40; ++i) {
    // The session's context is asked about all 40 files, so it must also see the 20 that were
    // checked out through the other context.
    if (session.status("f" + std::to_string(i)) == kMine) ++remembered;
  }
  EXPECT_EQ(remembered, 40);
  revgit().entry<scc::SccCloseProjectProc>("SccCloseProject")(other);
  revgit().entry<scc::SccUninitializeProc>("SccUninitialize")(other);
}

// One context adds files while another checks in: no commit undoes the
// other context's commits.
TEST(Revgit, ConcurrentAddAndCheckinKeepEachOthersCommits) {
  Session session("sharedhead", nullptr);
  void* other = nullptr;
  char sccName[32], label[32];
  Long caps = 0, a = 0, b = 0;
  revgit().entry<scc::SccInitializeProc>("SccInitialize")(&other, nullptr, "t", sccName, &caps,
                                                          label, &a, &b);
  char user[32] = "tess", project[261] = "", local[261], aux[261] = "";
  std::snprintf(local, sizeof local, "%s", session.top.c_str());
  ASSERT_EQ(revgit().entry<scc::SccOpenProjectProc>("SccOpenProject")(other, nullptr, user, project,
                                                                      local, aux, "", nullptr, 0),
            0);
  // Each of these two variables is written by one thread only and read after both joins, so they
  // need no lock. Failed calls are not counted as errors here: the test demands only that what was
  // reported as committed is still in HEAD.
  std::vector<std::string> added;
  // This is the content of the "start" commit, which HEAD must still show if no check-in succeeds.
  std::string lastCheckin = "a.txt\n";
  std::thread adding([&] {
    for (int i = 0; i < 10; ++i) {
      std::string file = session.path("n" + std::to_string(i));
      writeFile(file, "new\n");
      char* names[] = {&file[0]};
      Long flags[] = {0};
      if (revgit().entry<scc::SccAddProc>("SccAdd")(session.context, nullptr, 1, names, "add",
                                                    flags, nullptr) == 0) {
        added.push_back("n" + std::to_string(i));
      }
    }
  });
  std::thread checkingIn([&] {
    std::string file = session.path("a.txt");
    char* names[] = {&file[0]};
    for (int i = 0; i < 10; ++i) {
      std::string content = "round " + std::to_string(i) + "\n";
      writeFile(file, content);
      if (revgit().entry<scc::SccCommentedFilesProc>("SccCheckin")(other, nullptr, 1, names, "edit",
                                                                   0, nullptr) == 0) {
        lastCheckin = content;
      }
    }
  });
  adding.join();
  checkingIn.join();
  // A commit built on an outdated tree would bring back older content of a.txt or drop an added
  // file. Looking in HEAD, and not at the working files, reveals both.
  EXPECT_EQ(session.git("show HEAD:a.txt"), lastCheckin);
  for (const std::string& file : added) {
    EXPECT_EQ(session.git("show HEAD:" + file), "new\n") << file;
  }
  revgit().entry<scc::SccCloseProjectProc>("SccCloseProject")(other);
  revgit().entry<scc::SccUninitializeProc>("SccUninitialize")(other);
}

// A lookup and each opening ask git afresh: what changed in the repository
// between two calls of one context (its user, its remote, its lockable
// files, the repository itself) is what the next call sees.  The project is
// opened from a folder below the top, so that the lockable file lies
// outside the folder git is asked from.
TEST(RevgitOpen, WhatChangesBetweenTwoCallsIsSeen) {
  Session session("between");
  std::string sub = session.path("sub");
  void* context = nullptr;
  ASSERT_EQ(revgit_test::initializeContext(&context), 0);
  auto lookup = revgit().entry<scc::SccGetProjPathProc>("SccGetProjPath");
  auto open = revgit().entry<scc::SccOpenProjectProc>("SccOpenProject");
  auto close = revgit().entry<scc::SccCloseProjectProc>("SccCloseProject");
  struct Answer {
    Long code;
    std::string user, aux;
  };
  auto looked = [&](const std::string& folder, scc::Bool* isNew) {
    char user[scc::SCC_USER_SIZE] = "", project[261] = "", local[261], aux[261] = "";
    std::snprintf(local, sizeof local, "%s", folder.c_str());
    Long code = lookup(context, nullptr, user, project, local, aux, 0, isNew);
    return Answer{code, user, aux};
  };
  auto opened = [&](const std::string& folder) {
    char user[scc::SCC_USER_SIZE] = "", project[261] = "", local[261], aux[261] = "";
    std::snprintf(local, sizeof local, "%s", folder.c_str());
    Long code = open(context, nullptr, user, project, local, aux, "", collect, 0);
    return Answer{code, user, aux};
  };
  auto readOnly = [](const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
  };

  scc::Bool isNew = 0;
  Answer first = looked(sub, &isNew);
  ASSERT_EQ(first.code, scc::SCC_OK);
  EXPECT_EQ(first.user, "Tess");
  EXPECT_EQ(first.aux, session.top);
  // Between the lookup and the opening.
  session.git("config user.name Uma");
  session.git("remote add origin /srv/elsewhere.git");
  writeFile(session.path(".gitattributes"), "a.txt lockable\n");
  Answer second = opened(sub);
  ASSERT_EQ(second.code, scc::SCC_OK);
  EXPECT_EQ(second.user, "Uma");
  EXPECT_EQ(second.aux, "/srv/elsewhere.git");
  EXPECT_TRUE(readOnly(session.path("a.txt"))) << "lockable and not checked out";
  EXPECT_FALSE(readOnly(session.path("b.txt"))) << "not lockable";
  EXPECT_EQ(close(context), scc::SCC_OK);

  // Between two openings of the same context.
  session.git("config user.name Vic");
  session.git("remote remove origin");
  writeFile(session.path(".gitattributes"), "b.txt lockable\n");
  ::chmod(session.path("a.txt").c_str(), 0644);
  Answer third = opened(sub);
  ASSERT_EQ(third.code, scc::SCC_OK);
  EXPECT_EQ(third.user, "Vic");
  EXPECT_EQ(third.aux, session.top);
  EXPECT_FALSE(readOnly(session.path("a.txt"))) << "no longer lockable";
  EXPECT_TRUE(readOnly(session.path("b.txt"))) << "lockable now";
  EXPECT_EQ(close(context), scc::SCC_OK);

  // A folder in no repository, made one between the lookup and the opening:
  // the opening finds it, and makes none.
  std::string plain = scratch("between-plain");
  isNew = 1;
  Answer none = looked(plain, &isNew);
  ASSERT_EQ(none.code, scc::SCC_OK);
  EXPECT_EQ(isNew, 1);
  shell(plain, "git init -q && git config user.name Wes");
  Answer made = opened(plain);
  EXPECT_EQ(made.code, scc::SCC_OK) << "the repository was there, not made";
  EXPECT_EQ(made.user, "Wes");
  revgit_test::closeContext(context);
}

// A host that ignores SIGCHLD leaves no exit status to collect: a git that
// refused is then no success.
TEST(Revgit, UnknownExitStatusIsNoSuccess) {
  Session session("nochild");
  std::string name = session.path("a.txt");
  char* names[] = {&name[0]};
  auto checkout = revgit().entry<scc::SccCommentedFilesProc>("SccCheckout");
  ASSERT_EQ(checkout(session.context, nullptr, 1, names, nullptr, 0, nullptr), 0);
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  // While SIGCHLD is ignored, the kernel discards the exit status of children and waitpid fails
  // with ECHILD. The setting holds for the whole process, so it is put back straight after the one
  // call under test and before any check.
  sigaction(SIGCHLD, &ignore, &previous);
  // Checked out but unchanged: git has nothing to commit.
  Long code = revgit().entry<scc::SccCommentedFilesProc>("SccCheckin")(session.context, nullptr, 1,
                                                                       names, "x", 0, nullptr);
  sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_NE(code, scc::SCC_OK);
  // Only the "start" commit exists, which confirms that git really refused.
  EXPECT_EQ(session.git("rev-list --count HEAD"), "1\n");
}

}  // namespace

namespace {

// Run by the test revgit.latin1, in the ISO-8859-1 locale: file names are
// the locale's bytes on disk and in git, comments reach git as UTF-8, and
// messages come back in the locale's encoding.
TEST(Latin1, NamesStayBytesCommentsBecomeUtf8) {
  if (std::getenv("REVGIT_LATIN1") == nullptr) GTEST_SKIP() << "runs as revgit.latin1";
  Session session("latin1");
  // \xe9 is one byte, e with an acute accent in ISO-8859-1. Taken alone it is not valid UTF-8, so
  // a conversion of the name along the way would show in the comparisons below.
  std::string name = session.path("caf\xe9.txt");
  writeFile(name, "x\n");
  char* names[] = {&name[0]};
  Long flags[] = {0};
  ASSERT_EQ(revgit().entry<scc::SccAddProc>("SccAdd")(session.context, nullptr, 1, names,
                                                      "d\xe9j\xe0 vu", flags, nullptr),
            0);
  // In UTF-8 the byte E9 becomes C3 A9 and E0 becomes C3 A0. The same comment must come back as
  // single bytes in the history message further down.
  EXPECT_EQ(session.git("log -1 --format=%s"), "d\xc3\xa9j\xc3\xa0 vu\n");
  // Git normally prints such bytes as quoted octal escapes. -z turns this off and ends the name
  // with a NUL, which is added as a char because a string literal would stop at it.
  EXPECT_EQ(session.git("-c core.quotepath=off ls-files -z caf*"),
            std::string("caf\xe9.txt") + '\0');
  EXPECT_EQ(session.status("caf\xe9.txt"), scc::SCC_STATUS_CONTROLLED);
  session.messages.clear();
  EXPECT_EQ(revgit().entry<scc::SccFilesProc>("SccHistory")(session.context, nullptr, 1, names, 0,
                                                            nullptr),
            0);
  // One message is the heading and one is the file's only commit.
  ASSERT_EQ(session.messages.size(), 2u);
  EXPECT_EQ(session.messages[0].second, "History of caf\xe9.txt:");
  EXPECT_NE(session.messages[1].second.find("d\xe9j\xe0 vu"), std::string::npos);
}

}  // namespace

namespace {

// A second context on a repository that exists, of the user `who`; null
// when it cannot open.
void* openContext(const std::string& top, scc::TextOutProc textOut = nullptr,
                  const char* who = "tess") {
  void* context = nullptr;
  char sccName[32], label[32];
  Long caps = 0, a = 0, b = 0;
  if (revgit().entry<scc::SccInitializeProc>("SccInitialize")(&context, nullptr, "t", sccName,
                                                              &caps, label, &a, &b) != 0) {
    return nullptr;
  }
  char user[32], project[261] = "", local[261], aux[261] = "";
  std::snprintf(user, sizeof user, "%s", who);
  std::snprintf(local, sizeof local, "%s", top.c_str());
  if (revgit().entry<scc::SccOpenProjectProc>("SccOpenProject")(context, nullptr, user, project,
                                                                local, aux, "", textOut, 0) != 0) {
    return nullptr;
  }
  return context;
}

void closeContext(void* context) {
  revgit().entry<scc::SccCloseProjectProc>("SccCloseProject")(context);
  revgit().entry<scc::SccUninitializeProc>("SccUninitialize")(context);
}

// Taking the file by value gives the call a writable buffer of its own, which the char pointer
// interface asks for.
Long checkoutOne(void* context, std::string file) {
  char* names[] = {&file[0]};
  return revgit().entry<scc::SccCommentedFilesProc>("SccCheckout")(context, nullptr, 1, names,
                                                                   nullptr, 0, nullptr);
}

// Runs `work` in `count` child processes, which go on together from their
// call of the wait they are given (each waits for a byte on a pipe); gives
// their exit codes.
using Work = std::function<int(int which, const std::function<void()>& wait)>;
// The result holds one code per child, in the order of their numbers. An exit status keeps 8 bits,
// so work must return 0 to 255. If the pipe cannot be made the result is empty, which no caller's
// expected list equals.
std::vector<int> inProcesses(int count, const Work& work) {
  int gate[2];
  if (pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      // The child gives up its copy of the write end, so it sees end of file if the parent closes
      // the pipe without a byte for it, and then ends with 100.
      close(gate[1]);
      // _exit skips destructors and exit handlers. A normal exit would run the child's copy of the
      // test program's clean-up as well as the parent's.
      _exit(work(i, [&] {
        char go;
        if (read(gate[0], &go, 1) != 1) _exit(100);
      }));
    }
    children.push_back(pid);
  }
  close(gate[0]);
  // One byte per child, written in one go: for two children "xx", of which each reads one. Bytes
  // stay in the pipe until read, so a child that reaches its wait late goes on at once.
  std::string go(static_cast<std::size_t>(count), 'x');
  if (write(gate[1], go.data(), go.size()) != static_cast<ssize_t>(go.size())) ADD_FAILURE();
  close(gate[1]);
  std::vector<int> codes;
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    // 200 stands for a child that was ended by a signal and so has no exit code.
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 200);
  }
  return codes;
}

// Two processes each check out 100 files of their own at the same time:
// every call succeeds and the list keeps all 200.
TEST(RevgitAcrossProcesses, CheckoutsOfTwoProcessesAreAllKept) {
  Session session("twoprocesses", nullptr);
  shell(session.top,
        "for i in $(seq 0 199); do echo $i > f$i; done && git add -A && git commit -qm files");
  std::vector<int> failures = inProcesses(2, [&](int which, const std::function<void()>& wait) {
    // The context is opened after the fork, so each process has its own and shares only the
    // repository. 99 tells a failed open from a count of failed checkouts.
    void* context = openContext(session.top);
    if (context == nullptr) return 99;
    wait();
    int failed = 0;
    for (int i = which; i < 200; i += 2) {
      if (checkoutOne(context, session.path("f" + std::to_string(i))) != scc::SCC_OK) ++failed;
    }
    closeContext(context);
    return failed;
  });
  EXPECT_EQ(failures, (std::vector<int>{0, 0}));
  int kept = 0;
  for (int i = 0; i < 200; ++i) {
    // The parent's context was opened before the children ran, so it has to take in what other
    // processes wrote to the list since.
    if (session.status("f" + std::to_string(i)) == kMine) ++kept;
  }
  EXPECT_EQ(kept, 200);
}

// Two processes check out the same file at the same time: one has it, the
// other is told it is checked out already, in every round.
TEST(RevgitAcrossProcesses, OneFileIsCheckedOutOnce) {
  Session session("samefile", nullptr);
  std::string file = session.path("a.txt");
  auto uncheckout = revgit().entry<scc::SccFilesProc>("SccUncheckout");
  for (int round = 0; round < 10; ++round) {
    std::vector<int> codes = inProcesses(2, [&](int, const std::function<void()>& wait) {
      void* context = openContext(session.top);
      if (context == nullptr) return 99;
      wait();
      Long code = checkoutOne(context, file);
      closeContext(context);
      // 0 means this process got the file, 1 that it was told the file is already out, and 98 any
      // other answer, which can never match the expected pair.
      return code == scc::SCC_OK ? 0 : code == scc::SCC_E_ALREADYCHECKEDOUT ? 1 : 98;
    });
    // Either process may win, so {1, 0} and {0, 1} are equally right and sorting makes them one
    // case.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 1})) << "round " << round;
    char* names[] = {&file[0]};
    // A checkout outlasts the process that made it. Without this release the next round would find
    // the file taken and give {1, 1}.
    ASSERT_EQ(uncheckout(session.context, nullptr, 1, names, 0, nullptr), scc::SCC_OK);
  }
}

// The lock file beside the list says who holds the lock, and is no lock
// itself: what a process that has ended left in it, or a process of
// another machine, holds up no one, and once a call is done the file names
// no one.
TEST(RevgitAcrossProcesses, TheLockOfTheList) {
  Session session("lockfile");
  std::string lock = session.top + "/.git/revgit-checkouts.lock";
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  writeFile(lock, std::to_string(ended) + " " + host + " 1\n");
  EXPECT_EQ(checkoutOne(session.context, session.path("a.txt")), scc::SCC_OK);
  EXPECT_EQ(session.status("a.txt"), kMine);
  EXPECT_EQ(shell(session.top, "cat .git/revgit-checkouts.lock"), "") << "it names no one";

  writeFile(lock, "4242 build-server-7 1\n");
  session.messages.clear();
  EXPECT_EQ(checkoutOne(session.context, session.path("b.txt")), scc::SCC_OK);
  EXPECT_TRUE(session.messages.empty());
  EXPECT_EQ(session.status("b.txt"), kMine);
}

// Searches everything collected since the list was last cleared, including messages of the open.
// It needs a session that was given collect as its text-out.
bool said(const Session& session, const std::string& part) {
  for (const auto& message : session.messages) {
    if (message.second.find(part) != std::string::npos) return true;
  }
  return false;
}

void hook(const Session& session, const std::string& name, const std::string& body) {
  std::string path = session.top + "/.git/hooks/" + name;
  writeFile(path, "#!/bin/sh\n" + body + "\n");
  // Git passes over a hook file that is not executable, so without this the hook would not run.
  chmod(path.c_str(), 0755);
}

// Every commit revgit makes runs the hooks git commit runs; a refusal
// leaves no commit and says the hook's words.
TEST(RevgitHooks, ARefusingPreCommitHookStopsEveryCommit) {
  // Pairs an operation's name, used for the repository folder and failure texts, with a call that
  // prepares its own files. Each case gets a fresh session, so one operation's leftovers cannot
  // affect the next.
  struct Case {
    const char* operation;
    std::function<Long(Session&)> call;
  };
  std::vector<Case> cases = {
      {"checkin",
       [](Session& s) {
         std::string name = s.path("a.txt");
         char* names[] = {&name[0]};
         checkoutOne(s.context, name);
         writeFile(name, "changed\n");
         return revgit().entry<scc::SccCommentedFilesProc>("SccCheckin")(s.context, nullptr, 1,
                                                                         names, "c", 0, nullptr);
       }},
      {"add",
       [](Session& s) {
         std::string name = s.path("new.txt");
         writeFile(name, "new\n");
         char* names[] = {&name[0]};
         Long flags[] = {0};
         return revgit().entry<scc::SccAddProc>("SccAdd")(s.context, nullptr, 1, names, "c", flags,
                                                          nullptr);
       }},
      {"remove",
       [](Session& s) {
         std::string name = s.path("b.txt");
         char* names[] = {&name[0]};
         return revgit().entry<scc::SccCommentedFilesProc>("SccRemove")(s.context, nullptr, 1,
                                                                        names, "c", 0, nullptr);
       }},
  };
  for (const Case& c : cases) {
    Session session(std::string("hookrefuses-") + c.operation);
    hook(session, "pre-commit", "echo 'policy: no commits today' >&2; exit 1");
    // The post-commit hook leaves a marker file. Its absence shows that the refused operation did
    // not go on to the steps after a commit.
    hook(session, "post-commit", "touch .git/post-commit-ran");
    EXPECT_NE(c.call(session), scc::SCC_OK) << c.operation;
    EXPECT_EQ(session.git("rev-list --count HEAD"), "1\n") << c.operation;
    EXPECT_TRUE(said(session, "policy: no commits today")) << c.operation;
    EXPECT_NE(access(session.path(".git/post-commit-ran").c_str(), F_OK), 0) << c.operation;
  }
}

// The hooks of an add or remove see the commit's own index, may change the
// message, and post-commit follows the commit.
TEST(RevgitHooks, AddAndRemoveRunTheHooksInGitsOrder) {
  Session session("hookorder");
  // staged is overwritten by each commit and shows only the latest one; order is appended to, so
  // it is compared before the remove adds its own lines.
  hook(session, "pre-commit",
       "git diff --cached --name-status > .git/staged; echo pre-commit >> .git/order");
  // Git passes the source of the message as the second argument; "message" means that the text was
  // given with the command.
  hook(session, "prepare-commit-msg", "echo \"prepare $2\" >> .git/order");
  hook(session, "commit-msg",
       "echo commit-msg >> .git/order; echo 'Signed-off-by: Hook' >> \"$1\"");
  hook(session, "post-commit", "git log -1 --format=%s >> .git/order");
  std::string name = session.path("new.txt");
  writeFile(name, "new\n");
  char* names[] = {&name[0]};
  Long flags[] = {0};
  ASSERT_EQ(revgit().entry<scc::SccAddProc>("SccAdd")(session.context, nullptr, 1, names, "added",
                                                      flags, nullptr),
            scc::SCC_OK);
  EXPECT_EQ(shell(session.top, "cat .git/staged"), "A\tnew.txt\n");
  // The last line shows that post-commit saw the changed message: %s joins all lines up to the
  // first blank one, so "added" and the added line become one subject.
  EXPECT_EQ(shell(session.top, "cat .git/order"),
            "pre-commit\nprepare message\ncommit-msg\nadded Signed-off-by: Hook\n");
  EXPECT_EQ(session.git("log -1 --format=%B"), "added\nSigned-off-by: Hook\n\n");
  std::string removed = session.path("b.txt");
  char* gone[] = {&removed[0]};
  ASSERT_EQ(revgit().entry<scc::SccCommentedFilesProc>("SccRemove")(session.context, nullptr, 1,
                                                                    gone, "removed", 0, nullptr),
            scc::SCC_OK);
  EXPECT_EQ(shell(session.top, "cat .git/staged"), "D\tb.txt\n");
  // The three are "start", the add and the remove.
  EXPECT_EQ(session.git("rev-list --count HEAD"), "3\n");
}

// A commit-msg hook that refuses stops add too.
TEST(RevgitHooks, ARefusingCommitMsgHookStopsAnAdd) {
  Session session("commitmsg");
  hook(session, "commit-msg", "grep -q JIRA- \"$1\" || { echo 'needs a ticket' >&2; exit 1; }");
  std::string name = session.path("new.txt");
  writeFile(name, "new\n");
  char* names[] = {&name[0]};
  Long flags[] = {0};
  EXPECT_NE(revgit().entry<scc::SccAddProc>("SccAdd")(session.context, nullptr, 1, names, "added",
                                                      flags, nullptr),
            scc::SCC_OK);
  EXPECT_TRUE(said(session, "needs a ticket"));
  EXPECT_EQ(session.git("rev-list --count HEAD"), "1\n");
  // Repeats the refused add with a comment the hook accepts. It can only succeed if the refusal
  // left the file ready to be added.
  EXPECT_EQ(revgit().entry<scc::SccAddProc>("SccAdd")(session.context, nullptr, 1, names,
                                                      "JIRA-7 added", flags, nullptr),
            scc::SCC_OK);
  EXPECT_EQ(session.git("log -1 --format=%s"), "JIRA-7 added\n");
}

// No commit without a comment: null (a comment the bridge could not
// convert) or blank.
TEST(RevgitComments, ACommitNeedsAComment) {
  // The cast gives all three elements the type const char*; a bare nullptr has a type of its own
  // and the list would not compile.
  for (const char* comment : {static_cast<const char*>(nullptr), "", "  \n"}) {
    Session session("nocomment");
    std::string a = session.path("a.txt"), b = session.path("b.txt"), n = session.path("n.txt");
    writeFile(n, "new\n");
    checkoutOne(session.context, a);
    writeFile(a, "changed\n");
    char* checkinNames[] = {&a[0]};
    char* addNames[] = {&n[0]};
    char* removeNames[] = {&b[0]};
    Long flags[] = {0};
    session.messages.clear();
    EXPECT_NE(revgit().entry<scc::SccCommentedFilesProc>("SccCheckin")(
                  session.context, nullptr, 1, checkinNames, comment, 0, nullptr),
              scc::SCC_OK);
    EXPECT_NE(revgit().entry<scc::SccAddProc>("SccAdd")(session.context, nullptr, 1, addNames,
                                                        comment, flags, nullptr),
              scc::SCC_OK);
    EXPECT_NE(revgit().entry<scc::SccCommentedFilesProc>("SccRemove")(
                  session.context, nullptr, 1, removeNames, comment, 0, nullptr),
              scc::SCC_OK);
    EXPECT_EQ(session.git("rev-list --count HEAD"), "1\n");
    int needs = 0;
    for (const auto& message : session.messages) {
      if (message.second == "revgit: a commit needs a comment") ++needs;
    }
    // One message from each of check-in, add and remove; the list was cleared after the checkout,
    // so nothing else is counted.
    EXPECT_EQ(needs, 3);
    EXPECT_EQ(session.status("n.txt"), scc::SCC_STATUS_NOTCONTROLLED);
  }
}

// A link is a file of its own to git: its status, checkout and history are
// the link's.
TEST(RevgitLinks, ALinkIsAFileOfItsOwn) {
  Session session("links");
  // The first commit touches only the three links and the second only a.txt. If history followed
  // alias.txt to its target, it would show the commits of a.txt and not the single one called
  // "links".
  shell(session.top,
        "ln -s a.txt alias.txt && ln -s sub dirlink && ln -s nowhere dangling && "
        "git add alias.txt dirlink dangling && git commit -qm links && "
        "echo more >> a.txt && git commit -qam a-only");
  // dangling points to nothing, so a check that follows links would take it for a missing file.
  for (const char* link : {"alias.txt", "dirlink", "dangling"}) {
    EXPECT_EQ(session.status(link), scc::SCC_STATUS_CONTROLLED) << link;
  }
  EXPECT_EQ(checkoutOne(session.context, session.path("alias.txt")), scc::SCC_OK);
  EXPECT_EQ(session.status("alias.txt"), kMine);
  EXPECT_EQ(session.status("a.txt"), scc::SCC_STATUS_CONTROLLED);
  session.messages.clear();
  std::string name = session.path("alias.txt");
  char* names[] = {&name[0]};
  ASSERT_EQ(revgit().entry<scc::SccFilesProc>("SccHistory")(session.context, nullptr, 1, names, 0,
                                                            nullptr),
            scc::SCC_OK);
  ASSERT_EQ(session.messages.size(), 2u);
  EXPECT_EQ(session.messages[0].second, "History of alias.txt:");
  EXPECT_NE(session.messages[1].second.find("links"), std::string::npos);
  // A link to a folder is a file too: checked out and diffed as one.
  EXPECT_EQ(checkoutOne(session.context, session.path("dirlink")), scc::SCC_OK);
  // Git stores a link's target as its content, so pointing it elsewhere is an ordinary change from
  // "sub" to "sub/deep", which the diff shows as an added line.
  shell(session.top, "rm dirlink && ln -s sub/deep dirlink");
  session.messages.clear();
  EXPECT_EQ(revgit().entry<scc::SccDiffProc>("SccDiff")(
                session.context, nullptr, session.path("dirlink").c_str(), 0, nullptr),
            scc::SCC_I_FILEDIFFERS);
  EXPECT_TRUE(said(session, "+sub/deep"));
}

// A context whose GitPath names `program` (a script), on `top`.
void* openWithGitPath(const std::string& top, const std::string& program) {
  std::string registry = top + "/../" + "registry-" + std::to_string(getpid());
  shell("/", "mkdir -p '" + registry + "'");
  writeFile(registry + "/revgit.reg",
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\revbridge\\revgit]\r\n\"GitPath\"=\"" +
                program + "\"\r\n");
  const char* before = std::getenv("REVBRIDGE_REGISTRY");
  std::string saved = before != nullptr ? before : "";
  setenv("REVBRIDGE_REGISTRY", registry.c_str(), 1);
  void* context = openContext(top, collect);
  setenv("REVBRIDGE_REGISTRY", saved.c_str(), 1);
  return context;
}

void script(const std::string& path, const std::string& body) {
  writeFile(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
}

// A context on the session's repository whose GitPath is a script of `body`.
void* openWithGitScript(const Session& session, const std::string& name, const std::string& body) {
  std::string wrapper = session.top + "/../" + name;
  script(wrapper, body);
  return openWithGitPath(session.top, wrapper);
}

// Reads the highest resident memory the process has had since it started, not the current use. The
// kernel states it in KiB after the 6 characters of the label; -1 means that there is no such
// line.
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// GitPath naming a program that floods its output: what revgit keeps is
// bounded, the program is ended past the limit, and the call fails saying so.
TEST(RevgitOutput, AFloodIsEndedAndNotKept) {
  Session session("flood");
  void* context = openWithGitScript(
      session, "flood-git",
      "for a in \"$@\"; do [ \"$a\" = diff ] && exec head -c 400000000 /dev/zero; done\n"
      "exec git \"$@\"");
  ASSERT_NE(context, nullptr);
  writeFile(session.path("a.txt"), "changed\n");
  session.messages.clear();
  Long code = revgit().entry<scc::SccDiffProc>("SccDiff")(
      context, nullptr, session.path("a.txt").c_str(), 0, nullptr);
  EXPECT_EQ(code, scc::SCC_E_NONSPECIFICERROR);
  EXPECT_TRUE(said(session, "revgit: git diff wrote more than 256 MiB and was ended"));
  std::size_t shownBytes = 0;
  for (const auto& message : session.messages) shownBytes += message.second.size();
  EXPECT_LE(shownBytes, (8u << 20) + 4096);
  EXPECT_LT(peakResidentKiB(), 200 * 1024);
  closeContext(context);
}

// A large diff from the real git: text-out shows the first 8 MiB, then one
// line says how much was left out.
TEST(RevgitOutput, ALargeDiffIsCutWithANote) {
  Session session("largediff");
  // The numbers take 14,888,896 bytes, and the diff adds a sign to each of the 2,000,000 lines, so
  // the output is well above 8 MiB but far below the limit at which git is ended.
  shell(session.top, "seq 1 2000000 > a.txt");
  std::size_t shownBytes = 0;
  session.messages.clear();
  EXPECT_EQ(revgit().entry<scc::SccDiffProc>("SccDiff")(session.context, nullptr,
                                                        session.path("a.txt").c_str(), 0, nullptr),
            scc::SCC_I_FILEDIFFERS);
  // One byte is added per message for the line end, which the text handed to the callback does not
  // contain.
  for (const auto& message : session.messages) shownBytes += message.second.size() + 1;
  ASSERT_FALSE(session.messages.empty());
  EXPECT_LE(shownBytes, (8u << 20) + 200);
  // Together with the upper bound this allows 8,388,508 to 8,388,808 bytes, room for a cut at a
  // line end and for the closing note.
  EXPECT_GE(shownBytes, (8u << 20) - 100);
  const std::string& last = session.messages.back().second;
  // A position of 0 means that the last message begins with revgit's prefix, so it is the note and
  // not a line of the diff.
  EXPECT_EQ(last.find("revgit: "), 0u) << last;
  EXPECT_NE(
      last.find(" more bytes of the diff were left out (text-out shows 8 MiB of it per call)"),
      std::string::npos)
      << last;
}

}  // namespace

// A rename of this process that moves a file to a name holding `delayedTo`
// waits `delayMs` first (and, with `delayAfter`, after the move too): a process
// descheduled around its move of a file, at a moment the test chooses.
// revgit's calls of rename() reach this definition (the test program
// exports it).
std::atomic<int> delayMs{0};
std::atomic<bool> delayAfter{false};
const char* delayedTo = "revgit-stale-lock";

extern "C" __attribute__((visibility("default"))) int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  bool delayed = delayMs > 0 && std::strstr(to, delayedTo) != nullptr;
  if (delayed) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
  int result = real(from, to);
  if (delayed && delayAfter) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
  return result;
}

namespace {

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Waits (bounded) until `path` exists.
bool appears(const std::string& path, int seconds = 30) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (exists(path)) return true;
    usleep(10000);
  }
  return false;
}

std::string hostName() {
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  return host;
}

pid_t endedProcess() {
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  return ended;
}

Long commented(const char* entry, void* context, const std::string& file,
               const char* comment = nullptr, Long flags = 0) {
  std::string name = file;
  char* names[] = {&name[0]};
  return revgit().entry<scc::SccCommentedFilesProc>(entry)(context, nullptr, 1, names, comment,
                                                           flags, nullptr);
}

Long undo(void* context, const std::string& file) {
  std::string name = file;
  char* names[] = {&name[0]};
  return revgit().entry<scc::SccFilesProc>("SccUncheckout")(context, nullptr, 1, names, 0, nullptr);
}

// What a lock file may hold that is no lock: a process that runs but holds
// nothing (this one, or another), nothing at all (a crash between making
// the file and writing it), words no revgit writes.  Each is taken over at
// once; the list keeps the checkout.
TEST(RevgitLocks, ALockFileThatNoOneHoldsIsNoLock) {
  Session session("nolock");
  std::string lock = session.top + "/.git/revgit-checkouts.lock";
  pid_t sleeper = fork();
  if (sleeper == 0) {
    sleep(60);
    _exit(0);
  }
  struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"this process", std::to_string(getpid()) + " " + hostName() + " 1\n"},
      {"a process that runs", std::to_string(sleeper) + " " + hostName() + " 1\n"},
      {"an empty file", ""},
      {"no holder", "?\n"},
  };
  const char* files[] = {"a.txt", "b.txt", "sub/c.txt", "sub/deep/d.txt"};
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    writeFile(lock, cases[i].content);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(checkoutOne(session.context, session.path(files[i])), scc::SCC_OK) << cases[i].what;
    EXPECT_EQ(session.status(files[i]), kMine) << cases[i].what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4))
        << cases[i].what << ": taken over, not waited for";
  }
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);
}

// The lock of a holder that is killed ends with it: a process killed while
// it holds the list's lock (stopped inside its save of the list) holds up
// no one after.  While it lives, another waits, then fails naming it.
TEST(RevgitLocks, TheLockEndsWithItsHolder) {
  Session session("killedholder");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    void* context = openContext(session.top);
    if (context == nullptr) _exit(99);
    // Stopped while the list is saved: the move of its new content over
    // the list waits for ever (the lock is held meanwhile).
    delayedTo = "revgit-checkouts";
    delayMs = 600000;
    if (write(ready[1], "x", 1) != 1) _exit(98);
    checkoutOne(context, session.path("a.txt"));
    _exit(97);
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  // Bounded: the holder reaches its save within the wait of the check below.
  session.messages.clear();
  Long busy = scc::SCC_OK;
  for (int i = 0; i < 20 && busy == scc::SCC_OK; ++i) {
    // The checkout or its undo meets the held lock.
    busy = checkoutOne(session.context, session.path("b.txt"));
    if (busy == scc::SCC_OK) busy = undo(session.context, session.path("b.txt"));
    if (busy == scc::SCC_OK) usleep(100000);
  }
  EXPECT_EQ(busy, scc::SCC_E_FILEISLOCKED);
  EXPECT_TRUE(said(session, "locked by process " + std::to_string(holder)));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  undo(session.context, session.path("b.txt"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(checkoutOne(session.context, session.path("b.txt")), scc::SCC_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(session.status("b.txt"), kMine);
}

// Processes that find a stale lock at once, one of them descheduled around
// its move of it, while the others hold the lock
// in turn: every checkout that succeeded is in the list, none failed, and
// the lock holds up no one afterwards.
TEST(RevgitLocks, AStaleLockTakenOverByManyAtOnce) {
  Session session("stalerace");
  shell(session.top,
        "for i in $(seq 0 39); do echo $i > f$i; done && git add -A && git commit -qm files");
  std::string lock = session.top + "/.git/revgit-checkouts.lock";
  for (int round = 0; round < 3; ++round) {
    writeFile(lock, std::to_string(endedProcess()) + " " + hostName() + " 1\n");
    std::vector<int> codes = inProcesses(4, [&](int which, const std::function<void()>& wait) {
      void* context = openContext(session.top);
      if (context == nullptr) return 99;
      // One descheduled before and after its move of what it took for a
      // stale lock (meanwhile another has taken it over);
      // the others slow in their saves of the list, so that the lock is
      // mostly held.
      delayedTo = which == 0 ? "revgit-stale-lock" : "/revgit-checkouts";
      delayAfter = which == 0;
      delayMs = which == 0 ? 300 : 30;
      wait();
      int missing = 0;
      for (int i = which; i < 40; i += 4) {
        std::string file = "f" + std::to_string(i);
        Long code = checkoutOne(context, session.path(file));
        // What succeeded is kept; a call that failed says so.
        if (code == scc::SCC_OK && session.status(file) != kMine) ++missing;
        if (code != scc::SCC_OK) missing += 100;
      }
      closeContext(context);
      return missing;
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 0})) << "round " << round;
    int kept = 0;
    for (int i = 0; i < 40; ++i) {
      if (session.status("f" + std::to_string(i)) == kMine) ++kept;
    }
    EXPECT_EQ(kept, 40) << "round " << round;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(checkoutOne(session.context, session.path("a.txt")), scc::SCC_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    for (int i = 0; i < 40; ++i) undo(session.context, session.path("f" + std::to_string(i)));
    undo(session.context, session.path("a.txt"));
  }
}

// Contexts share nothing: a checkout in one repository whose git is busy
// (its post-checkout hook waits) holds up no checkout in another.
TEST(RevgitLocks, ACheckoutInOneRepositoryDoesNotWaitForAnother) {
  Session busy("busyrepo");
  Session other("otherrepo");
  std::string started = busy.top + "/../busy-started", release = busy.top + "/../busy-release";
  unlink(started.c_str());
  unlink(release.c_str());
  hook(busy, "post-checkout",
       "touch '" + started + "'; i=0; while [ ! -e '" + release +
           "' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done");
  unlink(busy.path("a.txt").c_str());  // a missing file is restored by git checkout
  std::thread first([&] { checkoutOne(busy.context, busy.path("a.txt")); });
  ASSERT_TRUE(appears(started));
  std::atomic<bool> done{false};
  Long code = -99;
  std::thread second([&] {
    code = checkoutOne(other.context, other.path("a.txt"));
    done = true;
  });
  for (int i = 0; i < 1000 && !done; ++i) usleep(10000);
  EXPECT_TRUE(done) << "the other repository's checkout waited for the busy one";
  writeFile(release, "");
  second.join();
  first.join();
  EXPECT_EQ(code, scc::SCC_OK);
  EXPECT_EQ(other.status("a.txt"), kMine);
  EXPECT_EQ(busy.status("a.txt"), kMine);
}

// An IDE killed while SccAdd or SccRemove runs the post-commit hook (HEAD
// has moved): the real index agrees with the commit, so the user's next
// commit neither deletes the added file nor adds the removed one back; the
// scratch files of the killed process are gone once revgit opens again.
TEST(RevgitCrashes, KilledDuringThePostCommitHookOfAnAddOrRemove) {
  struct Case {
    const char* operation;
    const char* file;
  } cases[] = {{"SccAdd", "new.txt"}, {"SccRemove", "a.txt"}};
  for (const Case& each : cases) {
    Session session(std::string("killed") + each.operation);
    writeFile(session.path("new.txt"), "new\n");
    std::string marker = session.top + "/../hook-pid";
    unlink(marker.c_str());
    hook(session, "post-commit",
         "echo $$ > '" + marker + ".new'; mv '" + marker + ".new' '" + marker + "'; exec sleep 60");
    pid_t ide = fork();
    if (ide == 0) {
      void* context = openContext(session.top);
      if (context == nullptr) _exit(99);
      std::string name = session.path(each.file);
      char* names[] = {&name[0]};
      if (std::string(each.operation) == "SccAdd") {
        Long flags[] = {0};
        revgit().entry<scc::SccAddProc>("SccAdd")(context, nullptr, 1, names, "added", flags,
                                                  nullptr);
      } else {
        revgit().entry<scc::SccCommentedFilesProc>("SccRemove")(context, nullptr, 1, names,
                                                                "removed", 0, nullptr);
      }
      _exit(0);
    }
    ASSERT_TRUE(appears(marker)) << each.operation;
    kill(ide, SIGKILL);
    waitpid(ide, nullptr, 0);
    std::ifstream hookPid(marker);
    int hookProcess = 0;
    hookPid >> hookProcess;
    if (hookProcess > 0) kill(hookProcess, SIGKILL);
    EXPECT_NE(session.git("log -1 --format=%s"), "start\n") << each.operation << ": HEAD moved";
    EXPECT_EQ(session.git("diff --cached --name-status"), "")
        << each.operation << ": the index agrees with HEAD";
    EXPECT_NE(session.git("ls-files .git"), "x");
    std::string left = shell(session.top + "/.git", "ls | grep '^revgit-' || true");
    EXPECT_NE(left, "") << each.operation << ": the killed process left its scratch files";
    void* again = openContext(session.top);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(shell(session.top + "/.git", "ls | grep '^revgit-' || true"), "")
        << each.operation << ": left at open: " << left;
    closeContext(again);
  }
}

// A git ended for writing too much (a pre-commit hook that floods) is ended
// as git expects: it removes its own index.lock, and the next git works.
TEST(RevgitCrashes, AnEndedGitLeavesNoIndexLock) {
  Session session("indexlock");
  ASSERT_EQ(checkoutOne(session.context, session.path("a.txt")), scc::SCC_OK);
  writeFile(session.path("a.txt"), "changed\n");
  hook(session, "pre-commit", "head -c 300000000 /dev/zero");
  session.messages.clear();
  EXPECT_EQ(commented("SccCheckin", session.context, session.path("a.txt"), "flood"),
            scc::SCC_E_NONSPECIFICERROR);
  EXPECT_TRUE(said(session, "wrote more than 256 MiB and was ended"));
  EXPECT_FALSE(exists(session.top + "/.git/index.lock"));
  unlink((session.top + "/.git/hooks/pre-commit").c_str());
  EXPECT_EQ(commented("SccCheckin", session.context, session.path("a.txt"), "after"), scc::SCC_OK);
  EXPECT_EQ(session.git("log -1 --format=%s"), "after\n");
}

// Two users of one repository: a check-in or an undo by one leaves the
// other's checkout alone and says who has the file.
TEST(RevgitUsers, ACheckinOrUndoLeavesAnothersCheckout) {
  Session session("twousers");
  void* alice = openContext(session.top, collect, "alice");
  void* bob = openContext(session.top, collect, "bob");
  ASSERT_NE(alice, nullptr);
  ASSERT_NE(bob, nullptr);
  ASSERT_EQ(checkoutOne(alice, session.path("a.txt")), scc::SCC_OK);
  ASSERT_EQ(checkoutOne(bob, session.path("b.txt")), scc::SCC_OK);
  writeFile(session.path("a.txt"), "alice's edit\n");
  writeFile(session.path("b.txt"), "bob's edit\n");
  struct Case {
    const char* what;
    void* caller;
    const char* file;
    const char* holder;
    const char* entry;  // null: SccUncheckout
  } cases[] = {
      {"a check-in by bob", bob, "a.txt", "alice", "SccCheckin"},
      {"an undo by alice", alice, "b.txt", "bob", nullptr},
      {"a remove by bob", bob, "a.txt", "alice", "SccRemove"},
  };
  for (const Case& each : cases) {
    session.messages.clear();
    Long code = each.entry == nullptr
                    ? undo(each.caller, session.path(each.file))
                    : commented(each.entry, each.caller, session.path(each.file), "mine");
    EXPECT_EQ(code, scc::SCC_E_FILEOUTEXCLUSIVE) << each.what;
    EXPECT_TRUE(said(session, std::string("checked out by ") + each.holder)) << each.what;
  }
  EXPECT_EQ(session.git("log -1 --format=%s"), "start\n");
  EXPECT_EQ(shell(session.top, "cat b.txt"), "bob's edit\n");
  // Each still has the file; each may check in their own.
  Long others = scc::SCC_STATUS_OUTOTHER;
  EXPECT_EQ(session.status("a.txt") & others, others) << "tess sees alice's checkout";
  EXPECT_EQ(commented("SccCheckin", alice, session.path("a.txt"), "alice"), scc::SCC_OK);
  EXPECT_EQ(undo(bob, session.path("b.txt")), scc::SCC_OK);
  EXPECT_EQ(shell(session.top, "cat b.txt"), "b.txt\n");
  closeContext(alice);
  closeContext(bob);
}

// What ended processes left in the git folder (a new list never moved into
// place, scratch indexes and messages) is removed when revgit opens; what a
// running process of this machine or a process of another machine has
// there stays.
TEST(RevgitLeftovers, WhatEndedProcessesLeftIsRemovedAtOpen) {
  Session session("leftovers");
  std::string git = session.top + "/.git/";
  std::string ended = std::to_string(endedProcess());
  std::string running = std::to_string(getpid());
  std::vector<std::string> left = {"revgit-new." + ended + ".1",
                                   "revgit-index." + ended + ".2",
                                   "revgit-index." + ended + ".2.lock",
                                   "revgit-message." + ended + ".3",
                                   "revgit-stale-lock." + ended + ".4",
                                   "revgit-new@" + hostName() + "." + ended + ".6",
                                   "revgit-index@" + hostName() + "." + ended + ".7.lock"};
  // A running process's, another machine's (its process is not ours to
  // ask about), and the list itself.
  std::vector<std::string> kept = {"revgit-new." + running + ".5",
                                   "revgit-index@" + hostName() + "." + running + ".8",
                                   "revgit-index@elsewhere.example." + ended + ".9",
                                   "revgit-checkouts", "revgit-checkouts.lock"};
  for (const std::string& name : left) writeFile(git + name, "x");
  for (const std::string& name : kept) writeFile(git + name, "x");
  void* again = openContext(session.top);
  ASSERT_NE(again, nullptr);
  for (const std::string& name : left) EXPECT_FALSE(exists(git + name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(exists(git + name)) << name;
  closeContext(again);
}

// Another git holding one of git's own lock files: revgit waits a little
// for it; past the wait the call fails with SCC_E_ACCESSFAILURE and one
// sentence that says the repository is busy.
TEST(RevgitLeftovers, GitsOwnLocksAreWaitedForBriefly) {
  for (const char* lockName : {"index.lock", "HEAD.lock"}) {
    Session session(std::string("gitlock-") + lockName);
    std::string log = session.top + "/../git-calls";
    unlink(log.c_str());
    std::string wrapper = session.top + "/../logging-git";
    script(wrapper, "git \"$@\"; code=$?; echo \"$*\" >> '" + log + "'; exit $code");
    void* context = openWithGitPath(session.top, wrapper);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(checkoutOne(context, session.path("a.txt")), scc::SCC_OK);
    writeFile(session.path("a.txt"), "changed\n");
    std::string lock = session.top + "/.git/" + lockName;
    writeFile(lock, "");
    // The lock goes once git has met it: a check-in that tries once fails.
    std::thread other([&] {
      for (int i = 0; i < 2000; ++i) {
        if (shell("/", "grep -c ' commit ' '" + log + "' 2>/dev/null || true") != "0\n" &&
            shell("/", "grep -c ' commit ' '" + log + "' 2>/dev/null || true") != "") {
          break;
        }
        usleep(10000);
      }
      unlink(lock.c_str());
    });
    Long code = commented("SccCheckin", context, session.path("a.txt"), "waited");
    other.join();
    EXPECT_EQ(code, scc::SCC_OK) << lockName;
    EXPECT_EQ(session.git("log -1 --format=%s"), "waited\n") << lockName;
    closeContext(context);

    // A lock that stays: a short wait, then one code and one sentence.
    ASSERT_EQ(checkoutOne(session.context, session.path("b.txt")), scc::SCC_OK);
    writeFile(session.path("b.txt"), "changed\n");
    writeFile(lock, "");
    session.messages.clear();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(commented("SccCheckin", session.context, session.path("b.txt"), "busy"),
              scc::SCC_E_ACCESSFAILURE)
        << lockName;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_EQ(session.messages.size(), 1u) << lockName << ": " << session.messages[0].second;
    EXPECT_NE(session.messages[0].second.find("is busy with another git"), std::string::npos)
        << session.messages[0].second;
    unlink(lock.c_str());
  }
}

// A subject far longer than any path is still one of git's records: the
// history shows it.
TEST(RevgitOutput, AVeryLongSubjectIsShown) {
  Session session("longsubject");
  shell(session.top,
        "echo more >> a.txt && git commit -qam \"$(head -c 100000 /dev/zero | tr '\\0' s)\"");
  session.messages.clear();
  std::string name = session.path("a.txt");
  char* names[] = {&name[0]};
  EXPECT_EQ(revgit().entry<scc::SccFilesProc>("SccHistory")(session.context, nullptr, 1, names, 0,
                                                            nullptr),
            scc::SCC_OK);
  EXPECT_TRUE(said(session, std::string(1000, 's')));
  EXPECT_FALSE(said(session, "longer than any git writes"));
}

// A GitPath program that floods its machine output with one endless record:
// it is ended at once, and a status of one file stays within a few MB.
TEST(RevgitOutput, AnEndlessRecordEndsTheProgram) {
  Session session("endless");
  void* context = openWithGitScript(
      session, "endless-git",
      "for a in \"$@\"; do case \"$a\" in status|ls-files) "
      "exec head -c 400000000 /dev/zero | tr '\\0' a;; esac; done\nexec git \"$@\"");
  ASSERT_NE(context, nullptr);
  session.messages.clear();
  // The peak counts from here (earlier tests of this process may have had more).
  std::ofstream("/proc/self/clear_refs") << "5";
  std::string name = session.path("a.txt");
  char* names[] = {&name[0]};
  Long status = 0;
  EXPECT_NE(revgit().entry<scc::SccQueryInfoProc>("SccQueryInfo")(context, 1, names, &status),
            scc::SCC_OK);
  EXPECT_TRUE(said(session, "longer than any git writes"));
  EXPECT_LT(peakResidentKiB(), 64 * 1024);
  closeContext(context);
}

}  // namespace
