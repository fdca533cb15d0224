// SPDX-License-Identifier: Apache-2.0
// Entry points taken one call at a time.  A provider host serves one call
// on its channel at a time: calls that overlap on one record, which is the
// caller's mistake, must not mix their frames on the channel or read one
// another's reply, so the second waits until the first has returned.
#pragma once

#include "core/entry_points.h"
#include "platform/mutex.h"

class SerialEntryPoints final : public EntryPoints {
 public:
  // `inner` must outlive this.
  explicit SerialEntryPoints(EntryPoints& inner) : inner_(inner) {}

  bool has(scc::Entry entry) const override;
  void end() override;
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
  EntryPoints& inner_;
  platform::Mutex turn_;
};
