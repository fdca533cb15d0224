// SPDX-License-Identifier: Apache-2.0
// revdoctor: checks every registered SCC provider as a program of this
// bitness would use it, and says what is wrong and how to fix it.
//
//   revdoctor [--provider NAME|KEY] [--json] [--list] [--timeout SECONDS] [--version]
//   revdoctor --project DIR [--json]
//
// Exit status: 0 when nothing is wrong, 1 when a problem was found, 2 for a
// command line it does not understand.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/module.h"
#include "platform/standard_streams.h"
#include "tools/doctor/checks.h"
#include "tools/doctor/project.h"
#include "tools/doctor/scc_names.h"

namespace {

using Json = nlohmann::ordered_json;

// Goes to stdout for --help and to stderr after a usage error. It is written by hand apart from
// the parser in main, so an option added or changed there must be changed here too, and so must
// the default timeout and the exit statuses.
const char kUsage[] =
    "usage: revdoctor [--provider NAME|KEY] [--json] [--list] [--timeout SECONDS]\n"
    "       revdoctor --project DIR [--json]\n"
    "  --provider  check only the provider with this display name or key\n"
    "  --json      one JSON object instead of text\n"
    "  --list      only the registry entries: nothing is loaded\n"
    "  --timeout   how long a provider may take to load and start, in seconds (default 10)\n"
    "  --project   the project of DIR as its provider meets it.  An svn working copy\n"
    "              (revsvn): its URL and revision, whether the server answers within\n"
    "              revsvn's deadline, and whether svn keeps a credential for it.  A git\n"
    "              work tree (revgit): its upstream, whether the remote answers within\n"
    "              revgit's deadline, and credentials or ssh that would need a prompt\n"
    "  --version   the version of revdoctor, the release it belongs to\n"
    "Exit status: 0 when everything is sound (notes do not count), 1 when a problem was\n"
    "found, 2 for a command line it does not understand.\n"
    "\n"
    "Environment:\n"
    "  REVBRIDGE_REGISTRY        the registry files and folders, separated by colons (Linux;\n"
    "                            default: /etc/revbridge/registry.d)\n"
    "  REVBRIDGE_OUT_OF_PROCESS  1: the bridge runs every provider in a provider host\n"
    "\n"
    "Files:\n"
    "  /etc/revbridge/registry.d  the registry files (*.reg) read on Linux when\n"
    "                             REVBRIDGE_REGISTRY is not set\n";

// These words are the "severity" values of the JSON, so changing one changes the output format.
// The switch has no default, which lets a compiler warn when Severity gains a value; the return
// after it gives anything outside the enum the gravest name.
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
  // Starting from an array makes a report without findings give [] and not null.
  Json list = Json::array();
  for (const doctor::Finding& finding : findings) {
    // nlohmann/json turns a braced list of pairs into an object when each pair begins with a
    // string. A finding without a fix keeps "" here, not null.
    list.push_back({{"severity", severityName(finding.severity)},
                    {"code", finding.code},
                    {"text", finding.text},
                    {"fix", finding.fix}});
  }
  return list;
}

// A text for the terminal: control characters (C0, DEL and C1, as UTF-8)
// written as \xHH, so that a registry value cannot send escape sequences.
// Backslashes stay as they are: registry keys are full of them.
std::string shown(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Read as unsigned, because where char is signed the bytes from 0x80 up are negative and would
    // pass the test for less than 0x20, breaking all UTF-8 text.
    auto byte = static_cast<unsigned char>(text[i]);
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    char escaped[8];
    // Line breaks and tabs are escaped too, so a text stays on one line: a newline becomes \x0a.
    if (byte < 0x20 || byte == 0x7f) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
      // In UTF-8 a C1 character is 0xc2 followed by a byte equal to its code: U+009B is 0xc2 0x9b
      // and is written \x9b. The extra ++i skips that second byte. Other pairs, such as 0xc3 0xa9,
      // are copied unchanged.
      std::snprintf(escaped, sizeof escaped, "\\x%02x", next);
      out += escaped;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// In the JSON null stands for "there is none", so that readers need not tell it from an empty
// text.
Json orNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// ordered_json keeps the order of insertion, so the order of the statements is the order of the
// output. With listOnly a provider has no "library", "entryPoints", "initialize" or "open" at all;
// without it they are there, the last two as null when that step was not reached.
Json reportJson(const doctor::Report& report, bool listOnly) {
  Json json;
  json["program"] = "revdoctor";
  json["system"] = platform::systemName();
  json["bits"] = report.bits;
  json["registry"] = report.registryOrigin;
  Json files = Json::array();
  for (const platform::RegistrySource& file : report.files) {
    Json errors = Json::array();
    // A registry file carries one problem at most, so "errors" has no entry or one, and "read" is
    // true exactly when it has none.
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
        // The version holds the major number in its upper 16 bits and the minor in its lower 16:
        // 0x00010003 gives major 1 and minor 3. The raw value stands beside them, as it does for
        // the capabilities and their names.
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
      if (provider.probe.made) {
        entry["open"] = {{"result", provider.probe.result},
                         {"resultName", doctor::resultName(provider.probe.result)},
                         {"messages", provider.probe.messages}};
      } else {
        entry["open"] = nullptr;
      }
    }
    entry["findings"] = findingsJson(provider.findings);
    providers.push_back(entry);
  }
  json["providers"] = providers;
  // The count main takes its exit status from, so "sound" is true exactly when the program ends
  // with 0.
  int problems = doctor::problemCount(report);
  json["problems"] = problems;
  json["sound"] = problems == 0;
  return json;
}

