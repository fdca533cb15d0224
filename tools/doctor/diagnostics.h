// What revdoctor needs to know of the system beyond what the platform layer
// tells every program: where the registry comes from, and the registry view
// of the other bitness.
#pragma once

#include <string>

#include "platform/registry.h"

namespace doctor {

// "Windows" or "Linux": the system whose loader and registry are checked.
const char* systemName();

// True where the registry is a set of files (POSIX), false where it is the
// system's own.
bool usesRegistryFiles();
// Where the files come from: "REVBRIDGE_REGISTRY=..." or the default folder.
std::string registryFilesOrigin();
// The pointer width of this process, 32 or 64.
int processBits();
// Whether a registry view for programs of the other bitness exists (64-bit
// Windows); when it does, openOtherViewKey opens keys in it.
bool hasOtherView();
platform::RegistryKey* openOtherViewKey(const char* subkey);

}  // namespace doctor
