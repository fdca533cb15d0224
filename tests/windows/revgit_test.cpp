// SPDX-License-Identifier: Apache-2.0
// revgit.dll under Wine, called directly: it loads, answers without a
// repository, and drives git.exe (the test double beside this program) with
// quoted command lines, an empty standard input and both pipes drained.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "revbridge/scc_api.h"
#include "tests/windows/check.h"
#include "tests/windows/provider_dll.h"
#include "tests/windows/support.h"

namespace {

using scc::Long;

using support::acp;
using support::messages;
using support::setVariable;
using support::textOut;

support::ProviderDll& revgit() {
  static support::ProviderDll loaded = support::loadProviderDll("revgit.dll");
  return loaded;
}

void touch(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

std::string logFolder() { return support::workDir() + "\\calls"; }

// The recorded runs of git.exe, oldest first: each a list of records.
std::vector<std::vector<std::string>> calls() { return support::recordedCalls(logFolder()); }

using support::after;
using support::argvOf;

// The recorded runs whose arguments hold `word`.
std::vector<std::vector<std::string>> callsOf(const std::string& word) {
  return support::callsWith(logFolder(), word);
}

struct Session : support::ProjectSession {
  Session() : ProjectSession(revgit(), logFolder(), "repo", "GITDOUBLE") {}
};

}  // namespace

TEST_CASE(revgit_outside_any_repository) {
  REQUIRE(revgit().module != nullptr);
  CreateDirectoryA(logFolder().c_str(), nullptr);
  setVariable("GITDOUBLE_LOG", logFolder());
  auto version = revgit().entry<scc::SccGetVersionProc>("SccGetVersion");
  REQUIRE(version != nullptr);
  CHECK_EQ(version(), 0x00010003);
  CHECK(support::missingEntryPoints(revgit()).empty());
  void* context = nullptr;
  char name[32] = "", label[32] = "";
  Long caps = 0, checkoutComment = -1, comment = -1;
  auto initialize = revgit().entry<scc::SccInitializeProc>("SccInitialize");
  CHECK_EQ(initialize(&context, nullptr, "tests", name, &caps, label, &checkoutComment, &comment),
           0);
  REQUIRE(context != nullptr);
  CHECK_EQ(std::string(name), "Git");
  CHECK((caps & scc::SCC_CAP_QUERYINFO) != 0);
  CHECK((caps & scc::SCC_CAP_TEXTOUT) != 0);
  CHECK_EQ(comment, 4096);
  // No project: every status unknown.
  std::string outside = support::workDir() + "\\nowhere\\a.txt";
  char* names[] = {&outside[0]};
  Long statuses[1] = {77};
  auto queryInfo = revgit().entry<scc::SccQueryInfoProc>("SccQueryInfo");
  CHECK_EQ(queryInfo(context, 1, names, statuses), scc::SCC_E_PROJNOTOPEN);
  CHECK_EQ(statuses[0], scc::SCC_STATUS_INVALID);
  CHECK_EQ(revgit().entry<scc::SccUninitializeProc>("SccUninitialize")(context), 0);
  CHECK(calls().empty());
}

TEST_CASE(revgit_open_and_status_through_the_double) {
  Session session;
  REQUIRE(session.open == scc::SCC_OK);
  // --version, rev-parse and config side by side, in whatever order they
  // began: rev-parse and config in the project folder; every call with
  // stdin empty and the environment set for no prompt and no pager.
  auto all = calls();
  REQUIRE(all.size() >= 3);
  CHECK_EQ(callsOf("--version").size(), 1u);
  auto revParse = callsOf("--absolute-git-dir");
  REQUIRE(revParse.size() == 1u);
  CHECK_EQ(revParse[0][0], "cwd=" + session.top);
  auto config = callsOf("--get-regexp");
  REQUIRE(config.size() == 1u);
  CHECK_EQ(config[0][0], "cwd=" + session.top);
  for (const auto& call : all) {
    CHECK_EQ(call[1], std::string("stdin=empty"));
    CHECK_EQ(call[2], std::string("env GIT_TERMINAL_PROMPT=0"));
    CHECK_EQ(call[3], std::string("env LC_ALL=C"));
    CHECK_EQ(call[4], std::string("env GIT_PAGER=cat"));
  }
  // A file outside the work tree is not controlled and costs no git call;
  // one inside that git does not mention is controlled.
  std::string inside = session.top + "\\kept file.txt";
  support::writeFile(inside, "x");
  std::string outside = support::workDir() + "\\elsewhere.txt";
  char* names[] = {&outside[0], &inside[0]};
  Long statuses[2] = {77, 77};
  std::size_t before = calls().size();
  CHECK_EQ(
      revgit().entry<scc::SccQueryInfoProc>("SccQueryInfo")(session.context, 1, names, statuses),
      0);
  CHECK_EQ(statuses[0], scc::SCC_STATUS_NOTCONTROLLED);
  CHECK_EQ(calls().size(), before);
  CHECK_EQ(
      revgit().entry<scc::SccQueryInfoProc>("SccQueryInfo")(session.context, 2, names, statuses),
      0);
  CHECK_EQ(statuses[0], scc::SCC_STATUS_NOTCONTROLLED);
  CHECK_EQ(statuses[1], scc::SCC_STATUS_CONTROLLED);
  // git names a changed file as the index spells it; on Windows that is
  // the same file whatever the letter case of the caller's name.
  std::string statusFile = support::workDir() + "\\status-case.bin";
  support::writeFile(statusFile,
                     std::string("1 .M N... 100644 100644 100644 0123 0123 Kept File.txt") + '\0');
  setVariable("GITDOUBLE_STATUS", statusFile);
  CHECK_EQ(revgit().entry<scc::SccQueryInfoProc>("SccQueryInfo")(session.context, 1, names + 1,
                                                                 statuses),
           0);
  CHECK_EQ(statuses[0], scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_MODIFIED |
                            scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER);
  setVariable("GITDOUBLE_STATUS", "");
  auto status = callsOf("status");
  REQUIRE(status.size() == 2);
  CHECK_EQ(status[0][0], "cwd=" + session.top);
  std::string slashed = session.top;
  for (char& c : slashed) c = c == '\\' ? '/' : c;
  CHECK_EQ(status[0][5], "env GIT_DIR=" + slashed + "/.git");
  CHECK(after(argvOf(status[0]), "--") == std::vector<std::string>{"kept file.txt"});
}

TEST_CASE(revgit_command_lines_keep_every_argument) {
  Session session;
  REQUIRE(session.open == scc::SCC_OK);
  // Names with blanks and punctuation, and a comment with quotes,
  // backslashes before quotes and at the end, and characters outside ASCII
  // (the ANSI code page on the way in, UTF-16 on the command line, UTF-8 as
  // git takes them).  The names keep to ASCII: the Wine prefix may run in a
  // locale whose file names are ASCII only.
  std::string folder = session.top + "\\dir with space";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::wstring wideTop(session.top.begin(), session.top.end());
  std::vector<std::wstring> wideFiles = {wideTop + L"\\dir with space\\plain.txt",
                                         wideTop + L"\\dir with space\\semi;colon,comma=equals.txt",
                                         wideTop + L"\\it's & more.txt"};
  std::vector<std::string> files;
  for (const std::wstring& file : wideFiles) {
    touch(file);
    CHECK(GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES);
    files.push_back(acp(file));
  }
  std::string status;
  // git says all three are changed.
  std::vector<std::string> relative = {
      "dir with space/plain.txt", "dir with space/semi;colon,comma=equals.txt", "it's & more.txt"};
  for (const std::string& name : relative) {
    status += "1 .M N... 100644 100644 100644 0123 0123 " + name + '\0';
  }
  std::string statusFile = support::workDir() + "\\status.bin";
  support::writeFile(statusFile, status);
  setVariable("GITDOUBLE_STATUS", statusFile);
  std::vector<char*> names;
  for (std::string& file : files) names.push_back(&file[0]);
  std::string comment = acp(L"say \"hi\" \\\"quoted\\\" end\\ and\\\\ caf\u00e9 \\");
  auto checkin = revgit().entry<scc::SccCommentedFilesProc>("SccCheckin");
  messages().clear();
  CHECK_EQ(checkin(session.context, nullptr, 3, names.data(), comment.c_str(), 0, nullptr), 0);
  auto commits = callsOf("commit");
  REQUIRE(commits.size() == 1);
  std::vector<std::string> argv = argvOf(commits[0]);
  std::vector<std::string> message = after(argv, "-m");
  REQUIRE(!message.empty());
  CHECK_EQ(message[0], std::string("say \"hi\" \\\"quoted\\\" end\\ and\\\\ caf\xc3\xa9 \\"));
  CHECK(after(argv, "--") == relative);
  CHECK(!messages().empty() && messages()[0].second == "[main 1234567] committed");

  // git's refusal comes back as a code and its own words.
  setVariable("GITDOUBLE_COMMIT_FAILS", "1");
  messages().clear();
  CHECK_EQ(checkin(session.context, nullptr, 1, names.data(), "again", 0, nullptr),
           scc::SCC_E_OPNOTPERFORMED);
  bool said = false;
  for (const auto& m : messages())
    said = said || m.second == "nothing to commit, working tree clean";
  CHECK(said);
  setVariable("GITDOUBLE_COMMIT_FAILS", "");
  setVariable("GITDOUBLE_STATUS", "");
}

TEST_CASE(revgit_both_pipes_drained) {
  Session session;
  REQUIRE(session.open == scc::SCC_OK);
  std::string file = session.top + "\\big.txt";
  support::writeFile(file, "x");
  setVariable("GITDOUBLE_DIFF_LINES", "40000");
  messages().clear();
  auto diff = revgit().entry<scc::SccDiffProc>("SccDiff");
  CHECK_EQ(diff(session.context, nullptr, file.c_str(), 0, nullptr), scc::SCC_I_FILEDIFFERS);
  REQUIRE(messages().size() == 40000);
  CHECK_EQ(messages().front().second, std::string("+line 0 of the diff"));
  CHECK_EQ(messages().back().second, std::string("+line 39999 of the diff"));
  // The quick form says the same without a word.
  messages().clear();
  CHECK_EQ(diff(session.context, nullptr, file.c_str(), scc::SCC_DIFF_QD_CONTENTS, nullptr),
           scc::SCC_I_FILEDIFFERS);
  CHECK(messages().empty());
}

namespace {

// A registry value of the test's, removed again with its key.
struct TestValue {
  const char* key;
  REGSAM view;
  TestValue(const char* subkey, REGSAM wow64, const char* name, const std::string& value)
      : key(subkey), view(wow64) {
    HKEY opened = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                        &opened, nullptr) == ERROR_SUCCESS) {
      RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
      RegCloseKey(opened);
    }
  }
  ~TestValue() { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key, view, 0); }
  TestValue(const TestValue&) = delete;
  TestValue& operator=(const TestValue&) = delete;
};

