// revgit's entry points called directly on real repositories.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/module.h"
#include "revbridge/scc_api.h"

namespace {

using scc::Long;

struct Library {
  platform::Module* module = platform::loadModule(REVGIT_LIBRARY);
  template <typename T>
  T entry(const char* name) const {
    return reinterpret_cast<T>(platform::findSymbol(module, name));
  }
};

const Library& revgit() {
  static Library library;
  return library;
}

// Output of a shell command run in `folder` (test set-up only).
std::string shell(const std::string& folder, const std::string& command) {
  std::string line = "cd '" + folder + "' && " + command + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  std::string out;
  char buffer[4096];
  std::size_t got;
  while (pipe != nullptr && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, got);
  if (pipe != nullptr) pclose(pipe);
  return out;
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string scratch(const std::string& name) {
  std::string root = std::string(std::getenv("HOME")) + "/repos";
  std::string folder = root + "/" + name;
  shell("/", "rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
  return folder;
}

// Per thread: each session collects the messages of its own calls.
thread_local std::vector<std::pair<Long, std::string>>* currentMessages = nullptr;
Long PLATFORM_CDECL collect(const char* text, Long type) {
  if (currentMessages != nullptr) currentMessages->push_back({type, text});
  return 0;
}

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
    char sccName[32], label[32];
    Long caps = 0, a = 0, b = 0;
    EXPECT_EQ(revgit().entry<scc::SccInitializeProc>("SccInitialize")(
                  &context, nullptr, "t", sccName, &caps, label, &a, &b),
              0);
    char user[32] = "tess", project[261] = "", local[261], aux[261] = "";
    std::snprintf(local, sizeof local, "%s", top.c_str());
    currentMessages = &messages;
    EXPECT_EQ(revgit().entry<scc::SccOpenProjectProc>("SccOpenProject")(
                  context, nullptr, user, project, local, aux, "", textOut, 0),
              0);
  }
  ~Session() {
    revgit().entry<scc::SccCloseProjectProc>("SccCloseProject")(context);
    revgit().entry<scc::SccUninitializeProc>("SccUninitialize")(context);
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
  writeFile(name, "changed again\n");
  EXPECT_EQ(checkin(session.context, nullptr, 1, names, "released", 0, nullptr), 0);
  EXPECT_EQ(session.status("a.txt"), scc::SCC_STATUS_CONTROLLED);
}

TEST(Revgit, AddHonoursTheFlagsOfEachFile) {
  Session session("addflags");
  session.git("config core.autocrlf true");
  std::vector<std::string> files = {session.path("bin.dat"), session.path("both.txt"),
                                    session.path("kept.txt"), session.path("text.txt")};
  for (const std::string& file : files) writeFile(file, "line one\r\nline two\r\n");
  std::vector<char*> names;
  for (std::string& file : files) names.push_back(&file[0]);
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
  std::string name = session.path("a.txt");
  for (Long flag : {scc::SCC_DIFF_QD_CONTENTS, scc::SCC_DIFF_QD_CHECKSUM, scc::SCC_DIFF_QD_TIME}) {
    EXPECT_EQ(diff(session.context, nullptr, name.c_str(), flag, nullptr), scc::SCC_OK);
  }
  writeFile(name, "a.txt  \n");
  for (Long flag : {scc::SCC_DIFF_QD_CONTENTS, scc::SCC_DIFF_QD_CHECKSUM, scc::SCC_DIFF_QD_TIME}) {
    EXPECT_EQ(diff(session.context, nullptr, name.c_str(), flag, nullptr), scc::SCC_I_FILEDIFFERS);
  }
  EXPECT_TRUE(session.messages.empty());
  EXPECT_EQ(diff(session.context, nullptr, name.c_str(),
                 scc::SCC_DIFF_QD_CONTENTS | scc::SCC_DIFF_IGNORESPACE, nullptr),
            scc::SCC_OK);
}

TEST(Revgit, GetOfFolders) {
  Session session("getall");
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
  std::string outside = "/nowhere/x.txt";
  char* names[] = {&outside[0]};
  EXPECT_EQ(revgit().entry<scc::SccCommentedFilesProc>("SccCheckin")(session.context, nullptr, 1,
                                                                     names, "x", 0, nullptr),
            scc::SCC_E_FILENOTCONTROLLED);
  scc::Options options = nullptr;
  auto commandOptions = revgit().entry<scc::SccGetCommandOptionsProc>("SccGetCommandOptions");
  EXPECT_EQ(commandOptions(session.context, nullptr, scc::SCC_COMMAND_GET, nullptr), scc::SCC_OK);
  EXPECT_EQ(commandOptions(session.context, nullptr, scc::SCC_COMMAND_GET, &options),
            scc::SCC_E_OPNOTSUPPORTED);
  EXPECT_EQ(options, nullptr);
}

TEST(Revgit, TwoContextsOnTwoThreads) {
  auto work = [](const std::string& name, int* failures) {
    Session session(name, nullptr);
    std::string file = session.path("a.txt");
    char* names[] = {&file[0]};
    auto checkin = revgit().entry<scc::SccCommentedFilesProc>("SccCheckin");
    for (int i = 0; i < 10; ++i) {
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
  std::vector<std::string> added;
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
  EXPECT_EQ(session.git("show HEAD:a.txt"), lastCheckin);
  for (const std::string& file : added) {
    EXPECT_EQ(session.git("show HEAD:" + file), "new\n") << file;
  }
  revgit().entry<scc::SccCloseProjectProc>("SccCloseProject")(other);
  revgit().entry<scc::SccUninitializeProc>("SccUninitialize")(other);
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
  sigaction(SIGCHLD, &ignore, &previous);
  // Checked out but unchanged: git has nothing to commit.
  Long code = revgit().entry<scc::SccCommentedFilesProc>("SccCheckin")(session.context, nullptr, 1,
                                                                       names, "x", 0, nullptr);
  sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_NE(code, scc::SCC_OK);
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
  std::string name = session.path("caf\xe9.txt");
  writeFile(name, "x\n");
  char* names[] = {&name[0]};
  Long flags[] = {0};
  ASSERT_EQ(revgit().entry<scc::SccAddProc>("SccAdd")(session.context, nullptr, 1, names,
                                                      "d\xe9j\xe0 vu", flags, nullptr),
            0);
  EXPECT_EQ(session.git("log -1 --format=%s"), "d\xc3\xa9j\xc3\xa0 vu\n");
  EXPECT_EQ(session.git("-c core.quotepath=off ls-files -z caf*"),
            std::string("caf\xe9.txt") + '\0');
  EXPECT_EQ(session.status("caf\xe9.txt"), scc::SCC_STATUS_CONTROLLED);
  session.messages.clear();
  EXPECT_EQ(revgit().entry<scc::SccFilesProc>("SccHistory")(session.context, nullptr, 1, names, 0,
                                                            nullptr),
            0);
  ASSERT_EQ(session.messages.size(), 2u);
  EXPECT_EQ(session.messages[0].second, "History of caf\xe9.txt:");
  EXPECT_NE(session.messages[1].second.find("d\xe9j\xe0 vu"), std::string::npos);
}

}  // namespace
