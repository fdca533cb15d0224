// SPDX-License-Identifier: Apache-2.0
#include "core/provider_loading.h"

#include <cstdlib>
#include <cstring>

#include "core/provider_registry.h"

// Decides whether a provider's library is loaded into this process or served by a host, and
// carries that out as a move-only Connection. A registry key is first turned into a path and an
// out-of-process flag, the placement follows from these and the caller's request, and the
// Connection then owns the host client or the loaded module. Failure is returned as a Connection
// holding neither.
Placement placeProvider(platform::Machine library, platform::Machine own, bool outOfProcessValue,
                        const char* everyProvider) {
  Placement placement;
  // An unknown machine is not foreign, so such a library is still tried here unless a host was
  // asked for.
  placement.foreign = library != platform::Machine::unknown && library != own;
  bool wanted =
      outOfProcessValue || (everyProvider != nullptr && std::strcmp(everyProvider, "1") == 0);
  placement.outOfProcess = placement.foreign || wanted;
  if (placement.outOfProcess) placement.hostMachine = placement.foreign ? library : own;
  return placement;
}

Placement placeProvider(const char* libraryPath, bool outOfProcessValue) {
  return placeProvider(platform::libraryMachine(libraryPath), platform::ownMachine(),
                       outOfProcessValue, std::getenv("REVBRIDGE_OUT_OF_PROCESS"));
}

Connection::Connection(platform::Module* library) : library_(library) {
  inProcess_.resolve(library_);
}

Connection::~Connection() { release(); }

// The member initializers leave library_ and host_ null, so the release() inside the assignment
// has nothing to free.
Connection::Connection(Connection&& other) noexcept { *this = std::move(other); }

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this == &other) return *this;
  release();
  library_ = other.library_;
  other.library_ = nullptr;
  host_ = std::move(other.host_);
  inProcess_ = other.inProcess_;
  // The moved-from object must not keep entry points into a library it no longer owns.
  other.inProcess_.resolve(nullptr);
  placement_ = other.placement_;
  diagnostics_ = std::move(other.diagnostics_);
  hostStarted_ = other.hostStarted_;
  loadError_ = std::move(other.loadError_);
  fault_ = std::move(other.fault_);
  return *this;
}

// Everything is reset after it is freed, so a second call, as from the destructor after a move,
// does nothing.
void Connection::release() {
  host_.reset();
  if (library_ != nullptr) platform::freeModule(library_);
  library_ = nullptr;
  inProcess_.resolve(nullptr);
}

EntryPoints& Connection::entryPoints() {
  if (host_ != nullptr) return *host_;
  return inProcess_;
}

Connection connectLibrary(const char* path, bool outOfProcessValue, const ConnectRequest& request) {
  Connection connection;
  Placement placement = placeProvider(path, outOfProcessValue);
  if (request.where == Where::host && !placement.outOfProcess) {
    placement.outOfProcess = true;
    placement.hostMachine = platform::ownMachine();
  } else if (request.where == Where::here) {
    // Drops even a foreign placement, so the load below is attempted in this process.
    placement = {};
  }
  connection.placement_ = placement;
  if (placement.outOfProcess) {
    // Only a negative request falls back to the environment; 0 is passed on as given.
    int timeoutMs = request.timeoutMs >= 0 ? request.timeoutMs : HostClient::environmentTimeout();
    HostClient::Attempt attempt = HostClient::attempt(placement.hostMachine, path, timeoutMs);
    connection.host_ = std::move(attempt.client);
    connection.hostStarted_ = attempt.hostStarted;
    connection.loadError_ = std::move(attempt.loadError);
    connection.fault_ = std::move(attempt.fault);
    if (connection.host_ == nullptr) {
      const HostClient::Fault& why = connection.fault_;
      connection.diagnostics_.push_back(
          std::string("Provider library ") + path + " could not be served by " +
          platform::hostProgramPath(placement.hostMachine) +
          (why.entry.empty() ? "" : ": " + why.what + " (" + why.how + ")"));
    }
    // A host that failed is not followed by an attempt to load the library here.
    return connection;
  }
  connection.library_ = platform::loadModule(path);
  if (connection.library_ == nullptr) {
    connection.loadError_ = platform::lastLoadError();
    connection.diagnostics_.push_back(std::string("Provider library ") + path +
                                      " could not be loaded: " + connection.loadError_);
  }
  connection.inProcess_.resolve(connection.library_);
  return connection;
}

// A missing default key or unreadable entry gives an empty Connection without diagnostics.
Connection connect(const char* key, const ConnectRequest& request) {
  char defaultKey[scc::kTextSize];
  if (key == nullptr) {
    if (!defaultProviderKey(defaultKey)) return {};
    key = defaultKey;
  }
  ProviderEntry entry;
  if (!readProviderEntry(key, &entry)) return {};
  return connectLibrary(entry.serverPath, entry.outOfProcess, request);
}