// A copy of the double at `folder`\`relative`; its path.
std::string placeDouble(const std::string& folder, const std::string& relative) {
  std::string path = folder + "\\" + relative;
  for (std::size_t slash = path.find('\\', 3); slash != std::string::npos;
       slash = path.find('\\', slash + 1)) {
    CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
  }
  // REVTEST_GIT_DOUBLE: the double's Unix path, on drive Z: for Wine.
  char unixPath[MAX_PATH] = "";
  GetEnvironmentVariableA("REVTEST_GIT_DOUBLE", unixPath, MAX_PATH);
  std::string source = std::string("Z:") + unixPath;
  for (char& c : source) c = c == '/' ? '\\' : c;
  CHECK(CopyFileA(source.c_str(), path.c_str(), FALSE) != 0);
  return path;
}

std::string programOf(const std::vector<std::string>& call) {
  for (const std::string& record : call) {
    if (record.rfind("program=", 0) == 0) return record.substr(8);
  }
  return "";
}

}  // namespace

// Run from a folder without git.exe: revgit takes GitPath, else the PATH,
// else Git for Windows' InstallPath in either registry view, and says so
// when there is none.
TEST_CASE(revgit_finds_git_as_windows_users_have_it) {
  const REGSAM own = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  const REGSAM other = sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  const std::string work = support::workDir();
  const std::string gitPath = placeDouble(work, "chosen\\git.exe");
  const std::string onPath = placeDouble(work, "path folder\\git.exe");
  const std::string ownInstall = placeDouble(work, "Git own\\cmd\\git.exe");
  const std::string otherInstall = placeDouble(work, "Git other\\cmd\\git.exe");
  CreateDirectoryA((work + "\\Git empty").c_str(), nullptr);
  char systemPath[32768] = "";
  GetEnvironmentVariableA("PATH", systemPath, sizeof systemPath);
  const struct {
    const char* what;
    const char* gitPath;  // the GitPath value, or null
    bool path;            // the folder with git.exe first on PATH
    const char* ownView;  // InstallPath in each view (a folder of the work folder), or null
    const char* otherView;
    const std::string* expected;  // null: no git found
  } rows[] = {
      {"only Git for Windows, own view", nullptr, false, "Git own", nullptr, &ownInstall},
      {"only Git for Windows, other view", nullptr, false, nullptr, "Git other", &otherInstall},
      {"InstallPath without cmd\\git.exe", nullptr, false, "Git empty", "Git other", &otherInstall},
      {"PATH before Git for Windows", nullptr, true, "Git own", nullptr, &onPath},
      {"GitPath before everything", "chosen\\git.exe", true, "Git own", "Git other", &gitPath},
      {"nothing", nullptr, false, "Git empty", nullptr, nullptr},
  };
  for (const auto& row : rows) {
    std::printf("  case: %s\n", row.what);
    std::unique_ptr<TestValue> chosen, ownKey, otherKey;
    if (row.gitPath != nullptr) {
      chosen.reset(
          new TestValue("Software\\revbridge\\revgit", own, "GitPath", work + "\\" + row.gitPath));
    }
    if (row.ownView != nullptr) {
      ownKey.reset(
          new TestValue("SOFTWARE\\GitForWindows", own, "InstallPath", work + "\\" + row.ownView));
    }
    if (row.otherView != nullptr) {
      otherKey.reset(new TestValue("SOFTWARE\\GitForWindows", other, "InstallPath",
                                   work + "\\" + row.otherView));
    }
    setVariable("PATH", row.path ? work + "\\path folder;" + systemPath : std::string(systemPath));
    // Each row starts with an empty log.
    for (int n = 0;; ++n) {
      std::string path = logFolder() + "\\call-" + std::to_string(n) + ".txt";
      if (!support::exists(path)) break;
      DeleteFileA(path.c_str());
    }
    messages().clear();
    Session session;
    if (row.expected == nullptr) {
      CHECK_EQ(session.open, scc::SCC_E_INITIALIZEFAILED);
      CHECK(calls().empty());
      bool said = false;
      for (const auto& m : messages()) {
        said = said || m.second.find("git could not be started") != std::string::npos;
      }
      CHECK(said);
      continue;
    }
    if (!CHECK_EQ(session.open, scc::SCC_OK)) {
      for (const auto& m : messages()) std::printf("    said: %s\n", m.second.c_str());
    }
    auto all = calls();
    REQUIRE(!all.empty());
    CHECK_EQ(programOf(all[0]), *row.expected);
  }
  setVariable("PATH", systemPath);
}

int main(int argc, char** argv) { return check::runMain(argc, argv); }
