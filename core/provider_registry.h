// What the registry says about the providers: those listed under
// HKEY_LOCAL_MACHINE\Software\SourceCodeControlProvider\InstalledSCCProviders,
// the machine's default provider, and the entries of each provider key.
#pragma once

#include <string>
#include <vector>

#include "revbridge/scc_api.h"

// The display names in the registry's order; false when the key or any of
// its value names cannot be read.
bool installedProviders(std::vector<std::string>* names);

// The provider key registered under a display name; false when there is none
// or it is longer than 259 bytes.
bool providerKey(const char* displayName, std::string* key);

// The provider key of the machine's default provider (ProviderRegKey), from
// the own registry view or else the other one; false when there is none or
// it cannot be read.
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
