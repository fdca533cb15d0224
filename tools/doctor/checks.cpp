// SPDX-License-Identifier: Apache-2.0
// The report as a whole: the registry files, each view, every provider the
// request names, each checked in turn; and the verdict, its problems.
#include "tools/doctor/checks.h"

#include <algorithm>

#include "core/provider_registry.h"
#include "platform/registry.h"
#include "tools/doctor/findings.h"

namespace doctor {
namespace {

// An empty request.provider chooses every provider. Otherwise the whole display name or the whole
// key must match once both sides are folded; part of a name does not count.
bool chosen(const Request& request, const ProviderReport& provider) {
  return request.provider.empty() || sameText(request.provider, provider.name) ||
         sameText(request.provider, provider.key);
}

}  // namespace

// Findings about the registry as a whole go to report.findings, those about one provider into its
// own ProviderReport. The report is handed to checkProvider while it is still being filled, so
// bits and the registry facts have to be set before the providers are walked.
Report examine(const Request& request) {
  Report report;
  report.bits = static_cast<int>(sizeof(void*) * 8);
  report.registryFiles = platform::registryIsFiles();
  report.registryOrigin = platform::registryOrigin();

  if (report.registryFiles) {
    report.files = platform::registrySources();
    for (const platform::RegistrySource& file : report.files) {
      if (file.problem.empty()) continue;
      // A line of 0 means the problem belongs to no single line: then the path stands alone, and
      // the fix speaks of the file as a whole.
      std::string where =
          file.line > 0 ? file.path + " line " + std::to_string(file.line) : file.path;
      add(&report.findings, Severity::problem, "registry-file-ignored",
          "The registry file " + file.path + " is ignored: " + where + ": " + file.problem + ".",
          file.line > 0 ? "Correct line " + std::to_string(file.line) + " of " + file.path +
                              "; until it parses, nothing in that file counts."
                        : "Make the file a readable registry file, or remove it.");
    }
    // Files that were ignored still stand in report.files, so this finding and the one above never
    // appear together.
    if (report.files.empty()) {
      add(&report.findings, Severity::problem, "no-registry-files",
          "No registry file was found (" + report.registryOrigin + ").",
          "Put the provider's .reg file into /etc/revbridge/registry.d, or name the file or its "
          "folder in REVBRIDGE_REGISTRY.");
    }
  }

  // What the bridge sees, view by view, as the core reads it.
  ProviderDiscovery discovery = discoverProviders();
  // With a single view, own reads "the registry". The other name is made up even then, so the code
  // below tests views.both before using it.
  ViewNames views{discovery.otherView, discovery.otherView ? viewName(report.bits) : "the registry",
                  viewName(report.bits == 64 ? 32 : 64)};
  report.defaultKey = discovery.defaultKey;
  checkListing(discovery.own, views.own, true, &report.findings);
  checkDefault(discovery.own.defaultKey, views.own, &report.findings);
  if (views.both) {
    checkListing(discovery.other, views.other, false, &report.findings);
    // The other view's default matters only when the own view has none. One that is there but
    // unreadable is reported for the own view and ends the search.
    if (discovery.own.defaultKey.status == platform::RegistryStatus::notFound) {
      checkDefault(discovery.other.defaultKey, views.other, &report.findings);
    }
  }

  // Every display name once: the own view's, then those only the other
  // view has, which the bridge finds there after looking in its own.
  std::vector<std::string> names;
  std::vector<ProviderReport> found;
  for (const Registration& registration : discovery.own.registrations) {
    ProviderReport provider;
    provider.name = registration.name;
    provider.key = registration.key.text;
    provider.view = "own";
    found.push_back(std::move(provider));
  }
  if (views.both) {
    for (const Registration& registration : discovery.other.registrations) {
      // Names are compared, not keys, so two display names for one key both stay. The search
      // covers entries added by this loop too, so a name repeated in the other view is listed
      // once.
      if (std::any_of(found.begin(), found.end(), [&](const ProviderReport& p) {
            return sameText(p.name, registration.name);
          })) {
        continue;
      }
      ProviderReport provider;
      provider.name = registration.name;
      provider.key = registration.key.text;
      provider.view = "other";
      add(&provider.findings, Severity::note, "other-view-only",
          "Registered only in " + views.other + ", where the bridge of a " +
              std::to_string(report.bits) + "-bit JVM finds it after looking in its own view.");
      found.push_back(std::move(provider));
    }
  }
  // Collected before the loop below moves chosen providers out of found, and from all of them, so
  // that "provider-unknown" can list every registered name.
  for (const ProviderReport& provider : found) names.push_back(provider.name);

  // A listing that failed does not show that there are no providers, so nothing is concluded from
  // it here.
  if (names.empty() && discovery.own.listing != Listing::failed) {
    bool exists = discovery.own.listing != Listing::absent ||
                  (views.both && discovery.other.listing != Listing::absent);
    add(&report.findings, Severity::problem, "no-providers",
        std::string("No provider is registered: ") + kLocalMachine + kInstalledProviders +
            (exists ? " has no values" : " does not exist") + " in " +
            (views.both ? "either registry view" : views.own) + ".",
        report.registryFiles
            ? "Install a provider, or add its .reg file to the registry files."
            : "Install a provider, or import its .reg file (reg import FILE /reg:" +
                  std::to_string(report.bits) + ").");
  }

  bool defaultListed = false;
  for (ProviderReport& provider : found) {
    provider.isDefault = !report.defaultKey.empty() && sameText(provider.key, report.defaultKey);
    // Noted before the request's filter: asking for one provider must not make the default look
    // unlisted.
    defaultListed = defaultListed || provider.isDefault;
    if (!chosen(request, provider)) continue;
    checkProvider(views, &provider, request, report);
    report.providers.push_back(std::move(provider));
  }

  // A default key without a display name is examined as a provider with an empty name, unless the
  // request asks for something else.
  if (!report.defaultKey.empty() && !defaultListed &&
      (request.provider.empty() || sameText(request.provider, report.defaultKey))) {
    ProviderReport provider;
    provider.key = report.defaultKey;
    provider.view = discovery.defaultView == platform::RegistryView::own ? "own" : "other";
    provider.isDefault = true;
    add(&provider.findings, Severity::note, "default-not-listed",
        "The default provider (ProviderRegKey) " + report.defaultKey +
            " has no display name under InstalledSCCProviders, so no list shows it.",
        std::string("Add a value for it under ") + kLocalMachine + kInstalledProviders + ".");
    checkProvider(views, &provider, request, report);
    report.providers.push_back(std::move(provider));
  } else if (report.defaultKey.empty() && !names.empty() && request.provider.empty()) {
    add(&report.findings, Severity::note, "no-default",
        std::string("No default provider is set (ProviderRegKey under ") + kLocalMachine +
            kProviderRoot + "); programs must name the provider they start.",
        "Set ProviderRegKey to the key of one of the providers.");
  }

  // Tested last, because a request for the key of an unlisted default is only met by the block
  // above.
  if (!request.provider.empty() && report.providers.empty()) {
    add(&report.findings, Severity::problem, "provider-unknown",
        "No provider is registered under the name or key " + quote(request.provider) +
            (names.empty() ? "." : "; registered: " + joined(names) + "."),
        "Name one of the registered providers, or install this one.");
  }
  return report;
}

// Notes and ok findings do not count: one registry problem and two providers with a problem and a
// note each give 1 + 1 + 1 = 3.
int problemCount(const Report& report) {
  int count = 0;
  auto tally = [&](const std::vector<Finding>& findings) {
    for (const Finding& finding : findings) count += finding.severity == Severity::problem ? 1 : 0;
  };
  tally(report.findings);
  for (const ProviderReport& provider : report.providers) tally(provider.findings);
  return count;
}

}  // namespace doctor
