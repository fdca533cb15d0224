// Running git, reporting its failures, and reading the state of a work tree.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "providers/git/context.h"

namespace revgit {
namespace {

const char kCheckoutsFile[] = "revgit-checkouts";

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> splitNul(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// The text after the first `count` blanks of a porcelain record.
bool fieldsThenPath(const std::string& record, int count, std::string* path) {
  std::size_t at = 0;
  for (int i = 0; i < count; ++i) {
    at = record.find(' ', at);
    if (at == std::string::npos) return false;
    ++at;
  }
  *path = record.substr(at);
  return true;
}

struct Entry {
  char kind = 0;  // '1' and '2' changed, 'u' unmerged, '?' untracked, '!' ignored
  char index = '.';
  char tree = '.';
};

// Parses `git status --porcelain=v2 -z`.  Folders reported whole (untracked
// or ignored, "name/") go to `folders`.
void parseStatus(const std::string& output, std::unordered_map<std::string, Entry>* entries,
                 std::vector<std::string>* folders) {
  std::vector<std::string> records = splitNul(output);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string& record = records[i];
    if (record.size() < 2 || record[1] != ' ') continue;
    Entry entry;
    entry.kind = record[0];
    std::string path;
    bool ok = false;
    switch (entry.kind) {
      case '1':
        ok = fieldsThenPath(record, 8, &path);
        break;
      case '2':
        ok = fieldsThenPath(record, 9, &path);
        ++i;  // the original name follows as a record of its own
        break;
      case 'u':
        ok = fieldsThenPath(record, 10, &path);
        break;
      case '?':
      case '!':
        path = record.substr(2);
        ok = true;
        break;
      default:
        break;
    }
    if (!ok || path.empty()) continue;
    if (entry.kind == '1' || entry.kind == '2' || entry.kind == 'u') {
      if (record.size() < 4) continue;
      entry.index = record[2];
      entry.tree = record[3];
    }
    if ((entry.kind == '?' || entry.kind == '!') && path.back() == '/') {
      folders->push_back(pathKey(path));
    } else if (entry.kind == '?' || entry.kind == '!') {
      // A file removed from the index but kept is reported twice: as a
      // deletion and as untracked.  The deletion counts.
      entries->emplace(pathKey(path), entry);
    } else {
      (*entries)[pathKey(path)] = entry;
    }
  }
}

constexpr scc::Long kEdited =
    scc::SCC_STATUS_MODIFIED | scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER;

scc::Long statusOfEntry(const Entry& entry) {
  switch (entry.kind) {
    case 'u':
      return scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_MERGED | kEdited;
    case '1':
    case '2':
      if (entry.index == 'D') return scc::SCC_STATUS_DELETED;
      if (entry.tree == 'D') return scc::SCC_STATUS_CONTROLLED | scc::SCC_STATUS_DELETED;
      return scc::SCC_STATUS_CONTROLLED | kEdited;
    default:
      return scc::SCC_STATUS_NOTCONTROLLED;
  }
}

// The deepest folder that holds every relative path ("" for the top).
std::string commonFolder(const std::vector<const Target*>& targets) {
  std::string common;
  bool first = true;
  for (const Target* target : targets) {
    std::size_t slash = target->relative.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : target->relative.substr(0, slash + 1);
    if (first) {
      common = folder;
      first = false;
      continue;
    }
    std::size_t same = 0;
    while (same < common.size() && same < folder.size() && common[same] == folder[same]) ++same;
    common.resize(same);
  }
  std::size_t slash = common.find_last_of('/');
  return slash == std::string::npos ? "" : common.substr(0, slash);
}

}  // namespace

std::string shown(const Context& context, const std::string& path) {
  std::string local = context.encoding.pathFromGit(nativePath(path));
  std::string utf8;
  return context.encoding.toUtf8(local.c_str(), &utf8) ? utf8 : local;
}

void say(Context& context, scc::Long type, const std::string& utf8) {
  if (context.textOut == nullptr) return;
  std::size_t start = 0;
  while (start <= utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    std::string line = utf8.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty()) {
      std::string text = context.encoding.fromUtf8(line);
      context.textOut(text.c_str(), type);
    }
    start = end + 1;
  }
}

