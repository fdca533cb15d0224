// SPDX-License-Identifier: Apache-2.0
// The entry points of one provider as the record calls them, resolved once
// for the record: in this process (function pointers into the loaded
// library) or in a provider host (a client that sends each call to the host
// and serves the callbacks that come back).  The operations call through this
// interface and never look an entry point up by name themselves.
#pragma once

#include <cstdint>

#include "platform/module.h"
#include "revbridge/scc_api.h"

namespace scc {

// Every entry point the bridge calls; the order is also their bit number in
// the set of exported entry points that a provider host reports.
enum class Entry : std::uint8_t {
  initialize,
  uninitialize,
  getVersion,
  openProject,
  closeProject,
  getProjPath,
  get,
  checkout,
  checkin,
  uncheckout,
  add,
  remove,
  diff,
  history,
  properties,
  queryInfo,
  runScc,
  getCommandOptions,
  populateList,
};
constexpr int kEntryCount = 19;

// The exported name of an entry point ("SccCheckout" for Entry::checkout).
const char* entryName(Entry entry);

}  // namespace scc

// Window handles are always null, so they are not arguments here: each form
// hands the provider a null window.  A call of an entry point that `has`
// denies is not made by the operations; a form that cannot make a call (a
// provider host that has ended) returns SCC_E_NONSPECIFICERROR.
class EntryPoints {
 public:
  virtual ~EntryPoints() = default;

  virtual bool has(scc::Entry entry) const = 0;
  // The provider connection has ended (after SccUninitialize, or where the
  // provider has none): a form that runs the provider elsewhere lets it go.
  virtual void end() {}

  virtual scc::Long initialize(void** context, const char* callerName, char* providerName,
                               scc::Long* capabilities, char* auxPathLabel,
                               scc::Long* checkoutCommentLength, scc::Long* commentLength) = 0;
  virtual scc::Long uninitialize(void* context) = 0;
  virtual scc::Long getVersion() = 0;
  virtual scc::Long openProject(void* context, char* user, char* projectName, char* localPath,
                                char* auxProjPath, const char* comment, scc::TextOutProc textOut,
                                scc::Long flags) = 0;
  virtual scc::Long closeProject(void* context) = 0;
  virtual scc::Long getProjPath(void* context, char* user, char* projectName, char* localPath,
                                char* auxProjPath, scc::Bool allowChangePath, scc::Bool* isNew) = 0;
  // SccGet, SccUncheckout and SccHistory.
  virtual scc::Long files(scc::Entry entry, void* context, scc::Long count, char** names,
                          scc::Long flags, scc::Options options) = 0;
  // SccCheckout, SccCheckin and SccRemove.
  virtual scc::Long commentedFiles(scc::Entry entry, void* context, scc::Long count, char** names,
                                   const char* comment, scc::Long flags, scc::Options options) = 0;
  virtual scc::Long add(void* context, scc::Long count, char** names, const char* comment,
                        scc::Long* fileFlags, scc::Options options) = 0;
  virtual scc::Long diff(void* context, const char* name, scc::Long flags,
                         scc::Options options) = 0;
  virtual scc::Long properties(void* context, const char* name) = 0;
  virtual scc::Long queryInfo(void* context, scc::Long count, char** names,
                              scc::Long* statuses) = 0;
  virtual scc::Long runScc(void* context, scc::Long count, char** names) = 0;
  // `options` null asks only whether the command has options.
  virtual scc::Long getCommandOptions(void* context, scc::Long command, scc::Options* options) = 0;
  virtual scc::Long populateList(void* context, scc::Long command, scc::Long count, char** names,
                                 scc::PopulateListProc callback, void* callerData,
                                 scc::Long* statuses, scc::Long flags) = 0;
};

// The in-process form: the addresses of the entry points of a loaded
// library, looked up once.  A null library exports nothing.
class InProcessEntryPoints final : public EntryPoints {
 public:
  void resolve(platform::Module* library);

  bool has(scc::Entry entry) const override;
  scc::Long initialize(void** context, const char* callerName, char* providerName,
                       scc::Long* capabilities, char* auxPathLabel,
                       scc::Long* checkoutCommentLength, scc::Long* commentLength) override;
  scc::Long uninitialize(void* context) override;
  scc::Long getVersion() override;
  scc::Long openProject(void* context, char* user, char* projectName, char* localPath,
                        char* auxProjPath, const char* comment, scc::TextOutProc textOut,
                        scc::Long flags) override;
  scc::Long closeProject(void* context) override;
  scc::Long getProjPath(void* context, char* user, char* projectName, char* localPath,
                        char* auxProjPath, scc::Bool allowChangePath, scc::Bool* isNew) override;
  scc::Long files(scc::Entry entry, void* context, scc::Long count, char** names, scc::Long flags,
                  scc::Options options) override;
  scc::Long commentedFiles(scc::Entry entry, void* context, scc::Long count, char** names,
                           const char* comment, scc::Long flags, scc::Options options) override;
  scc::Long add(void* context, scc::Long count, char** names, const char* comment,
                scc::Long* fileFlags, scc::Options options) override;
  scc::Long diff(void* context, const char* name, scc::Long flags, scc::Options options) override;
  scc::Long properties(void* context, const char* name) override;
  scc::Long queryInfo(void* context, scc::Long count, char** names, scc::Long* statuses) override;
  scc::Long runScc(void* context, scc::Long count, char** names) override;
  scc::Long getCommandOptions(void* context, scc::Long command, scc::Options* options) override;
  scc::Long populateList(void* context, scc::Long command, scc::Long count, char** names,
                         scc::PopulateListProc callback, void* callerData, scc::Long* statuses,
                         scc::Long flags) override;

 private:
  template <typename Proc>
  Proc at(scc::Entry entry) const {
    return reinterpret_cast<Proc>(procs_[static_cast<int>(entry)]);
  }

  platform::Symbol procs_[scc::kEntryCount] = {};
};
