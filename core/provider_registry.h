// SPDX-License-Identifier: Apache-2.0
// What the registry says about the providers: those listed under
// HKEY_LOCAL_MACHINE\Software\SourceCodeControlProvider\InstalledSCCProviders,
// the machine's default provider, and the entries of each provider key.
//
// Two forms over one reading: the detailed result of each registry view,
// for a program that reports on the registry (revdoctor), and what the
// bridge takes from it (the listing, a provider's key and entry).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "revbridge/scc_api.h"

extern const char kProviderRoot[];          // Software\SourceCodeControlProvider
extern const char kInstalledProviders[];    // ...\InstalledSCCProviders
extern const char kDefaultProviderValue[];  // ProviderRegKey, under kProviderRoot
extern const char kServerPathValue[];       // SCCServerPath, under a provider's key
extern const char kOutOfProcessValue[];     // OutOfProcess, under a provider's key

// A text value as the bridge reads it: through a 260-byte buffer, so a
// longer one is moreData.  A key or value that is not there is notFound.
struct RegistryText {
  platform::RegistryStatus status = platform::RegistryStatus::notFound;
  std::string text;  // when status is ok
};

// One display name under InstalledSCCProviders and the key it names.
struct Registration {
  std::string name;
  RegistryText key;
};

enum class Listing {
  absent,  // InstalledSCCProviders cannot be opened
  listed,  // every value name was read
  failed,  // the values cannot be counted, or a value name cannot be read
};

// What one registry view holds.
struct ViewListing {
  Listing listing = Listing::absent;
  std::vector<Registration> registrations;  // the names that could be read, in order
  std::vector<std::uint32_t> unreadable;    // indexes of value names that could not
  RegistryText defaultKey;                  // ProviderRegKey
};

// Both views and what the bridge makes of them.
struct ProviderDiscovery {
  bool otherView = false;  // whether the other view is a view of its own
  ViewListing own;
  ViewListing other;
  // The bridge's listing: false where it lists nothing (own view unreadable,
  // or neither view has the key); else the display names, the own view's
  // first, then those of the other view that the own one lacks.
  bool listed = false;
  std::vector<std::string> names;
  // The default provider's key and the view ProviderRegKey was taken from;
  // empty when there is none.
  std::string defaultKey;
  platform::RegistryView defaultView = platform::RegistryView::own;
};

// Reads both views through, every readable name and its key included.
ProviderDiscovery discoverProviders();

// What a provider key holds, as the bridge opens it: in the own registry
// view or, when it is only there, in the other one.
struct ProviderKeyFacts {
  enum class State {
    invalid,  // null, or too long for the 260-byte buffers keys are held in
    absent,   // in neither view
    found,
  };
  State state = State::invalid;
  platform::RegistryView view = platform::RegistryView::own;
  RegistryText serverPath;    // SCCServerPath: the provider's library
  bool outOfProcess = false;  // "OutOfProcess"=dword:1
};
ProviderKeyFacts examineProviderKey(const char* key);

// The display names in the registry's order; false when the key or any of
// its value names cannot be read (the own view's; the other view adds what
// it can).
bool installedProviders(std::vector<std::string>* names);

// The provider key registered under a display name; false when there is none
// or it is longer than 259 bytes.
bool providerKey(const char* displayName, std::string* key);

// The provider key of the machine's default provider (ProviderRegKey), from
// the own registry view or, where the own view has none, the other one;
// false when there is none or it cannot be read.
bool defaultProviderKey(char (&key)[scc::kTextSize]);

// What a provider key holds.
struct ProviderEntry {
  char serverPath[scc::kTextSize] = {};  // SCCServerPath: the provider's library
  bool outOfProcess = false;             // "OutOfProcess"=dword:1
};

// The entry of the provider registered under `key`, a subkey of
// HKEY_LOCAL_MACHINE, in the own registry view or, when it is only there, in
// the other one (a provider of the other bitness); false when the key is
// null, longer than 259 bytes or absent, or has no SCCServerPath.
bool readProviderEntry(const char* key, ProviderEntry* entry);

// The registry files that were left out, one line each with the file, the
// line and the reason (none where the registry is the system's).
std::vector<std::string> registryFileProblems();