ProcessResult runGit(const Context& context, const std::string& folder,
                     const std::vector<std::string>& args, const Environment& extra) {
  std::vector<std::string> argv = {
      "--no-pager", "--literal-pathspecs", "-c", "core.quotepath=off",      "-c", "color.ui=false",
      "-c",         "core.editor=:",       "-c", "advice.statusHints=false"};
  argv.insert(argv.end(), args.begin(), args.end());
  Environment environment = {
      {"GIT_TERMINAL_PROMPT", "0"}, {"LC_ALL", "C"},     {"LANGUAGE", ""},
      {"GIT_PAGER", "cat"},         {"PAGER", "cat"},    {"GIT_EDITOR", ":"},
      {"GIT_OPTIONAL_LOCKS", "0"},  {"GIT_DIR", ""},     {"GIT_WORK_TREE", ""},
      {"GIT_INDEX_FILE", ""},       {"GIT_ASKPASS", ""}, {"SSH_ASKPASS", ""},
      {"GIT_EXTERNAL_DIFF", ""},    {"GIT_PREFIX", ""},
  };
  auto set = [&](const std::pair<std::string, std::string>& change) {
    auto same = [&](const std::pair<std::string, std::string>& e) {
      return e.first == change.first;
    };
    environment.erase(std::remove_if(environment.begin(), environment.end(), same),
                      environment.end());
    environment.push_back(change);
  };
  // Once a project is open every call names its repository, so a work tree
  // whose git folder went away is an error, not a lookup in the folders above.
  if (context.projectOpen) {
    set({"GIT_DIR", context.gitDir});
    set({"GIT_WORK_TREE", context.top});
  }
  for (const auto& change : extra) set(change);
  if (folder != "." && !isDirectory(folder)) {
    ProcessResult missing;
    missing.noFolder = true;
    missing.error = "no folder " + shown(context, folder);
    return missing;
  }
  return runProcess(context.gitProgram, argv, folder, environment);
}

scc::Long gitFailure(Context& context, const ProcessResult& result, const std::string& what,
                     scc::Long otherwise) {
  if (result.noFolder) {
    say(context, scc::SCC_MSG_ERROR, "revgit: git was not run: " + result.error);
    return otherwise;
  }
  if (!result.started) {
    say(context, scc::SCC_MSG_ERROR,
        "revgit: git could not be started (" + result.error +
            "); install git or name it in the registry value " + kGitPathValue + " of HKLM\\" +
            kRegistryKey);
    return otherwise;
  }
  say(context, scc::SCC_MSG_ERROR,
      "revgit: git " + what + " failed (exit code " + std::to_string(result.exitCode) + ")");
  // git writes some refusals ("nothing to commit") to standard output.
  std::string words = result.err.empty() ? result.out : result.err;
  say(context, scc::SCC_MSG_ERROR, words);
  if (contains(words, "index.lock") || contains(words, "Unable to create")) {
    return scc::SCC_E_ACCESSFAILURE;
  }
  if (contains(words, "not a git repository")) return scc::SCC_E_FILENOTCONTROLLED;
  if (contains(words, "nothing to commit") || contains(words, "nothing added to commit") ||
      contains(words, "no changes added to commit")) {
    return scc::SCC_E_OPNOTPERFORMED;
  }
  if (contains(words, "unmerged") || contains(words, "during a merge") ||
      contains(words, "conflict")) {
    return scc::SCC_E_CHECKINCONFLICT;
  }
  if (contains(words, "did not match any file")) return scc::SCC_E_FILENOTCONTROLLED;
  return otherwise;
}

std::vector<Target> resolveTargets(Context& context, scc::Long count, char** names) {
  std::vector<Target> targets(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    Target& target = targets[i];
    target.name = names != nullptr ? names[i] : nullptr;
    std::string utf8;
    if (target.name == nullptr || target.name[0] == '\0') {
      target.error = scc::SCC_E_INVALIDFILEPATH;
      say(context, scc::SCC_MSG_ERROR, "revgit: a file name is missing");
      continue;
    }
    if (!context.encoding.pathToGit(target.name, &utf8)) {
      target.error = scc::SCC_E_INVALIDFILEPATH;
      say(context, scc::SCC_MSG_ERROR,
          std::string("revgit: a file name is no text in the locale's encoding"));
      continue;
    }
    target.path = canonicalPath(utf8);
    bool inside = relativePath(context.top, target.path, &target.relative);
    if (!inside || target.relative.empty()) {
      target.error = scc::SCC_E_FILENOTCONTROLLED;
      say(context, scc::SCC_MSG_ERROR,
          "revgit: " + shown(context, target.path) +
              (inside ? " is the work tree itself, not a file in it"
                      : " lies outside the work tree " + shown(context, context.top)));
    }
  }
  return targets;
}

