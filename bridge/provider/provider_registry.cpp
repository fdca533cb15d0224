/*
 * Reads the registered providers in two steps: installedProviders lists the value names, and
 * providerKey turns one such name into the data stored under it. Each call opens the registry key
 * for itself, so no state is shared between them.
 */
#include "bridge/provider/provider_registry.h"

#include <cstring>

#include "bridge/provider/scc_api.h"
#include "platform/registry.h"

namespace {

const char kInstalledProviders[] = "Software\\SourceCodeControlProvider\\InstalledSCCProviders";

}  // namespace

bool installedProviders(std::vector<std::string>* names) {
  platform::ScopedRegistryKey key(kInstalledProviders);
  if (!key) return false;
  std::uint32_t count = 0;
  if (platform::countValues(key.get(), &count) != platform::RegistryStatus::ok) return false;
  // Earlier failures leave the caller's vector untouched, while a failure inside the loop leaves
  // the names read so far.
  names->clear();
  names->reserve(count);
  for (std::uint32_t index = 0; index < count; ++index) {
    char name[scc::kTextSize] = {};
    // Set again for each name because the call receives its address.
    std::uint32_t size = scc::kTextLimit;
    if (platform::enumValueName(key.get(), index, name, &size) != platform::RegistryStatus::ok) {
      return false;
    }
    name[scc::kTextLimit] = '\0';
    names->emplace_back(name);
  }
  return true;
}

bool providerKey(const char* displayName, std::string* key) {
  platform::ScopedRegistryKey providers(kInstalledProviders);
  if (!providers) return false;
  char data[scc::kTextSize] = {};
  std::uint32_t size = scc::kTextLimit;
  if (platform::queryValue(providers.get(), displayName, data, &size) !=
      platform::RegistryStatus::ok) {
    return false;
  }
  // Binary data that fills the buffer stays terminated by the extra byte.
  data[scc::kTextLimit] = '\0';
  key->assign(data);
  return true;
}
