// What revdoctor needs to know beyond the lookups themselves: why a library
// did not load, which registry files were read and why some were not, and
// the registry view of the other bitness.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace doctor {

struct RegistryFileError {
  int line = 0;
  std::string message;
};

struct RegistryFileReport {
  std::string file;
  bool read = false;  // false: left out whole
  std::vector<RegistryFileError> errors;
};

// "Windows" or "Linux": the system whose loader and registry are checked.
const char* systemName();

// True where the registry is a set of files (POSIX), false where it is the
// system's own.
bool usesRegistryFiles();
// Where the files come from: "REVBRIDGE_REGISTRY=..." or the default folder.
std::string registryFilesOrigin();
// Every file read for a lookup, in order, with its problems.
std::vector<RegistryFileReport> registryFileReports();

// The loader's text for the last failed loadModule on this thread.
std::string lastLoadError();

// The pointer width of this process, 32 or 64.
int processBits();
// Whether a registry view for programs of the other bitness exists (64-bit
// Windows); when it does, openOtherViewKey opens keys in it.
bool hasOtherView();
platform::RegistryKey* openOtherViewKey(const char* subkey);

}  // namespace doctor
