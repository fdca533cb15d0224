// SPDX-License-Identifier: Apache-2.0
// One revgit context per SccInitialize: everything a session knows.  Two
// contexts share nothing, so they may be used on different threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/local_text.h"
#include "platform/process.h"
#include "providers/git/git_program.h"
#include "revbridge/scc_api.h"

namespace revgit {

using platform::Environment;

// What one call keeps of git's output.  Diffs and histories go to text-out
// up to kShownLimit bytes, then one line says what was left out; a git that
// writes more than kOutputLimit in all is ended and the call fails.
constexpr std::uint64_t kShownLimit = 8u << 20;
constexpr std::uint64_t kOutputLimit = 256u << 20;
// Output read whole (names, hashes, one line of a log) and error text.
constexpr std::size_t kKeptOutput = 1u << 20;
constexpr std::size_t kKeptErrors = 64u << 10;

struct Context {
  std::string gitProgram;  // UTF-8, as findGit found it
  platform::LocalEncoding encoding;
  scc::TextOutProc textOut = nullptr;
  bool projectOpen = false;
  bool gitRunsHooks = false;  // git has "git hook run" (2.36 and later)
  std::string top;            // the work tree, canonical
  std::string gitDir;         // its repository folder, canonical
  std::string user;           // UTF-8
  bool syncOff = false;       // revgit.sync or the registry turned sync off
};

// One name of a file command, resolved against the open work tree.
struct Target {
  const char* name = nullptr;  // as the caller gave it
  std::string path;            // canonical folder and the entry's own name, UTF-8
  std::string relative;        // to the top of the work tree, '/' separators
  scc::Long error = scc::SCC_OK;
};

struct ProcessResult {
  bool started = false;  // false: git could not be run; `error` says why
  int exitCode = -1;     // the exit status, or 128 + signal number
  std::string out;       // standard output, up to kKeptOutput, unless a consumer took it
  std::string err;       // standard error, up to kKeptErrors
  std::string error;
  bool noFolder = false;  // the folder to run in does not exist
  bool tooMuch = false;   // ended after kOutputLimit bytes
  bool timedOut = false;  // ended at its deadline, with what it started
};

// Takes standard output as it arrives.
using OutputConsumer = std::function<void(const char* data, std::size_t size)>;

// A path from git or the file system as UTF-8 text for a message.
std::string shown(const Context& context, const std::string& path);

// Messages through the caller's text-out callback, one per line of `utf8`.
void say(Context& context, scc::Long type, const std::string& utf8);

// Text for text-out as git writes it, one message a line, up to kShownLimit
// bytes of it; finish() sends the last line and says what was left out.
class ShownText {
 public:
  ShownText(Context& context, scc::Long type, const char* what)
      : context_(context), type_(type), what_(what) {}
  void feed(const char* data, std::size_t size);
  void finish();
  OutputConsumer consumer() {
    return [this](const char* data, std::size_t size) { feed(data, size); };
  }

 private:
  Context& context_;
  scc::Long type_;
  const char* what_;
  std::string line_;
  std::uint64_t shown_ = 0;
  std::uint64_t leftOut_ = 0;
};

// Records of git's machine output as they arrive, cut at `separator`.
class Records {
 public:
  Records(char separator, std::function<void(const std::string&)> each)
      : separator_(separator), each_(std::move(each)) {}
  void feed(const char* data, std::size_t size);
  // The last record, when the output does not end with a separator.
  void finish();
  OutputConsumer consumer() {
    return [this](const char* data, std::size_t size) { feed(data, size); };
  }

 private:
  char separator_;
  std::function<void(const std::string&)> each_;
  std::string partial_;
};

// git with the options every call carries, run in `folder`; standard output
// goes to `consume` when given.
ProcessResult runGit(const Context& context, const std::string& folder,
                     const std::vector<std::string>& args, const Environment& extra = {},
                     const OutputConsumer& consume = nullptr,
                     int deadlineMs = platform::kNoDeadline);

// `program` with the environment of runGit, for what git would start itself.
ProcessResult runWithGitsEnvironment(const Context& context, const std::string& program,
                                     const std::string& folder,
                                     const std::vector<std::string>& argv,
                                     const Environment& extra = {},
                                     const OutputConsumer& consume = nullptr,
                                     int deadlineMs = platform::kNoDeadline);

// Reports a failed git call through text-out and gives its result code:
// `otherwise` unless git's words name a more particular cause.
scc::Long gitFailure(Context& context, const ProcessResult& result, const std::string& what,
                     scc::Long otherwise);

// Resolves every name; a name that fails gets its error and a message.
std::vector<Target> resolveTargets(Context& context, scc::Long count, char** names);

// SCC_STATUS_* of each target, from git; false when git failed (the message
// is out, *failure holds the code).
bool queryStatuses(Context& context, const std::vector<Target>& targets,
                   std::vector<scc::Long>* statuses, scc::Long* failure);

// Which targets git tracks, from the index alone (no look at the work tree):
// false when git failed.
bool trackedTargets(Context& context, const std::vector<Target>& targets,
                    std::vector<bool>* tracked, scc::Long* failure);

// The files this repository has checked out, kept in its git folder: pairs
// of relative path and user.
struct Checkout {
  std::string relative;
  std::string user;
};
std::vector<Checkout> loadCheckouts(const Context& context);
bool saveCheckouts(const Context& context, const std::vector<Checkout>& checkouts);

// Held across a load, change and save of the list: a lock file created
// exclusively beside it, so that contexts of all processes and machines
// working on one repository neither lose each other's changes nor check out
// one file twice.  The lock of a process of this machine that has ended is
// taken over; another is waited for kLockWaitMs at most.
constexpr int kLockWaitMs = 5000;
class CheckoutsLock {
 public:
  explicit CheckoutsLock(Context& context);
  ~CheckoutsLock();
  CheckoutsLock(const CheckoutsLock&) = delete;
  CheckoutsLock& operator=(const CheckoutsLock&) = delete;
  // False after the wait (the code to give is SCC_E_FILEISLOCKED) or when
  // the lock file cannot be made (SCC_E_ACCESSFAILURE); the message is out.
  bool held() const { return held_; }
  scc::Long failure() const { return failure_; }

 private:
  Context& context_;
  std::string path_;
  std::string mine_;
  bool held_ = false;
  scc::Long failure_ = scc::SCC_E_FILEISLOCKED;
};

// Copies `utf8` in the locale's encoding into `buffer` of `size` bytes;
// false (buffer untouched) when it does not fit.
bool copyOut(const Context& context, const std::string& utf8, char* buffer, std::size_t size);
// The same for a path from git or the file system, in the platform's spelling.
bool copyPathOut(const Context& context, const std::string& path, char* buffer, std::size_t size);
bool copyBytes(const std::string& text, char* buffer, std::size_t size);

// files.cpp: whole files over platform/files.h.
bool readFile(const std::string& path, std::string* content);
// Writes a new file and moves it over `path`, so readers see either the
// old or the new content.
bool replaceFile(const std::string& path, const std::string& content);

}  // namespace revgit
