// SPDX-License-Identifier: Apache-2.0
#include "core/provider_loading.h"

#include <cstdlib>
#include <cstring>

#include "core/provider_registry.h"

Placement placeProvider(platform::Machine library, platform::Machine own, bool outOfProcessValue,
                        const char* everyProvider) {
  Placement placement;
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

LoadedProvider loadProvider(const char* key, std::vector<std::string>* diagnostics) {
  LoadedProvider loaded;
  ProviderEntry entry;
  if (!readProviderEntry(key, &entry)) return loaded;
  const char* path = entry.serverPath;
  Placement placement = placeProvider(path, entry.outOfProcess);
  if (placement.outOfProcess) {
    HostClient::Fault why;
    loaded.host = HostClient::start(placement.hostMachine, path, &why);
    if (loaded.host == nullptr && diagnostics != nullptr) {
      diagnostics->push_back(std::string("Provider library ") + path + " could not be served by " +
                             platform::hostProgramPath(placement.hostMachine) +
                             (why.entry.empty() ? "" : ": " + why.what + " (" + why.how + ")"));
    }
    return loaded;
  }
  loaded.library = platform::loadModule(path);
  if (loaded.library == nullptr && diagnostics != nullptr) {
    diagnostics->push_back(std::string("Provider library ") + path +
                           " could not be loaded: " + platform::lastLoadError());
  }
  return loaded;
}

LoadedProvider loadDefaultProvider(std::vector<std::string>* diagnostics) {
  char key[scc::kTextSize];
  if (!defaultProviderKey(key)) return {};
  return loadProvider(key, diagnostics);
}
