// SPDX-License-Identifier: Apache-2.0
// What the checks of revdoctor share: how a finding is added and worded, and
// the checks of each part, which examine() runs in turn.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "core/provider_registry.h"
#include "platform/ascii.h"
#include "tools/doctor/checks.h"

namespace doctor {

constexpr char kLocalMachine[] = "HKEY_LOCAL_MACHINE\\";

inline bool sameText(const std::string& a, const std::string& b) {
  return platform::foldAscii(a) == platform::foldAscii(b);
}

inline bool fileExists(const std::string& path) {
  return std::ifstream(path, std::ios::binary).good();
}

inline void add(std::vector<Finding>* findings, Severity severity, std::string code,
                std::string text, std::string fix = "") {
  findings->push_back({severity, std::move(code), std::move(text), std::move(fix)});
}

inline std::string quote(const std::string& text) { return "\"" + text + "\""; }

inline std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The names of the registry views in the findings.
struct ViewNames {
  bool both;          // whether the other view is a view of its own
  std::string own;    // "the 64-bit registry view", or "the registry" where there is one view
  std::string other;  // "the 32-bit registry view"
};

inline std::string viewName(int bits) {
  return "the " + std::to_string(bits) + "-bit registry view";
}

// The registry's findings (registry_findings.cpp): one provider's
// registration, and then its library when the request loads libraries; a
// view's listing; its default.
void checkProvider(const ViewNames& views, ProviderReport* provider, const Request& request,
                   const Report& report);
// What the bridge cannot read of a view's listing.
void checkListing(const ViewListing& listing, const std::string& viewName, bool own,
                  std::vector<Finding>* findings);
// ProviderRegKey that is there but cannot be read: the bridge has no default.
void checkDefault(const RegistryText& value, const std::string& viewName,
                  std::vector<Finding>* findings);

// The library's findings (library_findings.cpp): whether it is there, loads,
// has the entry points and starts, in this process or in a host.
void checkLibrary(ProviderReport* provider, const Request& request, const Report& report);

}  // namespace doctor
