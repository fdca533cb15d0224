// SPDX-License-Identifier: Apache-2.0
#include "bridge/provider/scc_interface.h"

#include <cstdlib>
#include <new>
#include <string>

#include "bridge/provider/message_list.h"
#include "bridge/provider/text.h"
#include "bridge/provider/trace.h"
#include "core/provider_registry.h"

SccInterface::SccInterface(const char* key) : loadDiagnostics(registryFileProblems()) {
  construct(loadProvider(key, &loadDiagnostics));
}

SccInterface::SccInterface() : loadDiagnostics(registryFileProblems()) {
  construct(loadDefaultProvider(&loadDiagnostics));
}

void SccInterface::construct(LoadedProvider provider) {
  providerLibrary = provider.library;
  host_ = std::move(provider.host);
  if (host_ != nullptr) {
    // A host that fails says so in the trace and among the provider's
    // messages, as an error of the provider.
    host_->reportFaultsTo([this](const std::string& text) {
      traceAtLevel(text.c_str(), kLevelCalls);
      textOutCallback(text.c_str(), scc::SCC_MSG_ERROR);
    });
    entryPoints_ = host_.get();
  }
  resetPopulateLists(true);
  resetMessages();
}

SccInterface::~SccInterface() {
  // Only a record that was never handed out is torn down: no project is
  // open and tracing is off, so nothing is traced and nothing closed.
  releaseNames(keepList, keepCount);
  releaseNames(removeList, removeCount);
  keepList = removeList = nullptr;
  clearMessages();
  std::free(traceFile);
  traceFile = nullptr;
  // SccUninitialize runs even though SccInitialize failed, so a provider can
  // release whatever it set up before failing.
  uninitializeProvider();
  if (providerLibrary != nullptr) {
    platform::freeModule(providerLibrary);
    providerLibrary = nullptr;
  }
  host_.reset();
}

EntryPoints& SccInterface::entryPoints() {
  if (entryPoints_ == nullptr) {
    inProcess_.resolve(providerLibrary);
    entryPoints_ = &inProcess_;
  }
  return *entryPoints_;
}

scc::Long SccInterface::initializeProvider() {
  EntryPoints& provider = entryPoints();
  if (!provider.has(scc::Entry::initialize)) return scc::SCC_E_NONSPECIFICERROR;
  wire::Initialize m;
  m.contextAt = &providerContext;
  m.callerName.value = scc::kCallerName;
  m.providerName.value = providerName;
  m.capabilitiesAt = &capabilities;
  m.auxPathLabel.value = auxPathLabel;
  m.checkoutCommentLengthAt = &checkoutCommentLength;
  m.commentLengthAt = &commentLength;
  scc::Long result = provider.initialize(m);
  // A provider that fills the buffers to the end must not make later reads
  // run past them.
  providerName[scc::kTextLimit] = '\0';
  auxPathLabel[scc::kTextLimit] = '\0';
  return result;
}

bool SccInterface::refusesCall(const char* words) {
  if (!providerUninitialized) return false;
  if (words != nullptr) traceAtLevel((std::string("-->") + words).c_str(), kLevelCalls);
  traceAtLevel("Provider was uninitialized", kLevelCalls);
  if (words != nullptr) traceAtLevel((std::string("<--") + words).c_str(), kLevelCalls);
  return true;
}

scc::Long SccInterface::uninitializeProvider() {
  if (refusesCall(nullptr)) return scc::SCC_E_NONSPECIFICERROR;
  providerUninitialized = true;
  EntryPoints& provider = entryPoints();
  if (!provider.has(scc::Entry::uninitialize)) {
    providerContext = nullptr;
    provider.end();
    return scc::SCC_E_NONSPECIFICERROR;
  }
  wire::ContextOnly m;
  m.context = providerContext;
  scc::Long result = provider.uninitialize(m);
  providerContext = nullptr;
  provider.end();
  return result;
}

scc::Long SccInterface::providerVersion() {
  traceAtLevel("-->Getting SCCI version", kLevelArguments);
  EntryPoints& provider = entryPoints();
  wire::GetVersion m;
  scc::Long result = provider.has(scc::Entry::getVersion) ? provider.getVersion(m) : 0;
  traceAtLevel("<--Getting SCCI version", kLevelArguments);
  return result;
}
