// SPDX-License-Identifier: Apache-2.0
// The record behind a handle: one connection to one SCC provider library,
// with the identity of its current project, the per-command option blocks,
// the populate lists and the trace settings.  Once the provider is
// uninitialized the record keeps only what the natives still answer: the
// provider's name and capabilities, the last populate lists, the trace
// settings and the connection that asks the version.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/provider/message_list.h"
#include "core/entry_points.h"
#include "core/provider_loading.h"
#include "platform/module.h"
#include "revbridge/scc_api.h"

class SccInterface {
 public:
  // Connects to the provider registered under `key` (a subkey of
  // HKEY_LOCAL_MACHINE), or to the machine's default provider, where the
  // core places it.  A provider that cannot be found or loaded leaves the
  // record without one.
  explicit SccInterface(const char* key);
  SccInterface();
  // A record over a connection made elsewhere (a library loaded by a test).
  explicit SccInterface(Connection connection);
  ~SccInterface();
  SccInterface(const SccInterface&) = delete;
  SccInterface& operator=(const SccInterface&) = delete;

  // The provider connection (loaded in process or served by a host, as
  // the core decides).
  scc::Long initializeProvider();
  scc::Long uninitializeProvider();
  scc::Long providerVersion();
  // Once the provider is uninitialized its context is gone: every operation
  // that would hand it over asks this first, and when it answers true calls
  // nothing and gives -15.  The refusal is traced between the operation's
  // markers `words` (no markers when null).
  bool refusesCall(const char* words);

  // One call on the record, from its start to its end: the natives make one
  // for every call that may use the session or the populate lists (calls
  // may overlap, by the caller's mistake).  What only a live connection
  // needs is freed when the last call since the end of the provider
  // leaves, so that no call still using it loses it; a call that comes
  // while that happens waits for it.  uninitializeProvider makes its own.
  class Visit {
   public:
    explicit Visit(SccInterface& record);
    ~Visit();
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;

   private:
    SccInterface& record_;
  };

  // What SccInitialize reported: the provider's name and capabilities.
  const char* providerName() const { return providerName_.c_str(); }
  scc::Long capabilities() const { return capabilities_; }
  // Whether SccUninitialize was called for the record.
  bool uninitialized() const { return (state_.load() & kEnded) != 0; }
  // Whether a provider stands behind the record (loaded or served).
  bool connected() const {
    return connection_.library() != nullptr || connection_.host() != nullptr;
  }
  // What went wrong while the provider was looked up and loaded (registry
  // files left out, the loader's error), kept for the trace log: tracing can
  // only be switched on after the load.
  const std::vector<std::string>& loadDiagnostics() const { return loadDiagnostics_; }

  // Trace log.
  void setTracing(std::int32_t level, const char* file);
  void trace(const char* text);
  void traceAtLevel(const char* text, std::int32_t level);
  void traceFileList(char* const* names, std::int32_t count);
  void traceMissingCapabilities();
  void traceLoadDiagnostics();
  // Appends text without a stamp, in one open-append-close cycle.
  void traceUnstamped(const std::string& text);

  // Project operations.
  scc::Long openProject(const char* projectUser, const char* name, const char* path,
                        const char* auxPath);
  scc::Long getProjPath(char* projectUser, char* name, char* path, char* auxPath,
                        scc::Bool allowChangePath, scc::Bool isNew);
  scc::Long closeProject();
  void returnProjectPath(char* projectUser, char* name, char* path, char* auxPath);
  void resetProjectPath(const char* projectUser, const char* name, const char* path,
                        const char* auxPath);

  // Room for the names of the next call of `entry` where the provider's
  // connection would copy them to (EntryPoints::lendNames): none while file
  // lists are traced, since the trace reads the names back, nor once the
  // provider is uninitialized.
  NamesLoan lendNames(scc::Entry entry);

  // File operations and command options.
  scc::Long getFiles(scc::Long count, char** names, scc::Long flags);
  scc::Long checkout(scc::Long count, char** names, const char* comment, scc::Long flags);
  scc::Long checkin(scc::Long count, char** names, const char* comment, scc::Long flags);
  scc::Long uncheckout(scc::Long count, char** names, scc::Long flags);
  scc::Long add(scc::Long count, char** names, const char* comment, scc::Long* fileFlags);
  scc::Long remove(scc::Long count, char** names, const char* comment, scc::Long flags);
  scc::Long diff(const char* name, scc::Long flags);
  scc::Long history(scc::Long count, char** names, scc::Long flags);
  scc::Long properties(const char* name);
  scc::Long queryInfo(scc::Long count, char** names, scc::Long* statuses);
  scc::Long runScc(scc::Long count, char** names);
  scc::Long getCommandOptions(scc::Long command);
  scc::Long checkCommandOptions(scc::Long command);

