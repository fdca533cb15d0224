// What revdoctor needs to know of the system beyond what the platform layer
// tells every program: where the registry comes from, and whether the
// registry has a view for the other bitness.
#pragma once

#include <string>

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
// Whether the registry has a view for programs of the other bitness
// (64-bit Windows), which platform::RegistryView::other then opens.
bool hasOtherView();

}  // namespace doctor
