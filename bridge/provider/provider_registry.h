// The providers that the registry lists under
// HKEY_LOCAL_MACHINE\Software\SourceCodeControlProvider\InstalledSCCProviders.
#pragma once

#include <string>
#include <vector>

// The display names in the registry's order; false when the key or any of
// its value names cannot be read.
bool installedProviders(std::vector<std::string>* names);

// The provider key registered under a display name; false when there is none
// or it is longer than 259 bytes.
bool providerKey(const char* displayName, std::string* key);
