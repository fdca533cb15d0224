/*
 * Answers the system questions for POSIX, where the registry is a set of files and has no second
 * view for the other bitness.
 */
#include <cstdlib>

#include "tools/doctor/diagnostics.h"

namespace doctor {

const char* systemName() { return "Linux"; }

bool usesRegistryFiles() { return true; }

std::string registryFilesOrigin() {
  const char* setting = std::getenv("REVBRIDGE_REGISTRY");
  // A variable that is set but empty still takes this branch.
  if (setting != nullptr) return std::string("REVBRIDGE_REGISTRY=") + setting;
  return "/etc/revbridge/registry.d (REVBRIDGE_REGISTRY is not set)";
}

int processBits() { return static_cast<int>(sizeof(void*) * 8); }

bool hasOtherView() { return false; }

}  // namespace doctor
