// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "bridge/provider/message_list.h"
#include "bridge/provider/scc_interface.h"
#include "bridge/provider/text.h"
#include "bridge/provider/trace.h"

// Reads no more than kTextLimit bytes of the source, so a 300-byte text is cut to its first 260
// bytes with the terminator at index 260. The cut counts bytes, not characters. Neither pointer
// may be null, and the two must not overlap because memcpy does the work.
void copyText(char* field, const char* text) {
  std::size_t length = strnlen(text, scc::kTextLimit);
  std::memcpy(field, text, length);
  field[length] = '\0';
}

scc::Long SccInterface::openProject(const char* projectUser, const char* name, const char* path,
                                    const char* auxPath) {
  if (refusesCall("Open Project(with parameter)")) return scc::SCC_E_NONSPECIFICERROR;
  traceAtLevel("-->Open Project(with parameter)", kLevelCalls);
  if (traceLevel_ >= kLevelArguments) {
    trace(formatText("user:%s\tproject name:%s\tproject path:%s\taux path:%s", projectUser, name,
                     path, auxPath)
              .c_str());
  }
  // From here on these are the record's project identity, whatever the
  // provider answers; the provider works on the fields themselves.
  Session& s = live();
  copyText(s.user, projectUser);
  copyText(s.localPath, path);
  copyText(s.projectName, name);
  copyText(s.auxProjPath, auxPath);
  scc::Long result = scc::SCC_E_NONSPECIFICERROR;
  EntryPoints& provider = entryPoints();
  if (provider.has(scc::Entry::openProject)) {
    wire::OpenProject m =
        wire::OpenProject::of(s.providerContext, s.user, s.projectName, s.localPath, s.auxProjPath,
                              "", textOutCallback, scc::SCC_OP_CREATEIFNEW);
    // The bridge's text-out answers wire::kFixedTextOutAnswer whatever it is
    // given, and calls nothing: a provider host may answer it itself.
    m.textOutFixed = true;
    result = provider.openProject(m);
    // A provider that wrote a text without its terminator must not make
    // later reads run past the field.
    for (char* field : {s.user, s.projectName, s.localPath, s.auxProjPath})
      field[scc::kTextLimit] = '\0';
  }
  traceAtLevel("<--Open Project(with parameter)", kLevelCalls);
  return result;
}

scc::Long SccInterface::getProjPath(char* projectUser, char* name, char* path, char* auxPath,
                                    scc::Bool allowChangePath, scc::Bool isNew) {
  if (refusesCall("GetProjectPath")) return scc::SCC_E_NONSPECIFICERROR;
  live().allowNew = isNew;
  traceAtLevel("-->GetProjectPath", kLevelCalls);
  auto traceDetails = [&]() {
    if (traceLevel_ >= kLevelArguments) {
      trace(formatText("allowChangePath:%d\tallowNew:%d", allowChangePath, isNew).c_str());
    }
    if (traceLevel_ >= kLevelFiles) {
      trace(formatText("user:%s\tproject:%s\tpath:%s\taux%s", projectUser, name, path, auxPath)
                .c_str());
    }
  };
  traceDetails();
  scc::Long result = scc::SCC_E_NONSPECIFICERROR;
  EntryPoints& provider = entryPoints();
  if (provider.has(scc::Entry::getProjPath)) {
    wire::GetProjPath m;
    m.context = live().providerContext;
    m.user.value = projectUser;
    m.projectName.value = name;
    m.localPath.value = path;
    m.auxProjPath.value = auxPath;
    m.allowChangePath = allowChangePath;
    m.hasIsNew = true;
    m.isNewAt = &live().allowNew;
    result = provider.getProjPath(m);
    for (char* buffer : {projectUser, name, path, auxPath}) buffer[scc::kTextLimit] = '\0';
  }
  traceDetails();
  traceAtLevel("<--GetProjectPath", kLevelCalls);
  return result;
}

scc::Long SccInterface::closeProject() {
  if (refusesCall("close project")) return scc::SCC_E_NONSPECIFICERROR;
  traceAtLevel("-->close project", kLevelCalls);
  scc::Long result = scc::SCC_E_NONSPECIFICERROR;
  EntryPoints& provider = entryPoints();
  if (provider.has(scc::Entry::closeProject)) {
    wire::ContextOnly m;
    m.context = live().providerContext;
    result = provider.closeProject(m);
  }
  traceAtLevel("<--close project", kLevelCalls);
  return result;
}

void SccInterface::returnProjectPath(char* projectUser, char* name, char* path, char* auxPath) {
  traceAtLevel("-->Return project path", kLevelSteps);
  if (traceLevel_ >= kLevelFiles) trace("Returning input parameter");
  // An ended record has no project: its identity reads empty.
  const char* none = "";
  copyText(projectUser, session_ != nullptr ? session_->user : none);
  copyText(name, session_ != nullptr ? session_->projectName : none);
  copyText(path, session_ != nullptr ? session_->localPath : none);
  copyText(auxPath, session_ != nullptr ? session_->auxProjPath : none);
  traceAtLevel("<--Return project path", kLevelSteps);
}

void SccInterface::resetProjectPath(const char* projectUser, const char* name, const char* path,
                                    const char* auxPath) {
  traceAtLevel("-->Resetting project path", kLevelSteps);
  if (traceLevel_ >= kLevelFiles) trace("Resetting input parameter");
  if (session_ != nullptr) {
    copyText(session_->user, projectUser);
    copyText(session_->projectName, name);
    copyText(session_->localPath, path);
    copyText(session_->auxProjPath, auxPath);
  }
  traceAtLevel("<--Resetting project path", kLevelSteps);
}
