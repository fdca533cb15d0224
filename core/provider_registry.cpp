// SPDX-License-Identifier: Apache-2.0
#include "core/provider_registry.h"

#include <cstring>

#include "platform/ascii.h"
#include "platform/registry.h"
#include "revbridge/scc_api.h"

const char kProviderRoot[] = "Software\\SourceCodeControlProvider";
const char kInstalledProviders[] = "Software\\SourceCodeControlProvider\\InstalledSCCProviders";
const char kDefaultProviderValue[] = "ProviderRegKey";
const char kServerPathValue[] = "SCCServerPath";
const char kOutOfProcessValue[] = "OutOfProcess";

namespace {

using platform::RegistryStatus;
using platform::RegistryView;

// Reads a text value through a 260-byte buffer.  The extra byte keeps the
// text terminated even when the value is binary data that fills the buffer.
RegistryText readText(platform::RegistryKey* key, const char* name) {
  RegistryText value;
  char buffer[scc::kTextSize] = {};
  std::uint32_t size = scc::kTextLimit;
  value.status = platform::queryValue(key, name, buffer, &size);
  if (value.status == RegistryStatus::ok) value.text = buffer;
  return value;
}

// A text value of a subkey of HKEY_LOCAL_MACHINE; notFound when the key is not there.
RegistryText readText(const char* subkey, RegistryView view, const char* name) {
  platform::ScopedRegistryKey key(subkey, view);
  if (!key) return {};
  return readText(key.get(), name);
}

// A DWORD value that is 1.
bool isDwordOne(platform::RegistryKey* key, const char* name) {
  unsigned char value[4] = {};
  std::uint32_t size = sizeof value;
  if (platform::queryValue(key, name, reinterpret_cast<char*>(value), &size) !=
          RegistryStatus::ok ||
      size != sizeof value) {
    return false;
  }
  return value[0] == 1 && value[1] == 0 && value[2] == 0 && value[3] == 0;
}

// The value names of InstalledSCCProviders in one view; with `keys`, the key
// each names too.  A name that cannot be read fails the listing but does not
// end it, so that a report can show the others.
ViewListing listView(RegistryView view, bool keys) {
  ViewListing result;
  platform::ScopedRegistryKey key(kInstalledProviders, view);
  if (!key) return result;
  std::uint32_t count = 0;
  if (platform::countValues(key.get(), &count) != RegistryStatus::ok) {
    result.listing = Listing::failed;
    return result;
  }
  result.listing = Listing::listed;
  result.registrations.reserve(count);
  for (std::uint32_t index = 0; index < count; ++index) {
    char name[scc::kTextSize] = {};
    std::uint32_t size = scc::kTextLimit;
    if (platform::enumValueName(key.get(), index, name, &size) != RegistryStatus::ok) {
      result.listing = Listing::failed;
      result.unreadable.push_back(index);
      continue;
    }
    name[scc::kTextLimit] = '\0';
    Registration registration;
    registration.name = name;
    if (keys) registration.key = readText(key.get(), name);
    result.registrations.push_back(std::move(registration));
  }
  return result;
}

// Value names compare as the registry compares them: without regard to the
// case of ASCII letters.
bool sameName(const std::string& a, const std::string& b) {
  return platform::foldAscii(a) == platform::foldAscii(b);
}

// The bridge's listing of both views.  Providers of the other bitness are
// registered in the other view; a name in both is the own view's.  The
// other view adds what it can: a failure there leaves the own view's list
// as it is.
bool mergeListings(const ViewListing& own, const ViewListing& other,
                   std::vector<std::string>* names) {
  names->clear();
  if (own.listing == Listing::failed) return false;
  if (own.listing == Listing::absent && other.listing != Listing::listed) return false;
  for (const Registration& registration : own.registrations) names->push_back(registration.name);
  if (other.listing != Listing::listed) return true;
  std::size_t ownCount = names->size();
  for (const Registration& registration : other.registrations) {
    bool known = false;
    for (std::size_t i = 0; i < ownCount && !known; ++i) {
      known = sameName((*names)[i], registration.name);
    }
    if (!known) names->push_back(registration.name);
  }
  return true;
}

// ProviderRegKey of the own view; the other view's only where the own view
// has none at all (a value that is there but cannot be read is no default).
const RegistryText* chooseDefault(const RegistryText& own, const RegistryText& other,
                                  RegistryView* view) {
  *view = RegistryView::own;
  if (own.status == RegistryStatus::ok) return &own;
  if (own.status != RegistryStatus::notFound) return nullptr;
  *view = RegistryView::other;
  return other.status == RegistryStatus::ok ? &other : nullptr;
}

}  // namespace

