// SPDX-License-Identifier: Apache-2.0
// Starting a provider: the one decision between loading its library here
// and serving it from a provider host, and the connection that follows it,
// for the bridge and revdoctor alike.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/entry_points.h"
#include "core/host_client.h"
#include "platform/host_process.h"
#include "platform/module.h"

// Where a provider runs.
struct Placement {
  bool outOfProcess = false;
  bool foreign = false;  // its library was built for another machine than this process
  // The machine of the host program that serves it, when out of process.
  platform::Machine hostMachine = platform::Machine::unknown;
};

// A provider is served by a provider host instead of being loaded here when
// its library was built for another machine than this process, when its key
// has "OutOfProcess"=dword:1, or when REVBRIDGE_OUT_OF_PROCESS is 1
// (`everyProvider`, null when unset).
Placement placeProvider(platform::Machine library, platform::Machine own, bool outOfProcessValue,
                        const char* everyProvider);
// The same for a provider's library and its key's OutOfProcess value, with
// this process's machine and environment.
Placement placeProvider(const char* libraryPath, bool outOfProcessValue);

// Where a provider is wanted: where placeProvider says (the bridge), in a
// host of its machine (revdoctor, so that a provider that crashes or hangs
// is a finding), or in this process.
enum class Where { placed, host, here };

struct ConnectRequest {
  Where where = Where::placed;
  // How long the host may take to start, load the library and answer each
  // call; -1 for REVBRIDGE_HOST_TIMEOUT_MS (no limit when unset).
  int timeoutMs = -1;
};

// One provider connected: its library loaded here, or served by a provider
// host; or neither, when it could not be found, loaded or served.  The
// entry points are resolved once, when it is made; the library is freed and
// the host ended with the connection.
class Connection {
 public:
  Connection() { inProcess_.resolve(nullptr); }
  // A library loaded here (null: none), as connect makes it.
  explicit Connection(platform::Module* library);
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The provider's entry points: the host's, or the library's (none when
  // there is no library).
  EntryPoints& entryPoints();
  platform::Module* library() const { return library_; }
  HostClient* host() const { return host_.get(); }
  const Placement& placement() const { return placement_; }

  // What went wrong, one line each, in the loader's words: for the trace.
  const std::vector<std::string>& diagnostics() const { return diagnostics_; }
  // For a report on a connection that failed: whether the host started,
  // the loader's own text when the library did not load, and how the host
  // failed while it loaded the library.
  bool hostStarted() const { return hostStarted_; }
  const std::string& loadError() const { return loadError_; }
  const HostClient::Fault& fault() const { return fault_; }

 private:
  friend Connection connectLibrary(const char* path, bool outOfProcessValue,
                                   const ConnectRequest& request);
  void release();

  platform::Module* library_ = nullptr;
  std::unique_ptr<HostClient> host_;
  InProcessEntryPoints inProcess_;
  Placement placement_;
  std::vector<std::string> diagnostics_;
  bool hostStarted_ = false;
  std::string loadError_;
  HostClient::Fault fault_;
};

// Connects to the provider registered under `key` (a subkey of
// HKEY_LOCAL_MACHINE; null for the machine's default provider) where
// `request` says.
Connection connect(const char* key, const ConnectRequest& request = {});
// The same for a provider's library and its key's OutOfProcess value.
Connection connectLibrary(const char* path, bool outOfProcessValue,
                          const ConnectRequest& request = {});
