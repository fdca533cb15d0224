// SPDX-License-Identifier: Apache-2.0
// revsvn.dll under Wine, called directly: it loads, answers without a
// working copy, and drives svn.exe (the test double beside this program):
// --non-interactive and the locale on every call, svn's XML read, a
// checkout that is one svn lock, a check-in that commits exactly the named
// files with the comment as given.
#include <windows.h>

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
using support::said;
using support::setVariable;
using support::textOut;

// Loaded by the first call and kept for the rest of the process, so every case shares one module.
// A failed load leaves `module` null, which the first case checks before it asks for entry points.
support::ProviderDll& revsvn() {
  static support::ProviderDll loaded = support::loadProviderDll("revsvn.dll");
  return loaded;
}

// Nothing here empties this folder, so the counts below cover the whole log: another case that
// opens a Session would add its runs to them.
std::string logFolder() { return support::workDir() + "\\svn-calls"; }

// Read from disk anew at each call; a result held in a variable does not see later runs.
std::vector<std::vector<std::string>> calls() { return support::recordedCalls(logFolder()); }

// The recorded runs whose arguments hold `word`.
std::vector<std::vector<std::string>> callsOf(const std::string& word) {
  // The word must equal a whole argument: "lock" does not find a run that merely names a file such
  // as "sub/lock.txt".
  return support::callsWith(logFolder(), word);
}

// The base class does the work: it sets SVNDOUBLE_LOG and SVNDOUBLE_TOP before it initializes the
// provider. If initialization fails, `open` keeps its preset -99, so the one check of `open`
// covers both steps.
struct Session : support::ProjectSession {
  Session() : ProjectSession(revsvn(), logFolder(), "wc", "SVNDOUBLE") {}
};

}  // namespace

TEST_CASE(revsvn_outside_any_working_copy) {
  REQUIRE(revsvn().module != nullptr);
  auto version = revsvn().entry<scc::SccGetVersionProc>("SccGetVersion");
  REQUIRE(version != nullptr);
  CHECK_EQ(version(), 0x00010003);
  CHECK(support::missingEntryPoints(revsvn()).empty());
  void* context = nullptr;
  char name[32] = "", label[32] = "";
  // Preset to -1 so that a length the DLL never wrote cannot pass for an answer.
  Long caps = 0, checkoutComment = -1, comment = -1;
  CHECK_EQ(revsvn().entry<scc::SccInitializeProc>("SccInitialize")(
               &context, nullptr, "tests", name, &caps, label, &checkoutComment, &comment),
           0);
  REQUIRE(context != nullptr);
  CHECK_EQ(std::string(name), "Subversion");
  // A checkout is an svn lock, which takes a message, so the provider has to announce checkout
  // comments and a length for them.
  CHECK((caps & scc::SCC_CAP_COMMENTCHECKOUT) != 0);
  CHECK_EQ(checkoutComment, 4096);
  std::string outside = support::workDir() + "\\nowhere\\a.txt";
  // The entry point takes writable char pointers, hence the address of the string's own buffer;
  // `outside` must outlive the call.
  char* names[] = {&outside[0]};
  Long statuses[1] = {77};
  CHECK_EQ(revsvn().entry<scc::SccQueryInfoProc>("SccQueryInfo")(context, 1, names, statuses),
           scc::SCC_E_PROJNOTOPEN);
  // The array is filled even though the call returns an error; a status left alone would still be
  // 77.
  CHECK_EQ(statuses[0], scc::SCC_STATUS_INVALID);
  CHECK_EQ(revsvn().entry<scc::SccUninitializeProc>("SccUninitialize")(context), 0);
}

