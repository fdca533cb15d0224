// SPDX-License-Identifier: Apache-2.0
#include "bridge/provider/scc_interface.h"

#include <cstdlib>
#include <new>
#include <string>

#include "bridge/provider/message_list.h"
#include "bridge/provider/text.h"
#include "bridge/provider/trace.h"
#include "core/provider_registry.h"

namespace {

// A provider host that fails says so in the trace and among the provider's
// messages, as an error of the provider.
void reportHostFaults(SccInterface* record, HostClient* host) {
  if (host == nullptr) return;
  host->reportFaultsTo([record](const std::string& text) {
    record->traceAtLevel(text.c_str(), kLevelCalls);
    textOutCallback(text.c_str(), scc::SCC_MSG_ERROR);
  });
}

// The registry files left out come first among the load diagnostics, then
// what the connection says.
std::vector<std::string> diagnosticsOf(std::vector<std::string> registry,
                                       const Connection& connection) {
  for (const std::string& line : connection.diagnostics()) registry.push_back(line);
  return registry;
}

}  // namespace

// A null key names no provider (the default one is SccInterface()).
SccInterface::SccInterface(const char* key)
    : SccInterface(key != nullptr ? connect(key) : Connection(), registryFileProblems()) {}

SccInterface::SccInterface() : SccInterface(connect(nullptr), registryFileProblems()) {}

SccInterface::SccInterface(Connection connection) : SccInterface(std::move(connection), {}) {}

SccInterface::SccInterface(Connection connection, std::vector<std::string> registryProblems)
    : connection_(std::move(connection)),
      entries_(&connection_.entryPoints()),
      loadDiagnostics_(diagnosticsOf(std::move(registryProblems), connection_)) {
  reportHostFaults(this, connection_.host());
  resetPopulateLists(true);
  resetMessages();
}

SccInterface::~SccInterface() {
  // Only a record that was never handed out is torn down: no project is
  // open and tracing is off, so nothing is traced and nothing closed.
  clearMessages();
  // SccUninitialize runs even though SccInitialize failed, so a provider can
  // release whatever it set up before failing; the connection then frees
  // the library or ends the host.
  uninitializeProvider();
}

scc::Long SccInterface::initializeProvider() {
  EntryPoints& provider = entryPoints();
  if (!provider.has(scc::Entry::initialize)) return scc::SCC_E_NONSPECIFICERROR;
  wire::Initialize m =
      wire::Initialize::of(&providerContext_, scc::kCallerName, providerName_, &capabilities_,
                           auxPathLabel_, &checkoutCommentLength_, &commentLength_);
  scc::Long result = provider.initialize(m);
  // A provider that fills the buffers to the end must not make later reads
  // run past them.
  providerName_[scc::kTextLimit] = '\0';
  auxPathLabel_[scc::kTextLimit] = '\0';
  return result;
}

bool SccInterface::refusesCall(const char* words) {
  if (!providerUninitialized_) return false;
  if (words != nullptr) traceAtLevel((std::string("-->") + words).c_str(), kLevelCalls);
  traceAtLevel("Provider was uninitialized", kLevelCalls);
  if (words != nullptr) traceAtLevel((std::string("<--") + words).c_str(), kLevelCalls);
  return true;
}

scc::Long SccInterface::uninitializeProvider() {
  if (refusesCall(nullptr)) return scc::SCC_E_NONSPECIFICERROR;
  providerUninitialized_ = true;
  EntryPoints& provider = entryPoints();
  if (!provider.has(scc::Entry::uninitialize)) {
    providerContext_ = nullptr;
    provider.end();
    return scc::SCC_E_NONSPECIFICERROR;
  }
  wire::ContextOnly m;
  m.context = providerContext_;
  scc::Long result = provider.uninitialize(m);
  providerContext_ = nullptr;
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
