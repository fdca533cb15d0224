// revdoctor: checks every registered SCC provider as a program of this
// bitness would use it, and says what is wrong and how to fix it.
//
//   revdoctor [--provider NAME|KEY] [--json] [--list]
//
// Exit status: 0 when nothing is wrong, 1 when a problem was found, 2 for a
// command line it does not understand.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/module.h"
#include "tools/doctor/checks.h"
#include "tools/doctor/scc_names.h"

namespace {

using Json = nlohmann::ordered_json;

const char kUsage[] =
    "usage: revdoctor [--provider NAME|KEY] [--json] [--list]\n"
    "  --provider  check only the provider with this display name or key\n"
    "  --json      one JSON object instead of text\n"
    "  --list      only the registry entries: nothing is loaded\n"
    "Exit status: 0 when everything is sound, 1 when a problem was found.\n";

const char* severityName(doctor::Severity severity) {
  switch (severity) {
    case doctor::Severity::ok:
      return "ok";
    case doctor::Severity::note:
      return "note";
    case doctor::Severity::problem:
      return "problem";
  }
  return "problem";
}

Json findingsJson(const std::vector<doctor::Finding>& findings) {
  Json list = Json::array();
  for (const doctor::Finding& finding : findings) {
    list.push_back({{"severity", severityName(finding.severity)},
                    {"code", finding.code},
                    {"text", finding.text},
                    {"fix", finding.fix}});
  }
  return list;
}

Json orNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

Json reportJson(const doctor::Report& report, bool listOnly) {
  Json json;
  json["program"] = "revdoctor";
  json["system"] = platform::systemName();
  json["bits"] = report.bits;
  json["registry"] = report.registryOrigin;
  Json files = Json::array();
  for (const platform::RegistrySource& file : report.files) {
    Json errors = Json::array();
    if (!file.problem.empty()) errors.push_back({{"line", file.line}, {"message", file.problem}});
    files.push_back({{"file", file.path}, {"read", file.problem.empty()}, {"errors", errors}});
  }
  json["registryFiles"] = files;
  json["defaultKey"] = orNull(report.defaultKey);
  json["findings"] = findingsJson(report.findings);
  Json providers = Json::array();
  for (const doctor::ProviderReport& provider : report.providers) {
    Json entry;
    entry["name"] = orNull(provider.name);
    entry["key"] = orNull(provider.key);
    entry["path"] = orNull(provider.path);
    entry["default"] = provider.isDefault;
    entry["view"] = provider.view;
    if (!listOnly) {
      entry["library"] = {{"exists", provider.libraryExists},
                          {"loads", provider.libraryLoads},
                          {"error", orNull(provider.loadError)},
                          {"machine", orNull(provider.machine)},
                          {"host", orNull(provider.host)}};
      entry["entryPoints"] = {{"present", provider.present}, {"missing", provider.missing}};
      if (provider.initialized) {
        const doctor::InitializeFacts& facts = provider.facts;
        entry["initialize"] = {{"result", facts.result},
                               {"resultName", doctor::resultName(facts.result)},
                               {"name", facts.name},
                               {"version",
                                {{"value", facts.version},
                                 {"major", (facts.version >> 16) & 0xffff},
                                 {"minor", facts.version & 0xffff}}},
                               {"capabilities",
                                {{"value", facts.capabilities},
                                 {"names", doctor::capabilityNames(facts.capabilities)}}},
                               {"checkoutCommentLength", facts.checkoutCommentLength},
                               {"commentLength", facts.commentLength},
                               {"auxPathLabel", facts.auxPathLabel}};
      } else {
        entry["initialize"] = nullptr;
      }
    }
    entry["findings"] = findingsJson(provider.findings);
    providers.push_back(entry);
  }
  json["providers"] = providers;
  int problems = doctor::problemCount(report);
  json["problems"] = problems;
  json["sound"] = problems == 0;
  return json;
}

void printFindings(const std::vector<doctor::Finding>& findings) {
  for (const doctor::Finding& finding : findings) {
    const char* label =
        finding.severity == doctor::Severity::problem ? "PROBLEM" : severityName(finding.severity);
    std::printf("  %-8s %s\n", label, finding.text.c_str());
    if (!finding.fix.empty()) std::printf("  %-8s fix: %s\n", "", finding.fix.c_str());
  }
}

void printText(const doctor::Report& report, bool listOnly) {
  std::printf("revdoctor: the SCC providers that a %d-bit program on %s sees (%s)\n", report.bits,
              platform::systemName(), report.registryOrigin.c_str());
  if (report.registryFiles) {
    std::printf("\nRegistry files:\n");
    if (report.files.empty()) std::printf("  (none)\n");
    for (const platform::RegistrySource& file : report.files) {
      std::printf("  %-8s %s\n", file.problem.empty() ? "read" : "IGNORED", file.path.c_str());
    }
  }
  std::printf("\nDefault provider: %s\n",
              report.defaultKey.empty() ? "(none)" : report.defaultKey.c_str());
  if (!report.findings.empty()) {
    std::printf("\nRegistry:\n");
    printFindings(report.findings);
  }
  for (const doctor::ProviderReport& provider : report.providers) {
    std::printf("\nProvider %s%s%s\n",
                provider.name.empty() ? "(no display name)" : ("\"" + provider.name + "\"").c_str(),
                provider.isDefault ? "  (default)" : "",
                provider.view == "other" ? "  (other view)" : "");
    std::printf("  key      %s\n", provider.key.empty() ? "(none)" : provider.key.c_str());
    std::printf("  library  %s%s\n", provider.path.empty() ? "(none)" : provider.path.c_str(),
                provider.machine.empty() ? "" : (" [" + provider.machine + "]").c_str());
    if (!listOnly && provider.initialized && provider.facts.result == 0) {
      const doctor::InitializeFacts& facts = provider.facts;
      std::printf("  caps     0x%08x\n", facts.capabilities);
      std::printf("  comments %d (check-out), %d (others); aux label \"%s\"\n",
                  facts.checkoutCommentLength, facts.commentLength, facts.auxPathLabel.c_str());
    }
    printFindings(provider.findings);
  }
  int problems = doctor::problemCount(report);
  if (problems == 0) {
    std::printf("\nSound: no problem found.\n");
  } else {
    std::printf("\n%d problem%s found.\n", problems, problems == 1 ? "" : "s");
  }
}

}  // namespace

int main(int argc, char** argv) {
  doctor::Request request;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "--list") == 0) {
      request.listOnly = true;
    } else if (std::strcmp(argv[i], "--provider") == 0 && i + 1 < argc) {
      request.provider = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "revdoctor: %s is not an option it knows.\n%s", argv[i], kUsage);
      return 2;
    }
  }
  doctor::Report report = doctor::examine(request);
  if (json) {
    std::cout
        << reportJson(report, request.listOnly).dump(2, ' ', false, Json::error_handler_t::replace)
        << std::endl;
  } else {
    printText(report, request.listOnly);
    std::fflush(stdout);
  }
  return doctor::problemCount(report) == 0 ? 0 : 1;
}
