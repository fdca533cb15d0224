// SPDX-License-Identifier: Apache-2.0
// A provider library for the tests: it exports the SCC entry points, writes
// every call with its arguments to a journal, and answers as a configuration
// file tells it.  Both files live in the folder named by SCCTEST_DIR:
//
//   journal  one line per event: the entry point, then tab-separated
//            key=value pairs.  Values: decimal numbers, pointers as 0x... or
//            null, texts in double quotes (\\ \" \t \n and \xHH for other
//            bytes outside printable ASCII), name lists as [..,..].
//            Loading and unloading the library write "Load" (with the
//            library's pointer width in bits) and "Unload".
//   config   key=value lines, read afresh at every call:
//            result.<EntryPoint>=<code>           result of that entry point (default 0)
//            init.name / init.auxLabel=<text>     what SccInitialize reports
//            init.caps=<number>                   capabilities (0x.. or decimal)
//            init.context=<number>                the context it hands out
//            init.unterminated=1                  fill name and label without a terminator
//            message.<EntryPoint>.<n>=<type> <text>   text-out messages sent during that
//                                                 call, n = 1, 2, ...; text <null> is a null
//                                                 pointer
//            message.<EntryPoint>.repeat=<n>      n further messages "message <i>" of type 1
//            open.<field>=<text>                  what SccOpenProject writes into user,
//                                                 projectName, localPath or auxProjPath
//            projpath.<field>=<text>              what SccGetProjPath writes into its buffers
//            projpath.isNew=<0|1>                 what it writes into *pbNew
//            projpath.unterminated=1 / open.unterminated=1   fill the four texts to the end
//            queryinfo.status=<s1>,<s2>,...       statuses written for the first files
//            options.<command>=<number>           pointer left in the option slot
//            options.<command>=new                a pointer never handed out before, at
//                                                 every call (never dereferenced)
//            options.any=<value>                  the same for every command without a key
//            populate.keep=<n> / populate.remove=<n>   names reported as keep-<i> / remove-<i>
//            populate.call.<n>=<keep 0|1> <name or <null>>  further single callbacks
//            populate.interleave=<n>             after those, n rounds of a populate callback
//                                                 and a text-out message (see
//                                                 SccPopulateList), journaled once
//            populate.callerData=<number>         caller data handed to the callback in
//                                                 place of the one SccPopulateList received
//            process.locale=<name>                setlocale(LC_ALL, name) for the whole
//                                                 process at SccInitialize and SccOpenProject,
//                                                 after journaling the process locale as it
//                                                 was (key "locale")
//            process.setenv=<NAME>=<value>        setenv for the whole process at the same
//                                                 points, after process.locale
//            load.sleep=<s> / unload.sleep=<s>    sleep that many seconds while the library
//                                                 is loaded or unloaded, after journaling it
//            fault.<EntryPoint>=crash | exit <n> | hang   misbehave in that call, after
//                                                 journaling it: write through a null
//                                                 pointer, end the process with code n, or
//                                                 never return (only for a provider host);
//                                                 fault.Load: the same while the library
//                                                 loads
//            shell.<EntryPoint>=<command>         run the command with std::system in that
//                                                 call, before any fault (what it starts
//                                                 in the background inherits the process's
//                                                 standard output and error)
//
// Variants without some entry points are built from this file with
// RECORDING_NO_INITIALIZE, RECORDING_NO_GETVERSION, RECORDING_NO_UNINITIALIZE
// and RECORDING_MINIMAL (only SccInitialize and SccUninitialize).
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "revbridge/scc_api.h"

#ifndef RECORDING_VARIANT
#define RECORDING_VARIANT "recording_provider"
#endif

#define SCC_ENTRY extern "C" PLATFORM_EXPORT scc::Long PLATFORM_CDECL

