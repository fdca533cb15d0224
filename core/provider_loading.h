// SPDX-License-Identifier: Apache-2.0
// Starting a provider: the one decision between loading its library here
// and serving it from a provider host, and the loading that follows it.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

struct LoadedProvider {
  platform::Module* library = nullptr;
  std::unique_ptr<HostClient> host;
};

// Loads the provider registered under `key` (a subkey of HKEY_LOCAL_MACHINE)
// where placeProvider says; neither a library nor a host when it cannot be
// found or loaded.  `diagnostics`, when given, gets a line for a library
// that could not be loaded or served, in the loader's words.
LoadedProvider loadProvider(const char* key, std::vector<std::string>* diagnostics = nullptr);
// The same for the machine's default provider.
LoadedProvider loadDefaultProvider(std::vector<std::string>* diagnostics = nullptr);
