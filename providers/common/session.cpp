// SPDX-License-Identifier: Apache-2.0
#include "providers/common/session.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace providers {
// Turns the caller's file names into targets under the open project and tells the caller what is
// wrong with them. resolveTargets does the work; resolve adds its errors to an outcome, and
// startQueryInfo runs it in silence. Each target carries its own error, so one bad name does not
// stop the rest, and `error` must be checked before the paths are used. Names are measured against
// `top`, which closeProject leaves in place, so `projectOpen` alone says whether a project is
// open.
inline namespace session {

// The path goes into the locale's encoding and back, so a message shows it as that encoding can
// hold it. If the way back fails, the local bytes are returned as they are.
std::string shown(const Session& session, const std::string& path) {
  std::string local = session.encoding.pathFromUtf8(platform::nativePath(path));
  std::string utf8;
  return session.encoding.toUtf8(local.c_str(), &utf8) ? utf8 : local;
}

bool copyOut(const Session& session, const std::string& utf8, char* buffer, std::size_t size) {
  return copyBytes(session.encoding.fromUtf8(utf8), buffer, size);
}

bool copyPathOut(const Session& session, const std::string& path, char* buffer, std::size_t size) {
  return copyBytes(session.encoding.pathFromUtf8(platform::nativePath(path)), buffer, size);
}

bool copyBytes(const std::string& text, char* buffer, std::size_t size) {
  // The terminator needs room too: a text of 10 bytes takes a buffer of 11. The test comes before
  // the copy, so a short buffer is never partly written.
  if (buffer == nullptr || text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

scc::Long closeProject(Session& session) {
  if (!session.projectOpen) return scc::SCC_E_PROJNOTOPEN;
  session.projectOpen = false;
  session.textOut = nullptr;
  return scc::SCC_OK;
}

scc::Long requireOpen(const Session& session) {
  if (session.projectOpen) return scc::SCC_OK;
  say(session, scc::SCC_MSG_ERROR, std::string(session.name) + ": no project is open");
  return scc::SCC_E_PROJNOTOPEN;
}

std::vector<Target> resolveTargets(const Session& session, scc::Long count, char** names) {
  // A negative count gives an empty list. A name that fails keeps its slot, so `targets[i]`
  // belongs to `names[i]` throughout.
  std::vector<Target> targets(count > 0 ? static_cast<std::size_t>(count) : 0);
  platform::EntryResolver resolver;
  std::string utf8;
  const std::string who = std::string(session.name) + ": ";
  for (std::size_t i = 0; i < targets.size(); ++i) {
    Target& target = targets[i];
    target.name = names != nullptr ? names[i] : nullptr;
    if (target.name == nullptr || target.name[0] == '\0') {
      target.error = scc::SCC_E_INVALIDFILEPATH;
      say(session, scc::SCC_MSG_ERROR, who + "a file name is missing");
      continue;
    }
    if (!session.encoding.pathToUtf8(target.name, &utf8)) {
      target.error = scc::SCC_E_INVALIDFILEPATH;
      say(session, scc::SCC_MSG_ERROR, who + "a file name is no text in the locale's encoding");
      continue;
    }
    target.path = resolver.resolve(utf8);
    bool inside = platform::relativePath(session.top, target.path, &target.relative);
    // The project's top resolves as inside with an empty relative path. It is refused as well,
    // since a file command needs an entry below the top.
    if (!inside || target.relative.empty()) {
      target.error = scc::SCC_E_FILENOTCONTROLLED;
      say(session, scc::SCC_MSG_ERROR,
          who + shown(session, target.path) +
              (inside ? " is the " + std::string(session.tree) + " itself, not a file in it"
                      : " lies outside the " + std::string(session.tree) + " " +
                            shown(session, session.top)));
    }
  }
  return targets;
}

scc::Long startQueryInfo(Session& session, scc::Long count, char** names, scc::Long* statuses,
                         std::vector<Target>* targets) {
  if (statuses == nullptr || count < 0) return scc::SCC_E_NONSPECIFICERROR;
  // Filled before the project is checked, so the caller finds defined statuses even when no
  // project is open.
  std::fill(statuses, statuses + count, scc::SCC_STATUS_INVALID);
  if (!session.projectOpen) return scc::SCC_E_PROJNOTOPEN;
  scc::TextOutProc textOut = session.textOut;
  // Text-out is put aside while the names are resolved and restored right after. A return between
  // the two would leave the session mute.
  session.textOut = nullptr;
  *targets = resolveTargets(session, count, names);
  session.textOut = textOut;
  return scc::SCC_OK;
}

std::vector<Target> resolve(const Session& session, scc::Long count, char** names,
                            Outcome& outcome) {
  std::vector<Target> targets = resolveTargets(session, count, names);
  // The errors are taken in the order of the names, so when the first and third names fail, the
  // outcome holds the third one's code.
  for (const Target& target : targets) {
    if (target.error != scc::SCC_OK) outcome.fail(target.error);
  }
  return targets;
}

bool resolveFolder(const Session& session, const char* localPath, std::string* folder) {
  std::string utf8;
  const std::string who = std::string(session.name) + ": ";
  if (localPath == nullptr || localPath[0] == '\0' ||
      !session.encoding.pathToUtf8(localPath, &utf8)) {
    say(session, scc::SCC_MSG_ERROR, who + "the project folder is missing or no text");
    return false;
  }
  *folder = platform::canonicalPath(utf8);
  if (!platform::isDirectory(*folder)) {
    say(session, scc::SCC_MSG_ERROR, who + "no folder " + shown(session, utf8));
    return false;
  }
  return true;
}

std::string display(const Session& session, const Target& target) {
  // The relative path is empty for the project's top itself, so the full path is shown instead of
  // nothing.
  return shown(session, target.relative.empty() ? target.path : target.relative);
}

void reject(const Session& session, Outcome& outcome, Target& target, scc::Long code,
            const std::string& why) {
  // Marking the target as well as the outcome lets later steps that check `error` pass over this
  // file.
  target.error = code;
  outcome.fail(code);
  say(session, scc::SCC_MSG_ERROR,
      std::string(session.name) + ": " + display(session, target) + ": " + why);
}

scc::Long refusesAdd(const Session& session, const Target& target, scc::Long status,
                     scc::Long options, std::string* why) {
  auto has = [](scc::Long bits, scc::Long bit) { return (bits & bit) != 0; };
  // The file's presence is tested first, so a controlled file missing from the disk is reported as
  // missing, not as already controlled.
  if (!platform::isFileEntry(target.path)) {
    *why = "no such file";
    return scc::SCC_E_FILENOTEXIST;
  }
  if (has(status, scc::SCC_STATUS_CONTROLLED)) {
    *why = "already under " + std::string(session.program) + "'s control";
    return scc::SCC_E_FILEALREADYEXISTS;
  }
  if (has(options, scc::SCC_FILETYPE_TEXT) && has(options, scc::SCC_FILETYPE_BINARY)) {
    *why = "both text and binary";
    return scc::SCC_E_TYPENOTSUPPORTED;
  }
  return scc::SCC_OK;
}

std::string commonFolder(const std::vector<const Target*>& targets) {
  std::string common;
  bool first = true;
  for (const Target* target : targets) {
    std::size_t slash = target->relative.find_last_of('/');
    // The folder keeps its final slash so that a complete match survives the cut at the end:
    // "src/a/" and "src/a/b/" share "src/a/", which gives "src/a".
    std::string folder = slash == std::string::npos ? "" : target->relative.substr(0, slash + 1);
    // An empty `common` is a real result once a file lies at the top, so a flag marks the first
    // target instead.
    if (first) {
      common = folder;
      first = false;
      continue;
    }
    std::size_t same = 0;
    while (same < common.size() && same < folder.size() && common[same] == folder[same]) ++same;
    common.resize(same);
  }
  // The comparison goes by characters and may stop inside a name. "src/ab/" and "src/ac/" share
  // "src/a", and cutting at the last slash leaves "src". With no slash left, or no targets, the
  // answer is the top.
  std::size_t slash = common.find_last_of('/');
  return slash == std::string::npos ? "" : common.substr(0, slash);
}

}  // namespace session
}  // namespace providers
