// SPDX-License-Identifier: Apache-2.0
#include "bridge/provider/scc_interface.h"

#include <cstdlib>
#include <new>
#include <string>
#include <thread>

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
      session_(std::make_unique<Session>()),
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

SccInterface::Visit::Visit(SccInterface& record) : record_(record) {
  std::uint32_t state = record.state_.fetch_add(kOneVisit);
  // The session is being freed: wait the few frees it takes.
  while ((state & (kTidying | kTidy)) == kTidying) {
    std::this_thread::yield();
    state = record.state_.load();
  }
}

SccInterface::Visit::~Visit() {
  std::atomic<std::uint32_t>& state = record_.state_;
  std::uint32_t now = state.load();
  for (;;) {
    // The last call to leave an ended record frees its session, once, and
    // leaves only afterwards, so that a call arriving meanwhile waits.
    if (now == (kEnded | kOneVisit)) {
      if (state.compare_exchange_weak(now, kEnded | kTidying | kOneVisit)) {
        record_.letSessionGo();
        state.fetch_or(kTidy);
        state.fetch_sub(kOneVisit);
        return;
      }
    } else if (state.compare_exchange_weak(now, now - kOneVisit)) {
      return;
    }
  }
}

void SccInterface::letSessionGo() noexcept {
  session_.reset();
  // The lists stay readable; the room a pass did not fill goes.
  for (std::vector<std::string>* list : {&keepList_, &removeList_}) {
    if (list->empty()) {
      std::vector<std::string>().swap(*list);
    } else {
      try {
        list->shrink_to_fit();
      } catch (...) {
      }
    }
  }
}

scc::Long SccInterface::initializeProvider() {
  EntryPoints& provider = entryPoints();
  if (!provider.has(scc::Entry::initialize)) return scc::SCC_E_NONSPECIFICERROR;
  Session& session = live();
  wire::Initialize m = wire::Initialize::of(
      &session.providerContext, scc::kCallerName, session.providerName, &capabilities_,
      session.auxPathLabel, &session.checkoutCommentLength, &session.commentLength);
  scc::Long result = provider.initialize(m);
  // A provider that fills the buffers to the end must not make later reads
  // run past them.
  session.providerName[scc::kTextLimit] = '\0';
  session.auxPathLabel[scc::kTextLimit] = '\0';
  // Without memory for the name the start fails, and the record is torn
  // down as after any failed start.
  try {
    providerName_ = session.providerName;
  } catch (const std::bad_alloc&) {
    return scc::SCC_E_NONSPECIFICERROR;
  }
  return result;
}

bool SccInterface::refusesCall(const char* words) {
  if (!uninitialized()) return false;
  if (words != nullptr) traceAtLevel((std::string("-->") + words).c_str(), kLevelCalls);
  traceAtLevel("Provider was uninitialized", kLevelCalls);
  if (words != nullptr) traceAtLevel((std::string("<--") + words).c_str(), kLevelCalls);
  return true;
}

scc::Long SccInterface::uninitializeProvider() {
  // Ended once, by the one call that sets the mark; the session, and the
  // provider's context with it, goes when this call, or the last one still
  // on the record, leaves.  From the mark on no call hands the context over,
  // so it is not cleared here (a call that overlaps this one may still be
  // reading it).
  Visit visit(*this);
  if ((state_.fetch_or(kEnded) & kEnded) != 0) {
    refusesCall(nullptr);
    return scc::SCC_E_NONSPECIFICERROR;
  }
  EntryPoints& provider = entryPoints();
  scc::Long result = scc::SCC_E_NONSPECIFICERROR;
  if (provider.has(scc::Entry::uninitialize)) {
    wire::ContextOnly m;
    m.context = live().providerContext;
    result = provider.uninitialize(m);
  }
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