namespace {

using scc::Long;

std::string folder() {
  const char* dir = std::getenv("SCCTEST_DIR");
  return dir != nullptr ? dir : ".";
}

std::map<std::string, std::string> readConfig() {
  std::map<std::string, std::string> config;
  std::FILE* in = std::fopen((folder() + "/config").c_str(), "rb");
  if (in == nullptr) return config;
  std::string line;
  int c;
  auto take = [&]() {
    std::size_t eq = line.find('=');
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (eq != std::string::npos) config[line.substr(0, eq)] = line.substr(eq + 1);
    line.clear();
  };
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '\n') {
      take();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  take();
  std::fclose(in);
  return config;
}

struct Config {
  std::map<std::string, std::string> values = readConfig();

  bool has(const std::string& key) const { return values.count(key) != 0; }
  std::string text(const std::string& key, const std::string& fallback = "") const {
    auto it = values.find(key);
    return it != values.end() ? it->second : fallback;
  }
  long long number(const std::string& key, long long fallback = 0) const {
    auto it = values.find(key);
    return it != values.end() ? std::strtoll(it->second.c_str(), nullptr, 0) : fallback;
  }
};

std::string quoted(const char* text) {
  if (text == nullptr) return "null";
  std::string out = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string pointer(const void* p) {
  if (p == nullptr) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
  return text;
}

std::string names(Long count, char** list) {
  if (list == nullptr) return "null";
  std::string out = "[";
  for (Long i = 0; i < count; ++i) {
    if (i > 0) out += ",";
    out += quoted(list[i]);
  }
  return out + "]";
}

[[maybe_unused]] std::string words(Long count, const Long* list) {
  if (list == nullptr) return "null";
  std::string out = "[";
  for (Long i = 0; i < count; ++i) {
    if (i > 0) out += ",";
    out += std::to_string(list[i]);
  }
  return out + "]";
}

class Entry {
 public:
  explicit Entry(const char* name) : line_(name) { add("lib", RECORDING_VARIANT); }
  Entry& add(const char* key, const std::string& value) {
    line_ += '\t';
    line_ += key;
    line_ += '=';
    line_ += value;
    return *this;
  }
  Entry& add(const char* key, long long value) { return add(key, std::to_string(value)); }
  // The four texts of a project's identity, in their order.
  Entry& identity(const char* user, const char* projectName, const char* localPath,
                  const char* auxProjPath) {
    return add("user", quoted(user))
        .add("projectName", quoted(projectName))
        .add("localPath", quoted(localPath))
        .add("auxProjPath", quoted(auxProjPath));
  }
  void write() {
    std::FILE* out = std::fopen((folder() + "/journal").c_str(), "ab");
    if (out == nullptr) return;
    line_ += '\n';
    std::fwrite(line_.data(), 1, line_.size(), out);
    std::fclose(out);
  }

 private:
  std::string line_;
};

void misbehave(const Config& config, const char* entry);

// Writes Load and Unload to the journal, so tests see the library released;
// fault.Load makes the load itself misbehave.
struct LoadWitness {
  LoadWitness() {
    Entry("Load").add("bits", static_cast<long long>(sizeof(void*) * 8)).write();
    sleepFor("load.sleep");
    misbehave(Config(), "Load");
  }
  ~LoadWitness() {
    Entry("Unload").write();
    sleepFor("unload.sleep");
  }
  static void sleepFor(const char* key) {
    long long seconds = Config().number(key);
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
  }
} loadWitness;

[[maybe_unused]] int defaultContext;
// Set by SccOpenProject and read by every call, on whatever thread the
// bridge makes it.
std::atomic<scc::TextOutProc> textOut{nullptr};

// Sends the messages configured for an entry point through the text-out
// callback that SccOpenProject received.
void sendMessages(const Config& config, const char* entry) {
  std::vector<std::pair<Long, std::string>> messages;
  std::vector<bool> nulls;
  for (int n = 1;; ++n) {
    std::string key = std::string("message.") + entry + "." + std::to_string(n);
    if (!config.has(key)) break;
    std::string value = config.text(key);
    std::size_t blank = value.find(' ');
    Long type = static_cast<Long>(std::strtol(value.substr(0, blank).c_str(), nullptr, 0));
    std::string text = blank != std::string::npos ? value.substr(blank + 1) : std::string();
    messages.emplace_back(type, text);
    nulls.push_back(text == "<null>");
  }
  long long repeat = config.number(std::string("message.") + entry + ".repeat");
  for (long long i = 1; i <= repeat; ++i) {
    messages.emplace_back(1, "message " + std::to_string(i));
    nulls.push_back(false);
  }
  scc::TextOutProc callback = textOut.load();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (callback == nullptr) {
      Entry("TextOut").add("entry", entry).add("callback", "null").write();
      continue;
    }
    Long returned = callback(nulls[i] ? nullptr : messages[i].second.c_str(), messages[i].first);
    Entry("TextOut")
        .add("entry", entry)
        .add("type", messages[i].first)
        .add("returned", returned)
        .write();
  }
}

// The process locale as the C library reports it (every category).
std::string processLocale() {
  const char* name = std::setlocale(LC_ALL, nullptr);
  return quoted(name);
}

// Changes the locale of the whole process, as any library may do.
void applyProcessLocale(const Config& config) {
  if (config.has("process.locale")) std::setlocale(LC_ALL, config.text("process.locale").c_str());
  std::string assignment = config.text("process.setenv");
  std::size_t eq = assignment.find('=');
  if (eq != std::string::npos) {
#ifdef _WIN32
    _putenv_s(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str());
#else
    setenv(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str(), 1);
#endif
  }
}

// A pointer the compiler cannot prove null, so the write through it is made.
int* volatile nowhere = nullptr;

// What a faulty provider does in an entry point (fault.<EntryPoint>).  In a
// sanitizer build too the null write must be a real fault, not a report.
__attribute__((no_sanitize("undefined"))) void misbehave(const Config& config, const char* entry) {
  std::string command = config.text(std::string("shell.") + entry);
  if (!command.empty() && std::system(command.c_str()) == -1) std::perror("shell");
  std::string fault = config.text(std::string("fault.") + entry);
  if (fault == "crash") {
    *nowhere = 1;
  } else if (fault.compare(0, 5, "exit ") == 0) {
    std::exit(std::atoi(fault.c_str() + 5));
  } else if (fault == "hang") {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
}

Long resultOf(const Config& config, const char* entry) {
  misbehave(config, entry);
  return static_cast<Long>(config.number(std::string("result.") + entry, 0));
}

// Writes a configured text into a 261-byte buffer of the bridge.
[[maybe_unused]] void fill(const Config& config, const std::string& key, char* buffer) {
  if (config.has(key)) {
    std::string value = config.text(key);
    std::snprintf(buffer, scc::kTextSize, "%s", value.c_str());
  }
}

void fillToTheEnd(char* buffer, char c) { std::memset(buffer, c, scc::kTextSize); }

// What SccOpenProject ("open") or SccGetProjPath ("projpath") writes into
// the four identity texts: <prefix>.<field> values, or all four filled to
// the end without a terminator when <prefix>.unterminated is set.
[[maybe_unused]] void rewriteIdentity(const Config& config, const std::string& prefix, char mark,
                                      char* user, char* projectName, char* localPath,
                                      char* auxProjPath) {
  if (config.number(prefix + ".unterminated") != 0) {
    for (char* field : {user, projectName, localPath, auxProjPath}) fillToTheEnd(field, mark);
    return;
  }
  fill(config, prefix + ".user", user);
  fill(config, prefix + ".projectName", projectName);
  fill(config, prefix + ".localPath", localPath);
  fill(config, prefix + ".auxProjPath", auxProjPath);
}

// The common shape of the calls on a list of files.
[[maybe_unused]] Long filesCall(const char* entry, void* context, void* window, Long count,
                                char** list, const char* comment, bool hasComment, Long flags,
                                scc::Options options) {
  Config config;
  Entry line(entry);
  line.add("ctx", pointer(context))
      .add("hwnd", pointer(window))
      .add("n", count)
      .add("names", names(count, list));
  if (hasComment) line.add("comment", quoted(comment));
  line.add("flags", flags).add("opts", pointer(options)).write();
  sendMessages(config, entry);
  return resultOf(config, entry);
}

}  // namespace

#ifndef RECORDING_NO_INITIALIZE
SCC_ENTRY SccInitialize(void** context, scc::Window window, const char* callerName, char* sccName,
                        Long* capabilities, char* auxPathLabel, Long* checkoutCommentLength,
                        Long* commentLength) {
  Config config;
  Entry("SccInitialize")
      .add("ppctx", pointer(context))
      .add("hwnd", pointer(window))
      .add("caller", quoted(callerName))
      .add("name", pointer(sccName))
      .add("caps", pointer(capabilities))
      .add("aux", pointer(auxPathLabel))
      .add("cocl", pointer(checkoutCommentLength))
      .add("cl", pointer(commentLength))
      .add("locale", processLocale())
      .write();
  applyProcessLocale(config);
  if (context != nullptr) {
    *context =
        config.has("init.context")
            ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(config.number("init.context")))
            : &defaultContext;
  }
  if (config.number("init.unterminated") != 0) {
    if (sccName != nullptr) fillToTheEnd(sccName, 'N');
    if (auxPathLabel != nullptr) fillToTheEnd(auxPathLabel, 'A');
  } else {
    if (sccName != nullptr) {
      std::snprintf(sccName, scc::kTextSize, "%s",
                    config.text("init.name", "Recording Provider").c_str());
    }
    if (auxPathLabel != nullptr) {
      std::snprintf(auxPathLabel, scc::kTextSize, "%s",
                    config.text("init.auxLabel", "Aux path").c_str());
    }
  }
  if (capabilities != nullptr) {
    *capabilities = static_cast<Long>(static_cast<std::uint32_t>(config.number("init.caps", 0)));
  }
  if (checkoutCommentLength != nullptr) *checkoutCommentLength = 1024;
  if (commentLength != nullptr) *commentLength = 2048;
  return resultOf(config, "SccInitialize");
}
#endif