// Labels are padded to 8 characters, room enough for PROBLEM, and the fix line pads an empty
// label, so that it starts under the text it belongs to. The texts go through shown() because they
// quote registry values and the output of other programs.
void printFindings(const std::vector<doctor::Finding>& findings) {
  for (const doctor::Finding& finding : findings) {
    const char* label =
        finding.severity == doctor::Severity::problem ? "PROBLEM" : severityName(finding.severity);
    std::printf("  %-8s %s\n", label, shown(finding.text).c_str());
    if (!finding.fix.empty()) std::printf("  %-8s fix: %s\n", "", shown(finding.fix).c_str());
  }
}

void printText(const doctor::Report& report, bool listOnly) {
  std::printf("revdoctor: the SCC providers that a %d-bit program on %s sees (%s)\n", report.bits,
              platform::systemName(), shown(report.registryOrigin).c_str());
  // The section appears only when the registry comes from files. An empty list is then worth a
  // line of its own, as it explains why no provider is found.
  if (report.registryFiles) {
    std::printf("\nRegistry files:\n");
    if (report.files.empty()) std::printf("  (none)\n");
    for (const platform::RegistrySource& file : report.files) {
      std::printf("  %-8s %s\n", file.problem.empty() ? "read" : "IGNORED",
                  shown(file.path).c_str());
    }
  }
  std::printf("\nDefault provider: %s\n",
              report.defaultKey.empty() ? "(none)" : shown(report.defaultKey).c_str());
  if (!report.findings.empty()) {
    std::printf("\nRegistry:\n");
    printFindings(report.findings);
  }
  for (const doctor::ProviderReport& provider : report.providers) {
    // The c_str() pointers point into temporary strings that live until the end of the printf
    // call. Moving one into a variable before the call would leave it dangling.
    std::printf(
        "\nProvider %s%s%s\n",
        provider.name.empty() ? "(no display name)" : ("\"" + shown(provider.name) + "\"").c_str(),
        provider.isDefault ? "  (default)" : "", provider.view == "other" ? "  (other view)" : "");
    std::printf("  key      %s\n", provider.key.empty() ? "(none)" : shown(provider.key).c_str());
    std::printf("  library  %s%s\n",
                provider.path.empty() ? "(none)" : shown(provider.path).c_str(),
                provider.machine.empty() ? "" : (" [" + provider.machine + "]").c_str());
    // The numbers are shown only when the provider's initialize gave 0. The JSON has them for
    // other results too, next to the result that qualifies them.
    if (!listOnly && provider.initialized && provider.facts.result == 0) {
      const doctor::InitializeFacts& facts = provider.facts;
      std::printf("  caps     0x%08x\n", facts.capabilities);
      std::printf("  comments %d (check-out), %d (others); aux label \"%s\"\n",
                  facts.checkoutCommentLength, facts.commentLength,
                  shown(facts.auxPathLabel).c_str());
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

// Prints the report of one folder and returns the exit status for main. Only problems are counted;
// a project with nothing but notes, such as sync being off, ends with 0.
int projectReport(const std::string& folder, bool json) {
  doctor::ProjectReport report = doctor::examineProject(folder);
  int problems = 0;
  for (const doctor::Finding& finding : report.findings) {
    if (finding.severity == doctor::Severity::problem) ++problems;
  }
  if (json) {
    Json out;
    out["program"] = "revdoctor";
    out["project"] = report.folder;
    out["provider"] = orNull(report.provider);
    out["workTree"] = orNull(report.top);
    out["branch"] = orNull(report.branch);
    out["upstream"] = orNull(report.upstream);
    out["remoteUrl"] = orNull(report.url);
    out["repositoryRoot"] = orNull(report.repositoryRoot);
    // -1 marks a report without a revision, as for a git project, and becomes null. ahead and
    // behind have no such mark and stay 0 when they were not counted.
    out["revision"] = report.revision >= 0 ? Json(report.revision) : Json(nullptr);
    out["sync"] = report.sync;
    out["ahead"] = report.ahead;
    out["behind"] = report.behind;
    out["timeoutSeconds"] = report.timeoutSeconds;
    out["findings"] = findingsJson(report.findings);
    out["problems"] = problems;
    out["sound"] = problems == 0;
    // Paths and the words of git or svn need not be valid UTF-8. With replace, bad bytes become
    // U+FFFD, where the default handler would throw and the report would be lost.
    std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << std::endl;
  } else {
    // provider stays empty when the folder belongs to neither or the examination ended before that
    // was known, which leaves the neutral heading.
    if (report.provider == "revsvn") {
      std::printf("revdoctor: the Subversion working copy of %s as revsvn meets it\n\n",
                  shown(folder).c_str());
    } else if (report.provider == "revgit") {
      std::printf("revdoctor: the git project of %s as revgit meets it\n\n", shown(folder).c_str());
    } else {
      std::printf("revdoctor: the project of %s\n\n", shown(folder).c_str());
    }
    printFindings(report.findings);
    if (problems == 0) {
      std::printf("\nSound: no problem found.\n");
    } else {
      std::printf("\n%d problem%s found.\n", problems, problems == 1 ? "" : "s");
    }
    std::fflush(stdout);
  }
  return problems == 0 ? 0 : 1;
}

// Writes to stderr, so that a script reading stdout gets no usage text in place of JSON, and
// returns 2 for main to pass on. The sentence is printed through %s and not used as the format,
// since it quotes what the user typed and may contain a %.
int usageError(const std::string& sentence) {
  std::fprintf(stderr, "revdoctor: %s\n%s", sentence.c_str(), kUsage);
  return 2;
}

}  // namespace

// Reads the options from left to right, then either reports on one project or examines the
// providers. A repeated option overrides the earlier one. --help, --version and errors end the run
// where they stand, so an error to the left of --help wins. Of the other options only --json has
// an effect together with --project.
int main(int argc, char** argv) {
  doctor::Request request;
  bool json = false;
  std::string project;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    // A value follows its option, or is joined to it: --provider=NAME.
    std::string value;
    bool joined = false;
    std::size_t equals = option.find('=');
    // Split at the first equals sign, so --provider=a=b has the value a=b. A value given as the
    // next argument is not split, and an argument that does not begin with -- is left whole.
    if (option.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = option.substr(equals + 1);
      option.resize(equals);
      joined = true;
    }
    bool takesValue = option == "--provider" || option == "--timeout" || option == "--project";
    if (takesValue && !joined) {
      if (i + 1 >= argc) return usageError("The option " + option + " needs a value.");
      // The next argument is taken as it is, even when it begins with --. Advancing i keeps the
      // loop from reading it again as an option.
      value = argv[++i];
    } else if (!takesValue && joined) {
      // --json=1 is refused, not read as --json with the rest ignored.
      return usageError("The option " + option + " takes no value.");
    }
    if (option == "--json") {
      json = true;
    } else if (option == "--list") {
      request.listOnly = true;
    } else if (option == "--provider") {
      request.provider = value;
    } else if (option == "--project") {
      project = value;
    } else if (option == "--timeout") {
      char* end = nullptr;
      // The whole text must be a number: for "5s" end stops at the s and the value is refused.
      // Empty text needs its own test, since end then already points at the terminator. !(seconds
      // >= 0.001) also catches "nan", for which seconds < 0.001 would be false.
      double seconds = std::strtod(value.c_str(), &end);
      // Milliseconds are what the wait counts, so less than one is refused
      // rather than made none.
      if (value.empty() || *end != '\0' || !(seconds >= 0.001) || seconds > 86400) {
        return usageError("The timeout must be a number of seconds from 0.001 to 86400, not \"" +
                          value + "\".");
      }
      // Rounded, because 1.005 * 1000 comes out just below 1005 in floating point and a plain cast
      // would give 1004. The upper limit gives 86,400,000, which fits an int.
      request.timeoutMs = static_cast<int>(std::lround(seconds * 1000));
    } else if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (option == "--version") {
      std::printf("revdoctor %s\n", REVBRIDGE_VERSION);
      return 0;
    } else {
      return usageError(option + " is not an option it knows.");
    }
  }
  // An empty value counts as no --project, and the providers are examined.
  if (!project.empty()) return projectReport(project, json);
  // The lambda sets how long the streams stay hidden: hidden is destroyed when examine has
  // returned, so they are back before anything is printed. In main's own scope it would still be
  // in force while the report is written.
  doctor::Report report = [&request] {
    // The providers and their hosts write nowhere the report goes, and what
    // they leave running holds none of revdoctor's streams open.
    platform::StandardStreamsHidden hidden;
    return doctor::examine(request);
  }();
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
