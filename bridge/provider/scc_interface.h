// SPDX-License-Identifier: Apache-2.0
// The record behind a handle: one connection to one SCC provider library,
// with the identity of its current project, the per-command option blocks,
// the populate lists and the trace settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/provider/message_list.h"
#include "core/entry_points.h"
#include "core/host_client.h"
#include "core/provider_loading.h"
#include "platform/module.h"
#include "revbridge/scc_api.h"

struct SccInterface {
  // Connects to the provider registered under `key` (a subkey of
  // HKEY_LOCAL_MACHINE), or to the machine's default provider.  A provider
  // that cannot be found or loaded leaves the record without a library.
  explicit SccInterface(const char* key);
  SccInterface();
  ~SccInterface();
  SccInterface(const SccInterface&) = delete;
  SccInterface& operator=(const SccInterface&) = delete;

  // The provider connection (loaded in process or served by a host, as
  // the core's placeProvider decides).
  scc::Long initializeProvider();
  scc::Long uninitializeProvider();
  scc::Long providerVersion();
  // Once the provider is uninitialized its context is gone: every operation
  // that would hand it over asks this first, and when it answers true calls
  // nothing and gives -15.  The refusal is traced between the operation's
  // markers `words` (no markers when null).
  bool refusesCall(const char* words);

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
  void freePopulateLists();
  void resetPopulateLists(bool resetCapacities);
  static scc::Bool PLATFORM_CDECL populateListCallback(void* callerData, scc::Bool keep,
                                                       scc::Long status, const char* fileName);
  std::int32_t getListNumber(std::int32_t which);
  char** getList(std::int32_t which);

  // The provider's entry points, resolved once, on first use: those of
  // `providerLibrary` (none when no library is loaded), or of the provider
  // host that serves the record.
  EntryPoints& entryPoints();

  std::int32_t keepCount = 0;
  std::int32_t removeCount = 0;
  char** keepList = nullptr;
  char** removeList = nullptr;
  std::int32_t keepCapacity = 0;
  std::int32_t removeCapacity = 0;
  // How often either list was reallocated to make room.
  std::int64_t listGrowths = 0;
  scc::Long capabilities = 0;
  char user[scc::kTextSize] = {};
  char localPath[scc::kTextSize] = {};
  char projectName[scc::kTextSize] = {};
  platform::Module* providerLibrary = nullptr;
  void* providerContext = nullptr;
  char providerName[scc::kTextSize] = {};
  char auxPathLabel[scc::kTextSize] = {};
  char auxProjPath[scc::kTextSize] = {};
  scc::Long checkoutCommentLength = 0;
  scc::Long commentLength = 0;
  std::int32_t projectOpen = 0;
  // Set when SccUninitialize was called for the record.
  bool providerUninitialized = false;
  std::int32_t traceLevel = 0;
  scc::Bool allowNew = 1;
  char* traceFile = nullptr;
  // What went wrong while the provider was looked up and loaded (registry
  // files left out, the loader's error), kept for the trace log: tracing can
  // only be switched on after the load.
  std::vector<std::string> loadDiagnostics;
  // One option block per command 0 to 9, as the provider left it; a part of
  // the record, so that it exists whenever the record does.
  scc::Options commandOptions[scc::kCommandSlots] = {};

 private:
  void construct(LoadedProvider provider);
  InProcessEntryPoints inProcess_;
  std::unique_ptr<HostClient> host_;
  EntryPoints* entryPoints_ = nullptr;
  void growList(std::int32_t* capacity, char*** list, std::int32_t count);
};

// Frees the first `count` names of a populate list, stopping early at a null
// slot, and then the list itself (populate_lists.cpp).
void releaseNames(char** list, std::int32_t count);

// Copies at most 260 bytes of text and a terminator into a 261-byte field,
// as the project identity is held (project_operations.cpp).
void copyText(char* field, const char* text);