#ifndef RECORDING_NO_UNINITIALIZE
SCC_ENTRY SccUninitialize(void* context) {
  Config config;
  Entry("SccUninitialize").add("ctx", pointer(context)).write();
  textOut = nullptr;
  return resultOf(config, "SccUninitialize");
}
#endif

#if !defined(RECORDING_NO_GETVERSION) && !defined(RECORDING_MINIMAL)
SCC_ENTRY SccGetVersion() {
  Config config;
  Entry("SccGetVersion").write();
  return static_cast<Long>(config.number("result.SccGetVersion", 0x00010003));
}
#endif

#ifndef RECORDING_MINIMAL
SCC_ENTRY SccOpenProject(void* context, scc::Window window, char* user, char* projectName,
                         char* localPath, char* auxProjPath, const char* comment,
                         scc::TextOutProc callback, Long flags) {
  Config config;
  Entry("SccOpenProject")
      .add("ctx", pointer(context))
      .add("hwnd", pointer(window))
      .identity(user, projectName, localPath, auxProjPath)
      .add("comment", quoted(comment))
      .add("textOut", pointer(reinterpret_cast<const void*>(callback)))
      .add("flags", flags)
      .add("locale", processLocale())
      .write();
  applyProcessLocale(config);
  textOut = callback;
  rewriteIdentity(config, "open", 'O', user, projectName, localPath, auxProjPath);
  sendMessages(config, "SccOpenProject");
  return resultOf(config, "SccOpenProject");
}