bool queryStatuses(Context& context, const std::vector<Target>& targets,
                   std::vector<scc::Long>* statuses, scc::Long* failure) {
  statuses->assign(targets.size(), scc::SCC_STATUS_NOTCONTROLLED);
  std::vector<const Target*> inside;
  for (const Target& target : targets) {
    if (target.error == scc::SCC_OK) inside.push_back(&target);
  }
  if (inside.empty()) return true;
  // A few files are named as they are; a batch by the folder that holds
  // them all, so the command line stays short.
  std::vector<std::string> args = {
      "status", "--porcelain=v2", "-z", "--untracked-files=normal", "--ignored=traditional", "--"};
  if (inside.size() <= 32) {
    for (const Target* target : inside) args.push_back(target->relative);
  } else {
    std::string folder = commonFolder(inside);
    args.push_back(folder.empty() ? "." : folder);
  }
  ProcessResult result = runGit(context, context.top, args);
  if (!result.started || result.exitCode != 0) {
    *failure = gitFailure(context, result, "status", scc::SCC_E_NONSPECIFICERROR);
    return false;
  }
  std::unordered_map<std::string, Entry> entries;
  std::vector<std::string> folders;
  parseStatus(result.out, &entries, &folders);
  std::unordered_map<std::string, const Checkout*> checkedOut;
  std::vector<Checkout> checkouts = loadCheckouts(context);
  for (const Checkout& checkout : checkouts) checkedOut[pathKey(checkout.relative)] = &checkout;

  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Target& target = targets[i];
    if (target.error != scc::SCC_OK) continue;
    scc::Long status = scc::SCC_STATUS_NOTCONTROLLED;
    std::string key = pathKey(target.relative);
    auto found = entries.find(key);
    if (found != entries.end()) {
      status = statusOfEntry(found->second);
    } else {
      bool inFolder = std::any_of(folders.begin(), folders.end(), [&](const std::string& f) {
        return key.compare(0, f.size(), f) == 0;
      });
      // Unchanged tracked files are the ones git does not mention.
      if (!inFolder && isFile(target.path)) status = scc::SCC_STATUS_CONTROLLED;
    }
    auto out = checkedOut.find(key);
    if (out != checkedOut.end() && (status & scc::SCC_STATUS_CONTROLLED) != 0) {
      status |= out->second->user == context.user
                    ? scc::SCC_STATUS_CHECKEDOUT | scc::SCC_STATUS_OUTBYUSER
                    : scc::SCC_STATUS_OUTOTHER;
    }
    (*statuses)[i] = status;
  }
  return true;
}

platform::Mutex& checkoutsMutex() {
  static platform::Mutex mutex;
  return mutex;
}

std::vector<Checkout> loadCheckouts(const Context& context) {
  std::vector<Checkout> checkouts;
  std::string content;
  if (!readFile(context.gitDir + "/" + kCheckoutsFile, &content)) return checkouts;
  std::vector<std::string> fields = splitNul(content);
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    checkouts.push_back({fields[i], fields[i + 1]});
  }
  return checkouts;
}

bool saveCheckouts(const Context& context, const std::vector<Checkout>& checkouts) {
  std::string content;
  for (const Checkout& checkout : checkouts) {
    content += checkout.relative;
    content += '\0';
    content += checkout.user;
    content += '\0';
  }
  std::string path = context.gitDir + "/" + kCheckoutsFile;
  if (checkouts.empty()) return removeFile(path);
  return replaceFile(path, content);
}

bool copyOut(const Context& context, const std::string& utf8, char* buffer, std::size_t size) {
  return copyBytes(context.encoding.fromUtf8(utf8), buffer, size);
}

bool copyPathOut(const Context& context, const std::string& path, char* buffer, std::size_t size) {
  return copyBytes(context.encoding.pathFromGit(nativePath(path)), buffer, size);
}

bool copyBytes(const std::string& text, char* buffer, std::size_t size) {
  if (buffer == nullptr || text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace revgit
