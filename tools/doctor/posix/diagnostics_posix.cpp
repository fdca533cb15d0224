#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/posix/reg_file.h"
#include "tools/doctor/diagnostics.h"

namespace doctor {

const char* systemName() { return "Linux"; }

bool usesRegistryFiles() { return true; }

std::string registryFilesOrigin() {
  const char* setting = std::getenv("REVBRIDGE_REGISTRY");
  if (setting != nullptr) return std::string("REVBRIDGE_REGISTRY=") + setting;
  return "/etc/revbridge/registry.d (REVBRIDGE_REGISTRY is not set)";
}

std::vector<RegistryFileReport> registryFileReports() {
  std::vector<RegistryFileReport> reports;
  for (const std::string& file : platform::regfile::registryFiles()) {
    RegistryFileReport report;
    report.file = file;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      report.errors.push_back({0, "the file cannot be read"});
      reports.push_back(report);
      continue;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<platform::regfile::Section> sections;
    platform::regfile::ParseError error;
    report.read = platform::regfile::parse(bytes, &sections, &error);
    if (!report.read) report.errors.push_back({error.line, error.message});
    reports.push_back(report);
  }
  return reports;
}

std::string lastLoadError() {
  const char* text = dlerror();
  return text != nullptr ? text : "";
}

int processBits() { return static_cast<int>(sizeof(void*) * 8); }

bool hasOtherView() { return false; }

platform::RegistryKey* openOtherViewKey(const char*) { return nullptr; }

}  // namespace doctor