SCC_ENTRY SccCloseProject(void* context) {
  Config config;
  Entry("SccCloseProject").add("ctx", pointer(context)).write();
  sendMessages(config, "SccCloseProject");
  return resultOf(config, "SccCloseProject");
}

SCC_ENTRY SccGetProjPath(void* context, scc::Window window, char* user, char* projectName,
                         char* localPath, char* auxProjPath, scc::Bool allowChangePath,
                         scc::Bool* isNew) {
  Config config;
  Entry("SccGetProjPath")
      .add("ctx", pointer(context))
      .add("hwnd", pointer(window))
      .identity(user, projectName, localPath, auxProjPath)
      .add("allowChangePath", allowChangePath)
      .add("pbNew", pointer(isNew))
      .add("isNew", isNew != nullptr ? *isNew : -99)
      .write();
  rewriteIdentity(config, "projpath", 'P', user, projectName, localPath, auxProjPath);
  if (isNew != nullptr && config.has("projpath.isNew")) {
    *isNew = static_cast<scc::Bool>(config.number("projpath.isNew"));
  }
  sendMessages(config, "SccGetProjPath");
  return resultOf(config, "SccGetProjPath");
}

SCC_ENTRY SccGet(void* context, scc::Window window, Long count, char** list, Long flags,
                 scc::Options options) {
  return filesCall("SccGet", context, window, count, list, nullptr, false, flags, options);
}

