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
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 65536));
    if (!WriteFile(handle, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) return;
    done += wrote;
  }
}

void record(int argc, wchar_t** argv) {
  std::wstring folder = variable(L"GITDOUBLE_LOG");
  if (folder.empty()) return;
  std::string log;
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  log += "cwd=" + utf8(cwd) + '\0';
  char byte;
  DWORD got = 0;
  BOOL read = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
  log += std::string("stdin=") + (read && got > 0 ? "data" : "empty") + '\0';
  for (const wchar_t* name : {L"GIT_TERMINAL_PROMPT", L"LC_ALL", L"GIT_PAGER", L"GIT_DIR",
                              L"GIT_WORK_TREE", L"GIT_OPTIONAL_LOCKS"}) {
    bool present = false;
    std::wstring value = variable(name, &present);
    log += "env " + utf8(name) + "=" + (present ? utf8(value) : "<unset>") + '\0';
  }
  wchar_t self[MAX_PATH] = L"";
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  log += "program=" + utf8(self) + '\0';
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
  record(argc, argv);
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
    if (!file.empty()) {
      HANDLE in = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
      char buffer[4096];
      DWORD got = 0;
      std::string bytes;
      while (in != INVALID_HANDLE_VALUE && ReadFile(in, buffer, sizeof buffer, &got, nullptr) &&
             got > 0) {
        bytes.append(buffer, got);
      }
      if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
      writeAll(out, bytes);
    }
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
