// One revgit context per SccInitialize: everything a session knows.  Two
// contexts share nothing, so they may be used on different threads.
#pragma once

#include <string>
#include <vector>

#include "platform/mutex.h"
#include "providers/git/git_program.h"
#include "providers/git/system.h"
#include "revbridge/scc_api.h"

namespace revgit {

struct Context {
  std::string gitProgram;  // UTF-8, as findGit found it
  LocalEncoding encoding;
  scc::TextOutProc textOut = nullptr;
  bool projectOpen = false;
  std::string top;     // the work tree, canonical
  std::string gitDir;  // its repository folder, canonical
  std::string user;    // UTF-8
};

// One name of a file command, resolved against the open work tree.
struct Target {
  const char* name = nullptr;  // as the caller gave it
  std::string path;            // canonical, UTF-8
  std::string relative;        // to the top of the work tree, '/' separators
  scc::Long error = scc::SCC_OK;
};

// A path from git or the file system as UTF-8 text for a message.
std::string shown(const Context& context, const std::string& path);

// Messages through the caller's text-out callback, one per line of `utf8`.
void say(Context& context, scc::Long type, const std::string& utf8);

// git with the options every call carries, run in `folder`.
ProcessResult runGit(const Context& context, const std::string& folder,
                     const std::vector<std::string>& args, const Environment& extra = {});

// Reports a failed git call through text-out and gives its result code:
// `otherwise` unless git's words name a more particular cause.
scc::Long gitFailure(Context& context, const ProcessResult& result, const std::string& what,
                     scc::Long otherwise);

// Resolves every name; a name that fails gets its error and a message.
std::vector<Target> resolveTargets(Context& context, scc::Long count, char** names);

// SCC_STATUS_* of each target, from one git call; false when git failed
// (the message is out, *failure holds the code).
bool queryStatuses(Context& context, const std::vector<Target>& targets,
                   std::vector<scc::Long>* statuses, scc::Long* failure);

// The files this repository has checked out, kept in its git folder: pairs
// of relative path and user.
struct Checkout {
  std::string relative;
  std::string user;
};
std::vector<Checkout> loadCheckouts(const Context& context);
// Held across a load, change and save of the list, so that contexts of this
// process working on one repository do not lose each other's changes.
platform::Mutex& checkoutsMutex();
bool saveCheckouts(const Context& context, const std::vector<Checkout>& checkouts);

// Copies `utf8` in the locale's encoding into `buffer` of `size` bytes;
// false (buffer untouched) when it does not fit.
bool copyOut(const Context& context, const std::string& utf8, char* buffer, std::size_t size);
// The same for a path from git or the file system, in the platform's spelling.
bool copyPathOut(const Context& context, const std::string& path, char* buffer, std::size_t size);
bool copyBytes(const std::string& text, char* buffer, std::size_t size);

}  // namespace revgit