SCC_ENTRY SccCheckout(void* context, scc::Window window, Long count, char** list,
                      const char* comment, Long flags, scc::Options options) {
  return filesCall("SccCheckout", context, window, count, list, comment, true, flags, options);
}

SCC_ENTRY SccCheckin(void* context, scc::Window window, Long count, char** list,
                     const char* comment, Long flags, scc::Options options) {
  return filesCall("SccCheckin", context, window, count, list, comment, true, flags, options);
}

SCC_ENTRY SccUncheckout(void* context, scc::Window window, Long count, char** list, Long flags,
                        scc::Options options) {
  return filesCall("SccUncheckout", context, window, count, list, nullptr, false, flags, options);
}

SCC_ENTRY SccRemove(void* context, scc::Window window, Long count, char** list, const char* comment,
                    Long flags, scc::Options options) {
  return filesCall("SccRemove", context, window, count, list, comment, true, flags, options);
}

SCC_ENTRY SccHistory(void* context, scc::Window window, Long count, char** list, Long flags,
                     scc::Options options) {
  return filesCall("SccHistory", context, window, count, list, nullptr, false, flags, options);
}

SCC_ENTRY SccAdd(void* context, scc::Window window, Long count, char** list, const char* comment,
                 Long* fileFlags, scc::Options options) {
  Config config;
  Entry("SccAdd")
      .add("ctx", pointer(context))
      .add("hwnd", pointer(window))
      .add("n", count)
      .add("names", names(count, list))
      .add("comment", quoted(comment))
      .add("fileFlags", words(count, fileFlags))
      .add("opts", pointer(options))
      .write();
  sendMessages(config, "SccAdd");
  return resultOf(config, "SccAdd");
}

SCC_ENTRY SccDiff(void* context, scc::Window window, const char* name, Long flags,
                  scc::Options options) {
  Config config;
  Entry("SccDiff")
      .add("ctx", pointer(context))
      .add("hwnd", pointer(window))
      .add("name", quoted(name))
      .add("flags", flags)
      .add("opts", pointer(options))
      .write();
  sendMessages(config, "SccDiff");
  return resultOf(config, "SccDiff");
}

SCC_ENTRY SccProperties(void* context, scc::Window window, const char* name) {
  Config config;
  Entry("SccProperties")
      .add("ctx", pointer(context))
      .add("hwnd", pointer(window))
      .add("name", quoted(name))
      .write();
  sendMessages(config, "SccProperties");
  return resultOf(config, "SccProperties");
}

SCC_ENTRY SccQueryInfo(void* context, Long count, char** list, Long* statuses) {
  Config config;
  Entry("SccQueryInfo")
      .add("ctx", pointer(context))
      .add("n", count)
      .add("names", names(count, list))
      .add("statuses", pointer(statuses))
      .write();
  std::string given = config.text("queryinfo.status");
  Long index = 0;
  std::size_t start = 0;
  while (!given.empty() && start <= given.size() && index < count && statuses != nullptr) {
    std::size_t comma = given.find(',', start);
    if (comma == std::string::npos) comma = given.size();
    statuses[index++] =
        static_cast<Long>(std::strtoll(given.substr(start, comma - start).c_str(), nullptr, 0));
    start = comma + 1;
  }
  sendMessages(config, "SccQueryInfo");
  return resultOf(config, "SccQueryInfo");
}

