// SPDX-License-Identifier: Apache-2.0
// The Win32 side of the platform layer under Wine: the loader's error code
// and text, the registry that is no file, the bridge's locale selected
// again while other threads convert with it, lock files, and programs with
// their output taken as it arrives.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/locale.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/windows/check.h"
#include "tests/windows/support.h"

// A text file fails as a bad image and an absent file as not found, so the two cases show that the
// system's own code for each failure reaches lastLoadError.
TEST_CASE(load_error_text) {
  std::string text = support::workDir() + "\\not-a-library.dll";
  support::writeFile(text, "not a library\r\n");
  struct Case {
    std::string path;
    const char* code;
  };
  const Case cases[] = {
      {text, "error 193"},                                  // ERROR_BAD_EXE_FORMAT
      {support::workDir() + "\\missing.dll", "error 126"},  // ERROR_MOD_NOT_FOUND
  };
  for (const Case& c : cases) {
    CHECK(platform::loadModule(c.path.c_str()) == nullptr);
    std::string error = platform::lastLoadError();
    // Searching backwards from position 0 can match only at the start, so the result is 0 when the
    // message begins with the code and npos otherwise; whatever follows the code is left open.
    CHECK_EQ(error.rfind(c.code, 0), std::string::size_type{0});
  }
  CHECK(platform::loadModule(nullptr) == nullptr);
  CHECK_EQ(platform::lastLoadError(), std::string("no library path"));
  platform::Module* kernel = platform::loadModule("kernel32.dll");
  CHECK(kernel != nullptr);
  // A successful load clears the text that the failed null path left behind.
  CHECK_EQ(platform::lastLoadError(), std::string());
  platform::freeModule(kernel);
  CHECK(platform::registrySources().empty());
}

namespace {

// "café ü": both ways through the bridge's locale.
const std::uint16_t kText[] = {u'c', u'a', u'f', 0xE9, u' ', 0xFC};
constexpr std::size_t kTextUnits = sizeof kText / sizeof kText[0];

// Passes the exact unit count without a terminator and cuts the result by the returned byte count.
// A failure comes back as the word "failed".
std::string toMultibyte() {
  char buffer[64] = {};
  std::size_t bytes = platform::unitsToMultibyte(buffer, sizeof buffer, kText, kTextUnits);
  return bytes == platform::kConversionFailed ? std::string("failed") : std::string(buffer, bytes);
}

// The size passed includes the terminating NUL, but the count returned is expected to leave it
// out: a text of 6 bytes gets a buffer of 14 units, passes 7 bytes and should yield 6 units. A
// failed conversion gives an empty vector, which callers notice by its size.
std::vector<std::uint16_t> toUnits(const std::string& text) {
  std::vector<std::uint16_t> units(2 * text.size() + 2);
  std::size_t count = platform::multibyteToUnits(units.data(), text.c_str(), text.size() + 1);
  if (count == platform::kConversionFailed) return {};
  units.resize(count);
  return units;
}

// Shared by the converting threads: `expected` is set before they start and only read afterwards,
// while `wrong` is atomic because several threads add to it.
struct LocaleRun {
  std::string expected;
  std::atomic<int> wrong{0};
};

// Converts there and back and counts mismatches in `wrong`, leaving the verdict to the test's own
// thread.
DWORD WINAPI convert(void* parameter) {
  auto* run = static_cast<LocaleRun*>(parameter);
  for (int i = 0; i < 3000; ++i) {
    std::string text = toMultibyte();
    if (text != run->expected) run->wrong.fetch_add(1);
    std::vector<std::uint16_t> units = toUnits(text);
    // The size is compared first because std::equal reads as many units from kText as `units`
    // holds, and a longer result would run past its end.
    if (units.size() != kTextUnits || !std::equal(units.begin(), units.end(), kText)) {
      run->wrong.fetch_add(1);
    }
    if (platform::maxCharBytes() < 1) run->wrong.fetch_add(1);
  }
  return 0;
}

DWORD WINAPI select(void*) {
  for (int i = 0; i < 3000; ++i) platform::selectUserDefaultLocale();
  return 0;
}

}  // namespace