TEST_CASE(revsvn_through_the_double) {
  Session session;
  REQUIRE(session.open == scc::SCC_OK);
  auto all = calls();
  REQUIRE(all.size() >= 2);
  for (const auto& call : all) {
    // svn --version runs before there is a project.
    if (support::argvOf(call).back() != "--quiet") CHECK_EQ(call[0], "cwd=" + session.top);
    // The indexes follow the order in which the double writes its records: cwd, stdin, its own
    // fields, then the arguments.
    CHECK_EQ(call[1], std::string("stdin=empty"));
    CHECK_EQ(call[2], std::string("env LC_ALL=C.UTF-8"));
    std::vector<std::string> argv = support::argvOf(call);
    REQUIRE(!argv.empty());
    // The record leaves out the program's name, so argv[0] is the first real argument.
    CHECK_EQ(argv[0], std::string("--non-interactive"));
  }
  // svn status names files as Windows spells them: backslashes, and the
  // caller's letter case need not be svn's.
  std::string statusFile = support::workDir() + "\\status.xml";
  // Held.txt has a lock in the repository and none in the working copy, so it is somebody else's.
  // The other file shows the same token on both sides, so the lock is the user's own; its name
  // also needs `&amp;` turned back into `&`.
  support::writeFile(
      statusFile,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status>\n<target path=\"sub\">\n"
      "<entry path=\"sub\\Held.txt\">\n<wc-status item=\"normal\" revision=\"1\" "
      "props=\"normal\">\n"
      "</wc-status>\n<repos-status item=\"none\" props=\"none\">\n<lock>\n"
      "<token>opaquelocktoken:other</token>\n<owner>bob</owner>\n</lock>\n</repos-status>\n"
      "</entry>\n<entry path=\"sub\\mine &amp; yours.txt\">\n"
      "<wc-status item=\"modified\" revision=\"1\" props=\"none\">\n<lock>\n"
      "<token>opaquelocktoken:mine</token>\n</lock>\n</wc-status>\n"
      "<repos-status item=\"none\" props=\"none\">\n<lock>\n<token>opaquelocktoken:mine</token>\n"
      "</lock>\n</repos-status>\n</entry>\n</target>\n</status>\n");
  setVariable("SVNDOUBLE_STATUS", statusFile);
  CreateDirectoryA((session.top + "\\sub").c_str(), nullptr);
  std::string held = session.top + "\\sub\\held.txt";
  std::string mine = session.top + "\\sub\\mine & yours.txt";
  // This case writes neither file to disk; the expected statuses follow from the XML alone.
  char* names[] = {&held[0], &mine[0]};
  Long statuses[2] = {77, 77};
  CHECK_EQ(
      revsvn().entry<scc::SccQueryInfoProc>("SccQueryInfo")(session.context, 2, names, statuses),
      0);
  CHECK_EQ(statuses[0],
           scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_OUTOTHER | scc::SCC_STATUS_OUTEXCLUSIVE);
  CHECK_EQ(statuses[1], scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_CHECKEDOUT |
                            scc::SCC_STATUS_OUTBYUSER | scc::SCC_STATUS_OUTEXCLUSIVE |
                            scc::SCC_STATUS_MODIFIED);
  auto status = callsOf("status");
  // Two files were asked about, yet svn ran once: the names go together in one command.
  REQUIRE(status.size() == 1);
  std::vector<std::string> argv = support::argvOf(status[0]);
  // The paths are relative to the project folder, with forward slashes and the caller's letter
  // case (held.txt, not Held.txt). The extra parentheses keep the comma in the braces from
  // splitting the macro's argument.
  CHECK(support::after(argv, "--") ==
        (std::vector<std::string>{"sub/held.txt", "sub/mine & yours.txt"}));
  // Without -u svn does not ask the repository, and locks held by others would not show.
  CHECK(!support::after(argv, "-u").empty());

  // A read-only file is locked with one svn lock, the comment as given.
  std::string locked = session.top + "\\sub\\drawing.dwg";
  support::writeFile(locked, "x");
  SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY);
  char* one[] = {&locked[0]};
  // The final backslash matters: left undoubled inside a quoted argument, it would escape the
  // closing quote. The é goes in as the ANSI code page has it and must come out as the UTF-8 bytes
  // C3 A9.
  std::string comment = acp(L"say \"hi\" \\\"quoted\\\" caf\u00e9 \\");
  std::size_t before = calls().size();
  messages().clear();
  CHECK_EQ(revsvn().entry<scc::SccCommentedFilesProc>("SccCheckout")(
               session.context, nullptr, 1, one, comment.c_str(), 0, nullptr),
           0);
  // Exactly one more run: the lock itself, with no status query before it.
  CHECK_EQ(calls().size(), before + 1);
  auto lock = callsOf("lock");
  REQUIRE(lock.size() == 1);
  argv = support::argvOf(lock[0]);
  CHECK_EQ(support::after(argv, "-m").at(0),
           std::string("say \"hi\" \\\"quoted\\\" caf\xc3\xa9 \\"));
  CHECK(support::after(argv, "--") == std::vector<std::string>{"sub/drawing.dwg"});
  // The messages were cleared just before the checkout, so this text came from it.
  CHECK(said("'drawing.dwg' locked by user 'tess'."));

  // The check-in commits exactly the named file; out of date is a conflict
  // with what to do.
  char* changed[] = {&mine[0]};
  CHECK_EQ(revsvn().entry<scc::SccCommentedFilesProc>("SccCheckin")(session.context, nullptr, 1,
                                                                    changed, "done", 0, nullptr),
           0);
  // Taken before the second check-in, which could add another commit to the log.
  auto commit = callsOf("commit");
  REQUIRE(commit.size() == 1);
  CHECK(support::after(support::argvOf(commit[0]), "--") ==
        std::vector<std::string>{"sub/mine & yours.txt"});
  setVariable("SVNDOUBLE_OUT_OF_DATE", "1");
  messages().clear();
  CHECK_EQ(revsvn().entry<scc::SccCommentedFilesProc>("SccCheckin")(session.context, nullptr, 1,
                                                                    changed, "again", 0, nullptr),
           scc::SCC_E_CHECKINCONFLICT);
  CHECK(said("get the latest version"));
  // An empty value removes the variable. The environment belongs to the whole process, so a
  // setting left behind would reach later cases.
  setVariable("SVNDOUBLE_OUT_OF_DATE", "");
  setVariable("SVNDOUBLE_STATUS", "");
  // Left read-only, the file could not be opened by writeFile in another run over the same work
  // folder, and that ends the program.
  SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
}

int main(int argc, char** argv) { return check::runMain(argc, argv); }