SCC_ENTRY SccRunScc(void* context, scc::Window window, Long count, char** list) {
  Config config;
  Entry("SccRunScc")
      .add("ctx", pointer(context))
      .add("hwnd", pointer(window))
      .add("n", count)
      .add("names", names(count, list))
      .write();
  sendMessages(config, "SccRunScc");
  return resultOf(config, "SccRunScc");
}

SCC_ENTRY SccGetCommandOptions(void* context, scc::Window window, Long command,
                               scc::Options* options) {
  Config config;
  Entry("SccGetCommandOptions")
      .add("ctx", pointer(context))
      .add("hwnd", pointer(window))
      .add("command", command)
      .add("slot", options != nullptr ? "set" : "null")
      .add("current", options != nullptr ? pointer(*options) : "none")
      .write();
  std::string key = "options." + std::to_string(command);
  if (!config.has(key)) key = "options.any";
  if (options != nullptr && config.text(key) == "new") {
    // Addresses no block of the process has: a fresh one per call.
    static std::uintptr_t handedOut = 0;
    handedOut += 16;
    *options = reinterpret_cast<scc::Options>(std::uintptr_t{0x10000000} + handedOut);
  } else if (options != nullptr && config.has(key)) {
    *options = reinterpret_cast<scc::Options>(static_cast<std::uintptr_t>(config.number(key)));
  }
  sendMessages(config, "SccGetCommandOptions");
  return resultOf(config, "SccGetCommandOptions");
}

SCC_ENTRY SccPopulateList(void* context, Long command, Long count, char** list,
                          scc::PopulateListProc callback, void* callerData, Long* statuses,
                          Long flags) {
  Config config;
  Entry("SccPopulateList")
      .add("ctx", pointer(context))
      .add("command", command)
      .add("n", count)
      .add("names", names(count, list))
      .add("callback", pointer(reinterpret_cast<const void*>(callback)))
      .add("callerData", pointer(callerData))
      .add("statuses", pointer(statuses))
      .add("flags", flags)
      .write();
  long long calls = 0;
  long long allTrue = 1;
  void* reportTo = config.has("populate.callerData")
                       ? reinterpret_cast<void*>(
                             static_cast<std::uintptr_t>(config.number("populate.callerData")))
                       : callerData;
  auto report = [&](scc::Bool keep, const char* name) {
    ++calls;
    if (callback(reportTo, keep, 0, name) != 1) allTrue = 0;
  };
  for (long long i = 1; i <= config.number("populate.keep"); ++i) {
    report(1, ("keep-" + std::to_string(i)).c_str());
  }
  for (long long i = 1; i <= config.number("populate.remove"); ++i) {
    report(0, ("remove-" + std::to_string(i)).c_str());
  }
  for (int n = 1;; ++n) {
    std::string key = "populate.call." + std::to_string(n);
    if (!config.has(key)) break;
    std::string value = config.text(key);
    std::string name = value.size() > 2 ? value.substr(2) : std::string();
    report(value[0] == '1' ? 1 : 0, name == "<null>" ? nullptr : name.c_str());
  }
  // Rounds of both callbacks in turn: name i (a null one every fifth) in the
  // keep list when i is odd, then message i of type i % 7 (a null text every
  // eleventh) padded with i % 97 dots.
  long long interleaved = config.number("populate.interleave");
  scc::TextOutProc out = textOut.load();
  long long messagesAnswered = 0;
  for (long long i = 1; i <= interleaved; ++i) {
    std::string name = "name-" + std::to_string(i);
    report(i % 2 == 1 ? 1 : 0, i % 5 == 0 ? nullptr : name.c_str());
    if (out == nullptr) continue;
    std::string text =
        "message " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 97), '.');
    if (out(i % 11 == 0 ? nullptr : text.c_str(), static_cast<Long>(i % 7)) == 0) {
      ++messagesAnswered;
    }
  }
  if (interleaved > 0) {
    Entry("Interleaved").add("rounds", interleaved).add("messagesOk", messagesAnswered).write();
  }
  Entry("PopulateCallbacks").add("calls", calls).add("allTrue", allTrue).write();
  sendMessages(config, "SccPopulateList");
  return resultOf(config, "SccPopulateList");
}
#endif
