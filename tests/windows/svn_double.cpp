// SPDX-License-Identifier: Apache-2.0
// svn.exe for the revsvn tests under Wine: records how it was started and
// answers like svn with canned output.
//
// Each run writes SVNDOUBLE_LOG\call-<n>.txt: "cwd=", "stdin=" (empty or
// not), "env LC_ALL=", then "argv" and each argument (argv[1] on) in UTF-8,
// records ending in NUL.  Answers by the first word that is no option:
//   --version  "1.14.3"
//   info       a working copy whose root is SVNDOUBLE_TOP
//   status     the bytes of the file SVNDOUBLE_STATUS, else a status of nothing
//   proplist   no properties
//   lock       "'<name>' locked by user 'tess'." for each file after "--"
//   commit     "Committed revision 2."; with SVNDOUBLE_OUT_OF_DATE set, svn's
//              out-of-date error and exit 1
#include <windows.h>

#include <string>

#include "tests/windows/program_double.h"

namespace {

using namespace double_program;

// The variables revsvn sets, as the tests read them.
std::string fields() { return "env LC_ALL=" + utf8(variable(L"LC_ALL")) + '\0'; }

// The options that take a value.
bool takesValue(const std::wstring& arg) {
  return arg == L"--username" || arg == L"--config-option" || arg == L"-m" || arg == L"--depth" ||
         arg == L"--accept";
}

std::wstring command(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--version") return arg;
    if (takesValue(arg)) {
      ++i;
    } else if (!arg.empty() && arg[0] != L'-') {
      return arg;
    }
  }
  return L"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  record(L"SVNDOUBLE_LOG", fields(), argc, argv);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring what = command(argc, argv);
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (what == L"--version") {
    writeAll(out, "1.14.3\n");
  } else if (what == L"info") {
    std::string top = utf8(variable(L"SVNDOUBLE_TOP"));
    for (char& c : top) c = c == '\\' ? '/' : c;
    writeAll(out, head +
                      "<info>\n<entry\n   kind=\"dir\"\n   path=\".\"\n   revision=\"1\">\n"
                      "<url>file:///C:/repository/trunk</url>\n<repository>\n"
                      "<root>file:///C:/repository</root>\n</repository>\n<wc-info>\n"
                      "<wcroot-abspath>" +
                      top + "</wcroot-abspath>\n</wc-info>\n</entry>\n</info>\n");
  } else if (what == L"status") {
    std::wstring file = variable(L"SVNDOUBLE_STATUS");
    writeAll(out, file.empty() ? head + "<status>\n</status>\n" : readAll(file));
  } else if (what == L"proplist") {
    writeAll(out, head + "<properties>\n</properties>\n");
  } else if (what == L"lock") {
    bool names = false;
    for (int i = 1; i < argc; ++i) {
      if (names) {
        std::string name = utf8(argv[i]);
        std::size_t slash = name.find_last_of("\\/");
        writeAll(out, "'" + name.substr(slash == std::string::npos ? 0 : slash + 1) +
                          "' locked by user 'tess'.\n");
      }
      names = names || std::wstring(argv[i]) == L"--";
    }
  } else if (what == L"commit") {
    bool outOfDate = false;
    variable(L"SVNDOUBLE_OUT_OF_DATE", &outOfDate);
    if (outOfDate) {
      writeAll(err,
               "svn: E155011: Commit failed (details follow):\n"
               "svn: E155011: File 'C:\\repo\\a.txt' is out of date\n");
      return 1;
    }
    writeAll(out, "Sending        a.txt\nCommitted revision 2.\n");
  }
  return 0;
}
