// SPDX-License-Identifier: Apache-2.0
// One revgit context per SccInitialize: everything a session knows.  Two
// contexts share nothing, so they may be used on different threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/local_text.h"
#include "platform/process.h"
#include "providers/common/programs.h"
#include "providers/common/run.h"
#include "providers/common/session.h"
#include "providers/common/text_out.h"
#include "revbridge/scc_api.h"

namespace revgit {

class LockCache;
using platform::Environment;
// What every provider does with its session, as this provider's own.
using namespace providers::session;
using providers::OutputConsumer;
using providers::Records;
// One git call: started or not, its status, what it wrote within the
// limits (providers::RunLimits: a git that writes more than 256 MiB in all
// is ended and the call fails).
using ProcessResult = providers::RunResult;

// The session's top is the work tree.
struct Context : providers::Session {
  Context() : Session("revgit", "git", "work tree") {}
  std::string gitProgram;     // UTF-8, as providers::findProgram found it
  bool gitRunsHooks = false;  // git has "git hook run" (2.36 and later)
  std::string gitDir;         // its repository folder, canonical
  bool syncOff = false;       // revgit.sync or the registry turned sync off
  // Exclusive checkouts (locks.h): the project has lockable files, and the
  // last answer of the lock server.
  bool usesLocks = false;
  bool lockAll = false;  // git config revgit.lockAll
  std::shared_ptr<LockCache> locks;
};

// The fields of `text` between `separator`s; a separator at the end leaves
// an empty last field.
std::vector<std::string> splitOn(const std::string& text, char separator);

// git with the options every call carries, run in `folder`; standard output
// goes to `consume` when given.  `limits`: the output limits and deadline
// (none by default: a local git call ends when git does).
ProcessResult runGit(const Context& context, const std::string& folder,
                     const std::vector<std::string>& args, const Environment& extra = {},
                     const OutputConsumer& consume = nullptr,
                     const providers::RunLimits& limits = {});

// `program` with the environment of runGit, for what git would start itself.
ProcessResult runWithGitsEnvironment(const Context& context, const std::string& program,
                                     const std::string& folder,
                                     const std::vector<std::string>& argv,
                                     const Environment& extra = {},
                                     const OutputConsumer& consume = nullptr,
                                     const providers::RunLimits& limits = {});

// The fields of git's -z output, each ended by a NUL (a last one without
// its NUL included).
inline std::vector<std::string> splitNul(const std::string& text) {
  std::vector<std::string> fields = splitOn(text, '\0');
  if (!fields.empty() && fields.back().empty()) fields.pop_back();
  return fields;
}

// The settings `git config -z --get-regexp` gave, in git's order: each key
// as git writes it (section and name in lower case) with its value; a key
// set without "=" has no value.
struct ConfigEntry {
  std::string key;
  std::string value;
  bool hasValue = true;
};
using ConfigEntries = std::vector<ConfigEntry>;

// The settings of the repository that holds `folder` (or the user's and the
// system's alone outside one) whose keys match `keys`, an extended regular
// expression over the whole key; none where git failed or none is set.
ConfigEntries readConfigEntries(const Context& context, const std::string& folder,
                                const std::string& keys);

// What one call already asked git, so that the steps it takes do not ask
// again: the settings read by readConfigEntries with the keys of every
// step, and `git ls-files` of the lockable files (locks.h).  Null: the step
// asks git itself.
struct Asked {
  const ConfigEntries* config = nullptr;
  const ProcessResult* lockable = nullptr;
};

// git ran, finished and said yes.
inline bool succeeded(const ProcessResult& result) { return result.succeeded(); }

// How long runGit waits, in all, for another git to let go of git's own
// lock files (index.lock, HEAD.lock) before the call fails.
constexpr int kGitLockWaitMs = 2000;
// Whether git failed on a lock file of another git or a ref it moved meanwhile.
bool busyWithAnotherGit(const ProcessResult& result);

// Reports a failed git call through text-out and gives its result code:
// `otherwise` unless git's words name a more particular cause.
scc::Long gitFailure(Context& context, const ProcessResult& result, const std::string& what,
                     scc::Long otherwise);

// SCC_STATUS_* of each target, from git; false when git failed (the message
// is out, *failure holds the code).  With `behind`, how many commits the
// branch is behind its upstream as of the last fetch (0 without one).
bool queryStatuses(Context& context, const std::vector<Target>& targets,
                   std::vector<scc::Long>* statuses, scc::Long* failure, int* behind = nullptr);

// Which targets git tracks, from the index alone (no look at the work tree):
// false when git failed.
bool trackedTargets(Context& context, const std::vector<Target>& targets,
                    std::vector<bool>* tracked, scc::Long* failure);

// files.cpp: whole files over platform/files.h.
bool readFile(const std::string& path, std::string* content);
// Writes a new file and moves it over `path`, so readers see either the
// old or the new content.
bool replaceFile(const std::string& path, const std::string& content);
// A scratch file of this process in `folder`, of a `kind` ("index"), made
// unique by `token`; its name says which process of which machine made it.
std::string scratchFile(const std::string& folder, const char* kind, const void* token);
// Removes the scratch files in `folder` of processes of this machine that
// have ended (killed while they committed or saved the list).
void removeLeftovers(const std::string& folder);

}  // namespace revgit
