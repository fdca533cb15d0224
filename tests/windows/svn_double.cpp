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

namespace {

std::string utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                      nullptr, nullptr);
  return out;
}

std::wstring variable(const wchar_t* name, bool* present = nullptr) {
  wchar_t buffer[32768];
  DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  if (present != nullptr) *present = length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

void writeAll(HANDLE handle, const std::string& bytes) {
  DWORD wrote = 0;
  for (std::size_t done = 0; done < bytes.size(); done += wrote) {
    if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote,
                   nullptr) ||
        wrote == 0) {
      return;
    }
  }
}

std::string readAll(const std::wstring& path) {
  HANDLE in =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (in != INVALID_HANDLE_VALUE && ReadFile(in, buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
    bytes.append(buffer, got);
  }
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  return bytes;
}

void record(int argc, wchar_t** argv) {
  std::wstring folder = variable(L"SVNDOUBLE_LOG");
  if (folder.empty()) return;
  std::string log;
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  log += "cwd=" + utf8(cwd) + '\0';
  char byte;
  DWORD got = 0;
  BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
  log += std::string("stdin=") + (read && got > 0 ? "data" : "empty") + '\0';
  log += "env LC_ALL=" + utf8(variable(L"LC_ALL")) + '\0';
  log += std::string("argv") + '\0';
  for (int i = 1; i < argc; ++i) log += utf8(argv[i]) + '\0';
  for (int n = 0;; ++n) {
    std::wstring path = folder + L"\\call-" + std::to_wstring(n) + L".txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return;
    }
    writeAll(file, log);
    CloseHandle(file);
    return;
  }
}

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
  record(argc, argv);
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
