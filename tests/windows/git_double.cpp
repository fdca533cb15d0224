// SPDX-License-Identifier: Apache-2.0
// git.exe for the revgit tests under Wine: records how it was started and
// answers like git with canned output.
//
// Each run writes GITDOUBLE_LOG\call-<n>.txt: lines "cwd=", "stdin=" (empty
// or not), "env NAME=" for the variables revgit sets, "program=" (the path it
// was started from), then "argv" and each
// argument (argv[1] on) in UTF-8, one per record, records ending in NUL.
// Answers by the first word that is no option:
//   --version  "git version 2.45.1.windows.1"
//   rev-parse  GITDOUBLE_TOP and GITDOUBLE_TOP\.git
//   status     the bytes of the file GITDOUBLE_STATUS (if set)
//   ls-files   the names after "--": every file asked about is tracked;
//              a magic pathspec (":(attr:lockable)") matches nothing, as
//              the double knows no attributes
//   diff       2 MiB on standard error, then GITDOUBLE_DIFF_LINES lines on
//              standard output, exit 1 (a reader that waits for one pipe
//              before the other would hang)
//   commit     "nothing to commit" and exit 1 when GITDOUBLE_COMMIT_FAILS is
//              set, else a commit line
//   config     exit 1 (nothing set)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/windows/program_double.h"

namespace {

using namespace double_program;

// The variables revgit sets and where the double was started from, as
// the tests read them.
std::string fields() {
  std::string log;
  for (const wchar_t* name : {L"GIT_TERMINAL_PROMPT", L"LC_ALL", L"GIT_PAGER", L"GIT_DIR",
                              L"GIT_WORK_TREE", L"GIT_OPTIONAL_LOCKS"}) {
    bool present = false;
    std::wstring value = variable(name, &present);
    log += "env " + utf8(name) + "=" + (present ? utf8(value) : "<unset>") + '\0';
  }
  wchar_t self[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  log += "program=" + utf8(self) + '\0';
  return log;
}

std::wstring command(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--version") return arg;
    if (arg == L"-c" || arg == L"-C") {
      ++i;
      continue;
    }
    if (!arg.empty() && arg[0] != L'-') return arg;
  }
  return L"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  record(L"GITDOUBLE_LOG", fields(), argc, argv);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring what = command(argc, argv);
  if (what == L"--version") {
    writeAll(out, "git version 2.45.1.windows.1\n");
  } else if (what == L"rev-parse") {
    std::string top = utf8(variable(L"GITDOUBLE_TOP"));
    writeAll(out, top + "\n" + top + "\\.git\n");
  } else if (what == L"status") {
    std::wstring file = variable(L"GITDOUBLE_STATUS");
    if (!file.empty()) writeAll(out, readAll(file));
  } else if (what == L"ls-files") {
    bool names = false;
    for (int i = 1; i < argc; ++i) {
      if (names && std::wstring(argv[i]).compare(0, 2, L":(") != 0) {
        writeAll(out, utf8(argv[i]) + '\0');
      }
      names = names || std::wstring(argv[i]) == L"--";
    }
  } else if (what == L"diff") {
    writeAll(err, std::string(2 << 20, 'e'));
    int lines = std::atoi(utf8(variable(L"GITDOUBLE_DIFF_LINES")).c_str());
    std::string text;
    for (int i = 0; i < lines; ++i) text += "+line " + std::to_string(i) + " of the diff\n";
    writeAll(out, text);
    return 1;
  } else if (what == L"commit") {
    bool fails = false;
    variable(L"GITDOUBLE_COMMIT_FAILS", &fails);
    if (fails) {
      writeAll(out, "On branch main\nnothing to commit, working tree clean\n");
      return 1;
    }
    writeAll(out, "[main 1234567] committed\n 1 file changed\n");
  } else if (what == L"config") {
    return 1;
  }
  return 0;
}