// _initialize selects the locale again while calls on other handles convert
// with it: every conversion still gives the same text.
TEST_CASE(locale_selected_while_converting) {
  platform::selectUserDefaultLocale();
  LocaleRun run;
  run.expected = toMultibyte();
  // Without this, a failed baseline would equal every failed conversion in the threads.
  REQUIRE(run.expected != "failed");
  CHECK_EQ(toUnits(run.expected).size(), kTextUnits);
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i)
    threads.push_back(CreateThread(nullptr, 0, convert, &run, 0, nullptr));
  for (int i = 0; i < 2; ++i)
    threads.push_back(CreateThread(nullptr, 0, select, nullptr, 0, nullptr));
  for (HANDLE thread : threads) {
    REQUIRE(thread != nullptr);
    CHECK_EQ(WaitForSingleObject(thread, 120000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
  }
  CHECK_EQ(run.wrong.load(), 0);
  CHECK_EQ(toMultibyte(), run.expected);
}

int main(int argc, char** argv) { return check::runMain(argc, argv); }

TEST_CASE(lock_files_and_processes) {
  std::string lock = support::workDir() + "\\platform.lock";
  // A file left by an earlier run would turn the expected `created` into `exists`.
  DeleteFileA(lock.c_str());
  CHECK(platform::createNewFile(lock, "1 here\n") == platform::CreateStatus::created);
  CHECK(platform::createNewFile(lock, "2 there\n") == platform::CreateStatus::exists);
  // The refused second creation must leave the first holder's text in place.
  CHECK_EQ(support::readFile(lock), std::string("1 here\n"));
  CHECK(platform::createNewFile(support::workDir() + "\\no\\such\\folder\\x.lock", "") ==
        platform::CreateStatus::failed);
  // A lock the system ends with its holder: two holders conflict even in
  // one process, the content stays readable while held, and the file's
  // names are listed.
  std::string held = support::workDir() + "\\held.lock";
  DeleteFileA(held.c_str());
  {
    // `second` still holds the lock when this scope closes, so the later tryLock by `again`
    // succeeds only if destroying a FileLock releases it.
    platform::FileLock first, second;
    CHECK(first.tryLock(held) == platform::FileLock::Status::held);
    CHECK(first.note("7 here\n"));
    CHECK(second.tryLock(held) == platform::FileLock::Status::busy);
    CHECK_EQ(support::readFile(held), std::string("7 here\n"));
    first.unlock();
    CHECK(second.tryLock(held) == platform::FileLock::Status::held);
  }
  platform::FileLock again;
  CHECK(again.tryLock(held) == platform::FileLock::Status::held);
  CHECK(again.tryLock(support::workDir() + "\\no\\such\\folder\\x.lock") ==
        platform::FileLock::Status::failed);
  std::vector<std::string> names = platform::namesInFolder(support::workDir());
  CHECK(std::find(names.begin(), names.end(), "held.lock") != names.end());
  CHECK(std::find(names.begin(), names.end(), ".") == names.end());
  CHECK(platform::processRuns(platform::processId()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  // An array and not a literal, since CreateProcessW may write to its command line.
  wchar_t command[] = L"cmd.exe /c exit 0";
  REQUIRE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                         nullptr, &startup, &child));
  WaitForSingleObject(child.hProcess, INFINITE);
  // The process handle is still open, so the system keeps the id from being reused; processRuns
  // has to see that the process has exited, not merely that its id is known.
  CHECK(!platform::processRuns(child.dwProcessId));
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  CHECK(!platform::machineName().empty());
}

namespace {

// Collects both streams; with the default `stopAfter`, the largest size_t, it never asks for an
// end.
struct Kept : platform::ProgramOutput {
  std::string out, err;
  std::size_t stopAfter = static_cast<std::size_t>(-1);
  bool output(const char* data, std::size_t size) override {
    out.append(data, size);
    // The chunk is stored before the limit is tested, so `out` can grow beyond `stopAfter`; false
    // asks runProgram to stop.
    return out.size() < stopAfter;
  }
  bool errors(const char* data, std::size_t size) override {
    err.append(data, size);
    return true;
  }
};

}  // namespace

TEST_CASE(programs_with_streamed_output) {
  Kept kept;
  platform::ProgramResult result = platform::runProgram(
      "cmd.exe", {"/c", "echo out& echo err 1>&2& exit 3"}, support::workDir(), {}, kept);
  CHECK(result.started);
  // `ended` is set when the reader stopped the program, not when it exited by itself.
  CHECK(!result.ended);
  CHECK_EQ(result.exitCode, 3);
  // Only the first three characters are compared because echo adds a line end, and for "err" also
  // the space before the redirection.
  CHECK_EQ(kept.out.substr(0, 3), std::string("out"));
  CHECK_EQ(kept.err.substr(0, 3), std::string("err"));
  // A reader that stops ends a program that would write for ever.
  Kept stopping;
  stopping.stopAfter = 1 << 16;
  // With a step of 0 the loop counter stays at 1 and never passes 2, so only the reader's refusal
  // ends it.
  result = platform::runProgram("cmd.exe", {"/c", "for /L %i in (1,0,2) do @echo yyyyyyyyyyyyyyyy"},
                                support::workDir(), {}, stopping);
  CHECK(result.started);
  CHECK(result.ended);
  CHECK(stopping.out.size() >= stopping.stopAfter);
  // A deadline ends a program that writes nothing and runs for ever, and
  // the program it started (both in its job).
  Kept quiet;
  platform::ProgramTimes times;
  times.deadlineMs = 500;
  times.graceMs = 200;
  DWORD start = GetTickCount();
  // `rem` prints nothing, so the reader is never given a chance to refuse and only the deadline
  // can end the run.
  result = platform::runProgram("cmd.exe", {"/c", "cmd.exe /c for /L %i in (1,0,2) do @rem"},
                                support::workDir(), {}, quiet, times);
  CHECK(result.started);
  CHECK(result.timedOut);
  CHECK(!result.ended);
  // The unsigned difference stays right even if the tick count wraps to 0 in between.
  CHECK(GetTickCount() - start < 20000);
  Kept missing;
  result = platform::runProgram("C:\\no\\such\\program.exe", {}, support::workDir(), {}, missing);
  // A program that cannot be started is told by `started` and an error text, not by an exit code.
  CHECK(!result.started);
  CHECK(!result.error.empty());
}