  // Provider messages and populate lists.
  // Takes the messages collected so far out of the process-wide list.
  MessageBatch getErrList();
  scc::Long populateList(scc::Long command, scc::Long count, char** fileNames, scc::Long* statuses,
                         scc::Long options);
  // Lets both lists go: until the next pass, getList gives none.
  void freePopulateLists();
  // Empties both lists for a pass; with `resetCapacities` they also give up
  // the room earlier passes made.
  void resetPopulateLists(bool resetCapacities);
  static scc::Bool PLATFORM_CDECL populateListCallback(void* callerData, scc::Bool keep,
                                                       scc::Long status, const char* fileName);
  std::int32_t getListNumber(std::int32_t which);
  // The keep list (`which` nonzero) or the remove list; null once they were
  // let go.
  const std::vector<std::string>* getList(std::int32_t which);

 private:
  SccInterface(Connection connection, std::vector<std::string> registryProblems);
  // The provider's entry points, resolved once by the connection.
  EntryPoints& entryPoints() { return *entries_; }
  // Runs one provider call between its markers (file_operations.cpp).
  template <typename Detail, typename Call>
  scc::Long between(scc::Entry entry, const char* words, Detail detail, Call call);
  template <typename Call>
  scc::Long onFiles(scc::Entry entry, const char* words, scc::Long count, char** names, Call call);

  std::vector<std::string>& listOf(scc::Bool keep) { return keep != 0 ? keepList_ : removeList_; }

  // What the provider works on while it is initialized, and nothing reads
  // after its end.
  struct Session {
    // The context SccInitialize made, and what else it reported.
    void* providerContext = nullptr;
    char providerName[scc::kTextSize] = {};
    char auxPathLabel[scc::kTextSize] = {};
    scc::Long checkoutCommentLength = 0;
    scc::Long commentLength = 0;
    // The identity of the current project, as the provider works on it.
    char user[scc::kTextSize] = {};
    char localPath[scc::kTextSize] = {};
    char projectName[scc::kTextSize] = {};
    char auxProjPath[scc::kTextSize] = {};
    // SccGetProjPath's "is new" flag: one place of the record, handed to
    // every call.
    scc::Bool allowNew = 1;
    // One option block per command 0 to 9, as the provider left it.
    scc::Options commandOptions[scc::kCommandSlots] = {};
  };
  // The session; only a call that found the provider initialized (or the
  // constructor and initializeProvider) uses it.
  Session& live() { return *session_; }
  // Frees the session and the room the lists do not use (a Visit, when
  // no other call is on the record).
  void letSessionGo() noexcept;

  // The state of the record in one word: kEnded once SccUninitialize was
  // asked for, kTidying and kTidy while and after the session is freed,
  // and the number of calls on the record (Visits) in units of kOneVisit.
  static constexpr std::uint32_t kEnded = 1;
  static constexpr std::uint32_t kTidying = 2;
  static constexpr std::uint32_t kTidy = 4;
  static constexpr std::uint32_t kOneVisit = 8;
  std::atomic<std::uint32_t> state_{0};

  Connection connection_;
  // The connection's entry points, taken once: every operation calls
  // through them.
  EntryPoints* entries_ = nullptr;
  std::unique_ptr<Session> session_;
  // The names the provider reported in the last populate pass, as copies.
  std::vector<std::string> keepList_;
  std::vector<std::string> removeList_;
  bool listsReleased_ = false;
  // What SccInitialize reported.
  scc::Long capabilities_ = 0;
  std::string providerName_;
  std::int32_t traceLevel_ = 0;
  std::string traceFile_;
  bool tracing_ = false;  // a trace file is set
  std::vector<std::string> loadDiagnostics_;
};

// Copies at most 260 bytes of text and a terminator into a 261-byte field,
// as the project identity is held (project_operations.cpp).
void copyText(char* field, const char* text);