ProviderDiscovery discoverProviders() {
  ProviderDiscovery discovery;
  discovery.otherView = platform::hasOtherRegistryView();
  discovery.own = listView(RegistryView::own, true);
  discovery.other = listView(RegistryView::other, true);
  discovery.own.defaultKey = readText(kProviderRoot, RegistryView::own, kDefaultProviderValue);
  discovery.other.defaultKey = readText(kProviderRoot, RegistryView::other, kDefaultProviderValue);
  discovery.listed = mergeListings(discovery.own, discovery.other, &discovery.names);
  const RegistryText* chosen =
      chooseDefault(discovery.own.defaultKey, discovery.other.defaultKey, &discovery.defaultView);
  if (chosen != nullptr) discovery.defaultKey = chosen->text;
  return discovery;
}

ProviderKeyFacts examineProviderKey(const char* key) {
  ProviderKeyFacts facts;
  // Keys are held in a 260-byte buffer; a longer one cannot name a key.
  if (key == nullptr || strnlen(key, scc::kTextLimit) >= scc::kTextLimit) return facts;
  facts.state = ProviderKeyFacts::State::absent;
  {
    platform::ScopedRegistryKey own(key);
    if (!own) facts.view = RegistryView::other;
  }
  platform::ScopedRegistryKey registered(key, facts.view);
  if (!registered) return facts;
  facts.state = ProviderKeyFacts::State::found;
  facts.serverPath = readText(registered.get(), kServerPathValue);
  facts.outOfProcess = isDwordOne(registered.get(), kOutOfProcessValue);
  return facts;
}

bool installedProviders(std::vector<std::string>* names) {
  return mergeListings(listView(RegistryView::own, false), listView(RegistryView::other, false),
                       names);
}

bool providerKey(const char* displayName, std::string* key) {
  for (RegistryView view : {RegistryView::own, RegistryView::other}) {
    platform::ScopedRegistryKey providers(kInstalledProviders, view);
    if (!providers) continue;
    RegistryText value = readText(providers.get(), displayName);
    if (value.status == RegistryStatus::notFound) continue;
    if (value.status != RegistryStatus::ok) return false;
    *key = value.text;
    return true;
  }
  return false;
}

bool defaultProviderKey(char (&key)[scc::kTextSize]) {
  RegistryText own = readText(kProviderRoot, RegistryView::own, kDefaultProviderValue);
  // The other view is asked only when the own one has no default.
  RegistryText other;
  if (own.status == RegistryStatus::notFound) {
    other = readText(kProviderRoot, RegistryView::other, kDefaultProviderValue);
  }
  RegistryView view;
  const RegistryText* chosen = chooseDefault(own, other, &view);
  if (chosen == nullptr) return false;
  std::memset(key, 0, sizeof key);
  std::memcpy(key, chosen->text.data(), chosen->text.size());
  return true;
}

bool readProviderEntry(const char* key, ProviderEntry* entry) {
  ProviderKeyFacts facts = examineProviderKey(key);
  if (facts.state != ProviderKeyFacts::State::found ||
      facts.serverPath.status != RegistryStatus::ok) {
    return false;
  }
  std::memset(entry->serverPath, 0, sizeof entry->serverPath);
  std::memcpy(entry->serverPath, facts.serverPath.text.data(), facts.serverPath.text.size());
  entry->outOfProcess = facts.outOfProcess;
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
