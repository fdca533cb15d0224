#include <cstdlib>

#include "platform/module.h"
#include "platform/registry.h"
#include "tools/doctor/diagnostics.h"

namespace doctor {

const char* systemName() { return "Linux"; }

bool usesRegistryFiles() { return true; }

std::string registryFilesOrigin() {
  const char* setting = std::getenv("REVBRIDGE_REGISTRY");
  if (setting != nullptr) return std::string("REVBRIDGE_REGISTRY=") + setting;
  return "/etc/revbridge/registry.d (REVBRIDGE_REGISTRY is not set)";
}

// The platform layer reads the files as the lookups do (regular files of at
// most 64 MiB only, so a FIFO or a device cannot hold the check up) and
// keeps why it left one out.
std::vector<RegistryFileReport> registryFileReports() {
  std::vector<RegistryFileReport> reports;
  for (const platform::RegistrySource& source : platform::registrySources()) {
    RegistryFileReport report;
    report.file = source.path;
    report.read = source.problem.empty();
    if (!report.read) report.errors.push_back({source.line, source.problem});
    reports.push_back(report);
  }
  return reports;
}

// loadModule has read dlerror already (a second dlerror gives nothing).
std::string lastLoadError() { return platform::lastLoadError(); }

int processBits() { return static_cast<int>(sizeof(void*) * 8); }

bool hasOtherView() { return false; }

platform::RegistryKey* openOtherViewKey(const char*) { return nullptr; }

}  // namespace doctor
