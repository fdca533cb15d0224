// SPDX-License-Identifier: Apache-2.0
// What every provider's context holds for its caller, and what a provider
// does with it alike: messages, paths shown and copied out, the caller's
// file names resolved against the open project.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/local_text.h"
#include "providers/common/text_out.h"
#include "revbridge/scc_api.h"

namespace providers {
inline namespace session {

// The part of a provider's context every provider has.  A provider's
// Context derives from it, so these functions take it as it is.
struct Session {
  // `name` starts every message ("revgit"); `program` is the program the
  // provider runs ("git"); `tree` is what the project's folder is called
  // in messages ("work tree").
  Session(const char* providerName, const char* programName, const char* treeName)
      : name(providerName), program(programName), tree(treeName) {}
  const char* name;
  const char* program;
  const char* tree;
  platform::LocalEncoding encoding;
  scc::TextOutProc textOut = nullptr;
  bool projectOpen = false;
  std::string top;   // the open project's folder, canonical
  std::string user;  // UTF-8: the caller's
};

// Where messages of this session go.
inline TextOut textOut(const Session& session) { return {session.textOut, &session.encoding}; }

// Messages through the caller's text-out callback, one per line of `utf8`.
inline void say(const Session& session, scc::Long type, const std::string& utf8) {
  textOut(session).say(type, utf8);
}

// Diffs and histories for text-out, as the program writes them: up to
// 8 MiB per call, then one line says what was left out.
inline ShownText shownText(const Session& session, scc::Long type, const char* what) {
  return ShownText(textOut(session), type, session.name, what);
}

// A path from the program or the file system as UTF-8 text for a message.
std::string shown(const Session& session, const std::string& path);

// Copies `utf8` in the locale's encoding into `buffer` of `size` bytes;
// false (buffer untouched) when it does not fit.
bool copyOut(const Session& session, const std::string& utf8, char* buffer, std::size_t size);
// The same for a path from the program or the file system, in the
// platform's spelling.
bool copyPathOut(const Session& session, const std::string& path, char* buffer, std::size_t size);
bool copyBytes(const std::string& text, char* buffer, std::size_t size);

// SccCloseProject: the project closed and text-out forgotten;
// SCC_E_PROJNOTOPEN when none was open.
scc::Long closeProject(Session& session);

// SCC_OK when a project is open; otherwise says so and gives the code to return.
scc::Long requireOpen(const Session& session);

// The last error met wins; files without trouble go on.
struct Outcome {
  scc::Long code = scc::SCC_OK;
  void fail(scc::Long error) { code = error; }
};

// One name of a file command, resolved against the open project.
struct Target {
  const char* name = nullptr;  // as the caller gave it
  std::string path;            // canonical folder and the entry's own name, UTF-8
  std::string relative;        // to the project's top, '/' separators
  scc::Long error = scc::SCC_OK;
};

// Resolves every name; a name that fails gets its error and a message.  A
// symbolic link is an entry of its own: only the folders on the way to it
// are resolved.
std::vector<Target> resolveTargets(const Session& session, scc::Long count, char** names);

// SccQueryInfo's start: every status SCC_STATUS_INVALID, then the names
// resolved without messages (a name outside the project is simply not
// controlled).  SCC_OK, or the code to return.
scc::Long startQueryInfo(Session& session, scc::Long count, char** names, scc::Long* statuses,
                         std::vector<Target>* targets);

// The same, each name that did not resolve counted as a failure.
std::vector<Target> resolve(const Session& session, scc::Long count, char** names,
                            Outcome& outcome);

// The project folder the caller named, canonical, in `*folder`; false
// (with a message) when it is missing, no text or no folder.
bool resolveFolder(const Session& session, const char* localPath, std::string* folder);

// A target as messages name it: relative to the project's top.
std::string display(const Session& session, const Target& target);

// `target` refused with `code`, counted in `outcome`, and why said.
void reject(const Session& session, Outcome& outcome, Target& target, scc::Long code,
            const std::string& why);

// Why SccAdd refuses a resolved file of `status` with `options`
// (SCC_FILETYPE_*): its code, and `*why` for the message; SCC_OK when it
// may be added.
scc::Long refusesAdd(const Session& session, const Target& target, scc::Long status,
                     scc::Long options, std::string* why);

// The deepest folder that holds every relative path ("" for the top).
std::string commonFolder(const std::vector<const Target*>& targets);

// `text` without the line ends at its end.
inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// `args`, then "--" and the paths.
inline std::vector<std::string> withPaths(std::vector<std::string> args,
                                          const std::vector<std::string>& paths) {
  args.push_back("--");
  args.insert(args.end(), paths.begin(), paths.end());
  return args;
}

}  // namespace session
}  // namespace providers
