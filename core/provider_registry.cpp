#include "core/provider_registry.h"

#include <cstring>

#include "platform/ascii.h"
#include "platform/registry.h"
#include "revbridge/scc_api.h"

namespace {

const char kProviderRoot[] = "Software\\SourceCodeControlProvider";
const char kInstalledProviders[] = "Software\\SourceCodeControlProvider\\InstalledSCCProviders";
const char kDefaultProviderValue[] = "ProviderRegKey";
const char kServerPathValue[] = "SCCServerPath";
const char kOutOfProcessValue[] = "OutOfProcess";

// Reads a text value through a 260-byte buffer.  The extra byte keeps the
// text terminated even when the value is binary data that fills the buffer.
bool readTextValue(platform::RegistryKey* key, const char* name, char (&buffer)[scc::kTextSize]) {
  std::memset(buffer, 0, sizeof buffer);
  std::uint32_t size = scc::kTextLimit;
  return platform::queryValue(key, name, buffer, &size) == platform::RegistryStatus::ok;
}

// A DWORD value that is 1.
bool isDwordOne(platform::RegistryKey* key, const char* name) {
  unsigned char value[4] = {};
  std::uint32_t size = sizeof value;
  if (platform::queryValue(key, name, reinterpret_cast<char*>(value), &size) !=
          platform::RegistryStatus::ok ||
      size != sizeof value) {
    return false;
  }
  return value[0] == 1 && value[1] == 0 && value[2] == 0 && value[3] == 0;
}

enum class Listing { absent, listed, failed };

// The value names of InstalledSCCProviders in one registry view.
Listing namesIn(platform::RegistryView view, std::vector<std::string>* names) {
  platform::ScopedRegistryKey key(kInstalledProviders, view);
  if (!key) return Listing::absent;
  std::uint32_t count = 0;
  if (platform::countValues(key.get(), &count) != platform::RegistryStatus::ok) {
    return Listing::failed;
  }
  names->reserve(names->size() + count);
  for (std::uint32_t index = 0; index < count; ++index) {
    char name[scc::kTextSize] = {};
    std::uint32_t size = scc::kTextLimit;
    if (platform::enumValueName(key.get(), index, name, &size) != platform::RegistryStatus::ok) {
      return Listing::failed;
    }
    name[scc::kTextLimit] = '\0';
    names->emplace_back(name);
  }
  return Listing::listed;
}

// Value names compare as the registry compares them: without regard to the
// case of ASCII letters.
bool sameName(const std::string& a, const std::string& b) {
  return platform::foldAscii(a) == platform::foldAscii(b);
}

}  // namespace

bool installedProviders(std::vector<std::string>* names) {
  names->clear();
  Listing own = namesIn(platform::RegistryView::own, names);
  if (own == Listing::failed) return false;
  // Providers of the other bitness are registered in the other view; a
  // name in both is the own view's.  The other view adds what it can: a
  // failure there leaves the own view's list as it is.
  std::vector<std::string> others;
  Listing other = namesIn(platform::RegistryView::other, &others);
  if (own == Listing::absent && other != Listing::listed) return false;
  if (other != Listing::listed) return true;
  std::size_t ownCount = names->size();
  for (const std::string& name : others) {
    bool known = false;
    for (std::size_t i = 0; i < ownCount && !known; ++i) known = sameName((*names)[i], name);
    if (!known) names->push_back(name);
  }
  return true;
}

bool providerKey(const char* displayName, std::string* key) {
  for (platform::RegistryView view : {platform::RegistryView::own, platform::RegistryView::other}) {
    platform::ScopedRegistryKey providers(kInstalledProviders, view);
    if (!providers) continue;
    char data[scc::kTextSize] = {};
    std::uint32_t size = scc::kTextLimit;
    platform::RegistryStatus status =
        platform::queryValue(providers.get(), displayName, data, &size);
    if (status == platform::RegistryStatus::notFound) continue;
    if (status != platform::RegistryStatus::ok) return false;
    // Binary data that fills the buffer stays terminated by the extra byte.
    data[scc::kTextLimit] = '\0';
    key->assign(data);
    return true;
  }
  return false;
}

bool defaultProviderKey(char (&key)[scc::kTextSize]) {
  for (platform::RegistryView view : {platform::RegistryView::own, platform::RegistryView::other}) {
    platform::ScopedRegistryKey root(kProviderRoot, view);
    if (!root) continue;
    std::memset(key, 0, sizeof key);
    std::uint32_t size = scc::kTextLimit;
    platform::RegistryStatus status =
        platform::queryValue(root.get(), kDefaultProviderValue, key, &size);
    if (status == platform::RegistryStatus::notFound) continue;
    return status == platform::RegistryStatus::ok;
  }
  return false;
}

bool readProviderEntry(const char* key, ProviderEntry* entry) {
  // Keys are held in a 260-byte buffer; a longer one cannot name a key.
  if (key == nullptr || strnlen(key, scc::kTextLimit) >= scc::kTextLimit) return false;
  platform::RegistryView view = platform::RegistryView::own;
  {
    platform::ScopedRegistryKey own(key);
    if (!own) view = platform::RegistryView::other;
  }
  platform::ScopedRegistryKey registered(key, view);
  if (!registered) return false;
  if (!readTextValue(registered.get(), kServerPathValue, entry->serverPath)) return false;
  entry->outOfProcess = isDwordOne(registered.get(), kOutOfProcessValue);
  return true;
}

std::vector<std::string> registryFileProblems() {
  std::vector<std::string> lines;
  for (const platform::RegistrySource& source : platform::registrySources()) {
    if (source.problem.empty()) continue;
    std::string where = source.line > 0 ? ", line " + std::to_string(source.line) : "";
    lines.push_back("Registry file " + source.path + " ignored" + where + ": " + source.problem);
  }
  return lines;
}
