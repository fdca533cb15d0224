// SPDX-License-Identifier: Apache-2.0
#include "tools/doctor/checks.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/entry_points.h"
#include "core/host_client.h"
#include "core/provider_loading.h"
#include "core/provider_registry.h"
#include "platform/ascii.h"
#include "platform/host_process.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "providers/common/programs.h"
#include "providers/common/run.h"
#include "revbridge/scc_api.h"
#include "tools/doctor/scc_names.h"

namespace doctor {
namespace {

const char kLocalMachine[] = "HKEY_LOCAL_MACHINE\\";

bool sameText(const std::string& a, const std::string& b) {
  return platform::foldAscii(a) == platform::foldAscii(b);
}

bool fileExists(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

void add(std::vector<Finding>* findings, Severity severity, std::string code, std::string text,
         std::string fix = "") {
  findings->push_back({severity, std::move(code), std::move(text), std::move(fix)});
}

std::string quote(const std::string& text) { return "\"" + text + "\""; }

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The entry points the bridge calls, and the capability bit that announces
// each optional one (0: every provider must have it).
struct EntryPoint {
  scc::Entry entry;
  std::uint32_t capability;
  bool required;
};

constexpr std::uint32_t bit(scc::Long capability) { return static_cast<std::uint32_t>(capability); }

const EntryPoint kEntryPoints[] = {
    {scc::Entry::initialize, 0, true},
    {scc::Entry::uninitialize, 0, true},
    {scc::Entry::getVersion, 0, false},
    {scc::Entry::openProject, 0, true},
    {scc::Entry::closeProject, 0, true},
    {scc::Entry::getProjPath, bit(scc::SCC_CAP_GETPROJPATH), false},
    {scc::Entry::get, 0, true},
    {scc::Entry::checkout, 0, true},
    {scc::Entry::checkin, 0, true},
    {scc::Entry::uncheckout, 0, true},
    {scc::Entry::add, 0, true},
    {scc::Entry::remove, bit(scc::SCC_CAP_REMOVE), false},
    {scc::Entry::diff, bit(scc::SCC_CAP_DIFF), false},
    {scc::Entry::history, bit(scc::SCC_CAP_HISTORY), false},
    {scc::Entry::properties, bit(scc::SCC_CAP_PROPERTIES), false},
    {scc::Entry::queryInfo, bit(scc::SCC_CAP_QUERYINFO), false},
    {scc::Entry::runScc, bit(scc::SCC_CAP_RUNSCC), false},
    {scc::Entry::getCommandOptions, bit(scc::SCC_CAP_GETCOMMANDOPTIONS), false},
    {scc::Entry::populateList, bit(scc::SCC_CAP_POPULATELIST), false},
};

const char* machineName(platform::Machine machine) {
  switch (machine) {
    case platform::Machine::x86:
      return "x86";
    case platform::Machine::x64:
      return "x64";
    case platform::Machine::other:
      return "another machine";
    case platform::Machine::unknown:
      break;
  }
  return "";
}

int machineBits(platform::Machine machine) {
  return machine == platform::Machine::x86 ? 32 : machine == platform::Machine::x64 ? 64 : 0;
}

// The text-out messages of the probe below; one probe runs at a time.
std::vector<std::string>* probeMessages = nullptr;

scc::Long PLATFORM_CDECL collectText(const char* text, scc::Long type) {
  if (probeMessages != nullptr && text != nullptr && type >= scc::SCC_MSG_INFO &&
      type <= scc::SCC_MSG_ERROR) {
    probeMessages->emplace_back(text);
  }
  return scc::SCC_MSG_RTN_OK;
}

// Opens a project in an empty folder of its own, silently and without leave
// to make one: a provider that starts but lacks what every project needs (a
// program, a server) says so here.  Whatever the provider makes there goes.
void probeOpen(EntryPoints& entries, void* context, ProviderReport* provider) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path temp = fs::temp_directory_path(error);
  if (error) return;
  // A name no other run holds: the clock's count, the next one while taken
  // (creating a folder is atomic).  Not std::random_device: in the linked-in
  // C++ runtime it needs glibc 2.36 (arc4random).
  auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  fs::path folder;
  bool made = false;
  for (int attempt = 0; attempt < 100 && !made; ++attempt) {
    folder = temp / ("revdoctor-" + std::to_string(stamp + attempt));
    made = fs::create_directory(folder, error);
  }
  if (!made) return;
  std::string path = folder.string();
  char user[scc::kTextSize] = {};
  char projectName[scc::kTextSize] = {};
  char localPath[scc::kTextSize] = {};
  char auxProjPath[scc::kTextSize] = {};
  if (path.size() < static_cast<std::size_t>(scc::kTextLimit)) {
    std::memcpy(localPath, path.c_str(), path.size());
    std::vector<std::string> messages;
    probeMessages = &messages;
    OpenProbe& probe = provider->probe;
    probe.result = entries.openProject(context, user, projectName, localPath, auxProjPath, "",
                                       collectText, scc::SCC_OP_SILENTOPEN);
    probe.made = true;
    if (probe.result == scc::SCC_OK && entries.has(scc::Entry::closeProject)) {
      entries.closeProject(context);
    }
    probeMessages = nullptr;
    probe.messages = std::move(messages);
  }
  fs::remove_all(folder, error);
}

// Notes which entry points the provider has, starts it as the bridge does,
// notes what it reports, tries a project, and ends it again; in this
// process or in a host.
void examineEntryPoints(EntryPoints& entries, ProviderReport* provider) {
  for (const EntryPoint& entry : kEntryPoints) {
    (entries.has(entry.entry) ? provider->present : provider->missing)
        .push_back(scc::entryName(entry.entry));
  }
  if (!entries.has(scc::Entry::initialize)) return;
  void* context = nullptr;
  char name[scc::kTextSize] = {};
  char auxLabel[scc::kTextSize] = {};
  scc::Long capabilities = 0;
  InitializeFacts& facts = provider->facts;
  facts.result = entries.initialize(&context, scc::kCallerName, name, &capabilities, auxLabel,
                                    &facts.checkoutCommentLength, &facts.commentLength);
  name[scc::kTextLimit] = auxLabel[scc::kTextLimit] = '\0';
  facts.name = name;
  facts.auxPathLabel = auxLabel;
  facts.capabilities = static_cast<std::uint32_t>(capabilities);
  provider->initialized = true;
  facts.version = entries.has(scc::Entry::getVersion) ? entries.getVersion() : 0;
  if (facts.result == scc::SCC_OK && entries.has(scc::Entry::openProject)) {
    probeOpen(entries, context, provider);
  }
  // As the bridge does, even after a failed start.
  if (entries.has(scc::Entry::uninitialize)) entries.uninitialize(context);
  entries.end();
}

std::string seconds(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
  return text;
}

// A provider that crashed, ended or hung its host: in which step, and how.
void addFault(ProviderReport* provider, const HostClient::Fault& fault, int timeoutMs) {
  bool loading = fault.entry == "start";
  std::string step = loading ? "while its library loaded" : "in " + fault.entry;
  std::string subject = loading                          ? "Loading the provider's library"
                        : fault.entry == "SccInitialize" ? "Starting the provider"
                                                         : "Calling the provider";
  if (fault.timedOut) {
    add(&provider->findings, Severity::problem, "provider-hung",
        "The provider did not answer within " + seconds(timeoutMs) + " " + step +
            "; revdoctor ended the process it ran in.",
        "A provider that is only slow (a server far away, a first start) may have longer: "
        "revdoctor --timeout SECONDS. One that is stuck hangs every program that starts it: see "
        "its own documentation or log.");
    return;
  }
  bool crashed =
      fault.how.compare(0, 6, "signal") == 0 || fault.how.compare(0, 9, "exception") == 0;
  add(&provider->findings, Severity::problem, "provider-crashed",
      subject + (crashed ? " crashed it: " : " ended its process: ") + fault.how + " " + step + ".",
      "The provider fails where no program can help it; a program that runs it in process "
      "(the bridge, unless OutOfProcess is set) ends with it. See its own documentation or log, "
      "or use another build of it.");
}

void checkLibrary(ProviderReport* provider, const Request& request, const Report& report) {
  std::vector<Finding>& findings = provider->findings;
  const std::string& path = provider->path;
  provider->libraryExists = fileExists(path);
  if (!provider->libraryExists) {
    add(&findings, Severity::problem, "library-missing",
        "The library " + path + " that SCCServerPath names does not exist.",
        std::string("Install the provider's library there, or set SCCServerPath under ") +
            kLocalMachine + provider->key + " to the full path where it is.");
    return;
  }
  // A DLL of the other bitness cannot be loaded here: the bridge serves it
  // out of process by the host program of its bitness.  Every library is
  // examined in such a host, so that a provider that crashes or hangs is a
  // finding, not the end of revdoctor.
  platform::Machine machine = platform::libraryMachine(path.c_str());
  provider->machine = machineName(machine);
  bool foreign = placeProvider(machine, platform::ownMachine(), false, nullptr).foreign;
  platform::Machine hostMachine = foreign ? machine : platform::ownMachine();
  int bits = machineBits(machine);
  std::string host = !foreign || bits != 0 ? platform::hostProgramPath(hostMachine) : std::string();
  bool hostThere = !host.empty() && fileExists(host);
  if (foreign) {
    std::string mine = std::to_string(report.bits);
    std::string kind = bits != 0 ? std::to_string(bits) + "-bit DLL (" + provider->machine + ")"
                                 : "DLL built for another machine";
    if (!hostThere) {
      add(&findings, Severity::problem, "library-wrong-bitness",
          path + " is a " + kind + ", which a " + mine + "-bit JVM cannot load" +
              (host.empty()
                   ? std::string(".")
                   : ", and " + host + ", which would serve it out of process, is missing."),
          bits == 0
              ? std::string("Install the provider's ") + mine +
                    "-bit DLL and point SCCServerPath at it."
              : "Put " + host.substr(host.find_last_of("\\/") + 1) +
                    " beside revbridge.dll (the Windows builds make it), install the provider's " +
                    mine + "-bit DLL, or use a " + std::to_string(bits) + "-bit JVM with the " +
                    (bits == 32 ? "windows-x86" : "windows-x64") + " build of revbridge.");
      return;
    }
    provider->host = host;
    add(&findings, Severity::note, "library-other-bitness",
        path + " is a " + kind + ", which a " + mine + "-bit JVM cannot load itself: the bridge " +
            "runs it out of process in " + host + ", and so does revdoctor.");
  }

  if (hostThere) {
    HostClient::Attempt attempt = HostClient::attempt(hostMachine, path.c_str(), request.timeoutMs);
    if (attempt.client == nullptr) {
      if (!attempt.hostStarted) {
        add(&findings, Severity::problem, "host-failed", host + " could not be started.",
            "Check that " + host + " runs (it needs nothing beside it).");
      } else if (!attempt.fault.entry.empty()) {
        addFault(provider, attempt.fault, request.timeoutMs);
      } else {
        provider->loadError =
            attempt.loadError.empty() ? "the loader gave no reason" : attempt.loadError;
        bool windows = std::strcmp(platform::systemName(), "Windows") == 0;
        add(&findings, Severity::problem, "library-load-failed",
            path + " could not be loaded: " + provider->loadError + ".",
            "Make sure it is a " + std::to_string(bits != 0 ? bits : report.bits) + "-bit " +
                (windows ? "DLL" : "shared library") +
                " and that what it needs is installed (the loader's message names it).");
      }
      return;
    }
    provider->libraryLoads = true;
    examineEntryPoints(*attempt.client, provider);
    if (const HostClient::Fault* fault = attempt.client->fault()) {
      addFault(provider, *fault, request.timeoutMs);
      // What the failed call left is no answer of the provider's.
      if (fault->entry == "SccInitialize") provider->initialized = false;
      return;
    }
  } else {
    // No host beside revdoctor: the library is examined here, as the bridge
    // would run it in process.
    add(&findings, Severity::note, "examined-in-process",
        host +
            " is not beside revdoctor, so the library is examined in revdoctor's own "
            "process: a provider that crashes or hangs there ends or stops revdoctor too.");
    platform::Module* library = platform::loadModule(path.c_str());
    if (library == nullptr) {
      provider->loadError = platform::lastLoadError();
      bool windows = std::strcmp(platform::systemName(), "Windows") == 0;
      add(&findings, Severity::problem, "library-load-failed",
          path + " could not be loaded: " + provider->loadError + ".",
          "Make sure it is a " + std::to_string(report.bits) + "-bit " +
              (windows ? "DLL" : "shared library") +
              " and that what it needs is installed (the loader's message names it).");
      return;
    }
    provider->libraryLoads = true;
    InProcessEntryPoints entries;
    entries.resolve(library);
    examineEntryPoints(entries, provider);
    platform::freeModule(library);
  }

  const OpenProbe& probe = provider->probe;
  bool openFailed = probe.made && (probe.result == scc::SCC_E_INITIALIZEFAILED ||
                                   probe.result == scc::SCC_E_CONNECTIONFAILURE ||
                                   probe.result == scc::SCC_E_NOTAUTHORIZED);
  if (openFailed) {
    std::string said;
    for (const std::string& message : probe.messages) said += (said.empty() ? "" : " ") + message;
    add(&findings, Severity::problem, "open-failed",
        "The provider starts, but cannot open a project: SccOpenProject returned " +
            resultName(probe.result) + " (" + std::to_string(probe.result) +
            ") in an empty folder" + (said.empty() ? std::string(".") : ", saying: " + said),
        "Every project command fails the same way until the provider has what it needs; its "
        "message names it (revgit: a git it can start, on the PATH or named by GitPath under its "
        "key).");
  }
  const InitializeFacts& facts = provider->facts;
  if (!provider->initialized) {
    add(&findings, Severity::problem, "initialize-missing",
        path + " does not export SccInitialize, so no program can start it as a provider.",
        "Point SCCServerPath at the provider's own library; this one is not an SCC provider "
        "(or was built without its exports).");
  } else if (facts.result != scc::SCC_OK) {
    add(&findings, Severity::problem, "initialize-failed",
        "SccInitialize returned " + resultName(facts.result) + " (" + std::to_string(facts.result) +
            "): the provider refused to start.",
        "See the provider's own documentation or log for what it needs (a configuration, a "
        "licence, a server); the bridge cannot use it until SccInitialize returns SCC_OK.");
  }
  std::vector<std::string> required, claimed, lacking;
  for (const EntryPoint& entry : kEntryPoints) {
    std::string name = scc::entryName(entry.entry);
    if (std::find(provider->missing.begin(), provider->missing.end(), name) ==
            provider->missing.end() ||
        entry.entry == scc::Entry::initialize) {
      continue;
    }
    if (entry.required) {
      required.push_back(name);
    } else if (entry.capability != 0 && provider->initialized &&
               (facts.capabilities & entry.capability) != 0) {
      claimed.push_back(name + " (" + capabilityName(entry.capability) + ")");
    } else {
      lacking.push_back(name);
    }
  }
  if (!required.empty()) {
    add(&findings, Severity::problem, "entry-points-missing",
        path + " lacks entry points every provider needs: " + joined(required) + ".",
        "Use a complete build of the provider; the bridge answers -15 (SCC_E_NONSPECIFICERROR) "
        "for every call of a missing entry point.");
  }
  if (!claimed.empty()) {
    add(&findings, Severity::problem, "entry-points-claimed",
        "The provider announces capabilities whose entry points it lacks: " + joined(claimed) + ".",
        "Use a build of the provider whose capabilities match its exports.");
  }
  if (!lacking.empty()) {
    add(&findings, Severity::note, "entry-points-lacking",
        "The provider lacks these optional entry points: " + joined(lacking) +
            "; the bridge answers -15 (SCC_E_NONSPECIFICERROR) for them.");
  }
  if (provider->initialized && facts.result == scc::SCC_OK && required.empty() && claimed.empty() &&
      !openFailed) {
    add(&findings, Severity::ok, "ready",
        "Starts as " + quote(facts.name) + ", version " +
            std::to_string((facts.version >> 16) & 0xffff) + "." +
            std::to_string(facts.version & 0xffff) + ".");
  }
}

// The names of the registry views in the findings.
struct ViewNames {
  bool both;          // whether the other view is a view of its own
  std::string own;    // "the 64-bit registry view", or "the registry" where there is one view
  std::string other;  // "the 32-bit registry view"
};

// What the program says of its version, its first line, within 10 seconds.
void addVersion(const std::string& path, const std::string& name, std::vector<Finding>* findings) {
  providers::Run run;
  run.program = path;
  run.args = {"--version"};
  run.folder = ".";
  run.limits.deadlineMs = 10000;
  run.limits.keptOutput = 4096;
  providers::RunResult result = providers::runProgram(run);
  std::string line = result.out.substr(0, result.out.find_first_of("\r\n"));
  if (result.succeeded() && !line.empty()) {
    add(findings, Severity::ok, name + "-version", name + " --version says: " + line + ".");
  } else {
    add(findings, Severity::problem, name + "-version",
        name + " --version " + (result.started ? "failed" : "cannot be started") +
            (result.error.empty() ? "" : " (" + result.error + ")") + ".",
        "Name a working " + name + " program, or reinstall it.");
  }
}

std::string viewName(int bits) { return "the " + std::to_string(bits) + "-bit registry view"; }

void checkProvider(const ViewNames& views, ProviderReport* provider, const Request& request,
                   const Report& report) {
  std::vector<Finding>& findings = provider->findings;
  if (provider->key.empty()) {
    add(&findings, Severity::problem, "key-empty",
        "The display name " + quote(provider->name) +
            " names no key (its value is empty or not text).",
        std::string("Set the value ") + quote(provider->name) + " under " + kLocalMachine +
            kInstalledProviders + " to the provider's key, e.g. Software\\Company\\Product.");
    return;
  }
  ProviderKeyFacts facts = examineProviderKey(provider->key.c_str());
  if (facts.state == ProviderKeyFacts::State::invalid) {
    add(&findings, Severity::problem, "key-too-long",
        "The key of " + quote(provider->name) + " is longer than 259 characters.",
        "Register the provider under a shorter key.");
    return;
  }
  if (facts.state == ProviderKeyFacts::State::absent) {
    std::string subject = provider->name.empty() ? std::string("ProviderRegKey")
                                                 : "The display name " + quote(provider->name);
    add(&findings, Severity::problem, "key-missing",
        subject + " names the key " + kLocalMachine + provider->key + ", which does not exist in " +
            (views.both ? "either registry view" : views.own) + ".",
        "Create that key with an SCCServerPath value (reinstalling the provider does), or remove " +
            (provider->name.empty() ? std::string("ProviderRegKey") : quote(provider->name)) +
            " from " + kLocalMachine +
            (provider->name.empty() ? std::string(kProviderRoot)
                                    : std::string(kInstalledProviders)) +
            ".");
    return;
  }
  if (facts.view == platform::RegistryView::other) {
    add(&findings, Severity::note, "key-in-other-view",
        std::string("The key ") + kLocalMachine + provider->key + " exists only in " + views.other +
            ", where the bridge reads it.");
  }
  if (facts.serverPath.status != platform::RegistryStatus::ok || facts.serverPath.text.empty()) {
    add(&findings, Severity::problem, "server-path-missing",
        std::string("The key ") + kLocalMachine + provider->key + " has no SCCServerPath value.",
        "Add the text value SCCServerPath with the full path of the provider's library to that "
        "key.");
    return;
  }
  provider->path = facts.serverPath.text;
  if (facts.outOfProcess) {
    add(&findings, Severity::note, "out-of-process",
        "OutOfProcess is set under the key: the bridge runs this provider in its host program, "
        "as revdoctor examines every provider.");
  }
  if (!request.listOnly) checkLibrary(provider, request, report);
  if (request.listOnly) return;
  for (const providers::ProgramFacts* program : providers::kProviderPrograms) {
    if (!sameText(provider->key, program->registryKey)) continue;
    // The provider reads its key in the view of its own bitness: the one it was found in.
    providers::FoundProgram found = providers::findProgram(*program, facts.view, nullptr);
    std::string looked;
    for (const std::string& place : found.looked)
      looked += (looked.empty() ? "" : ", then ") + place;
    std::string name = program->name;
    if (found.found) {
      std::string before;
      for (std::size_t i = 0; i + 1 < found.looked.size(); ++i) {
        before += (before.empty() ? "; it looked first at " : ", then at ") + found.looked[i];
      }
      add(&findings, Severity::ok, name + "-found",
          std::string(program->provider) + " runs " + found.path + ", named by " + found.foundIn +
              before + ".");
      addVersion(found.path, name, &findings);
    } else {
      add(&findings, Severity::problem, name + "-missing",
          std::string(program->provider) + " finds no " + name + " program (it looked at " +
              looked + ").",
          std::string("Install ") + program->installerName + ", put " + name +
              " on the PATH, or set the value " + program->pathValue + " under " + kLocalMachine +
              program->registryKey + " to the full path of " + name + ".exe.");
    }
  }
}

// What the bridge cannot read of a view's listing.
void checkListing(const ViewListing& listing, const std::string& viewName, bool own,
                  std::vector<Finding>* findings) {
  if (listing.listing != Listing::failed) return;
  std::string where = std::string(kLocalMachine) + kInstalledProviders + " in " + viewName;
  std::string what =
      listing.unreadable.empty()
          ? "The values of " + where + " cannot be counted"
          : std::to_string(listing.unreadable.size()) + " of the value names under " + where +
                " cannot be read (a name of more than 259 characters, or one the registry "
                "will not give)";
  if (own) {
    add(findings, Severity::problem, "providers-unreadable",
        what + ", so the bridge lists no provider at all.",
        "Remove that value, or register the provider under a display name of at most 259 "
        "characters.");
  } else {
    add(findings, Severity::note, "other-view-unreadable",
        what + ", so the bridge lists only the providers of its own view.");
  }
}

// ProviderRegKey that is there but cannot be read: the bridge has no default.
void checkDefault(const RegistryText& value, const std::string& viewName,
                  std::vector<Finding>* findings) {
  if (value.status == platform::RegistryStatus::ok ||
      value.status == platform::RegistryStatus::notFound) {
    return;
  }
  add(findings, Severity::problem, "default-unreadable",
      std::string("ProviderRegKey under ") + kLocalMachine + kProviderRoot + " in " + viewName +
          " cannot be read (longer than 259 characters, or not text), so no default provider "
          "starts.",
      "Set ProviderRegKey to the key of one of the providers, as text.");
}

bool chosen(const Request& request, const ProviderReport& provider) {
  return request.provider.empty() || sameText(request.provider, provider.name) ||
         sameText(request.provider, provider.key);
}

}  // namespace

Report examine(const Request& request) {
  Report report;
  report.bits = static_cast<int>(sizeof(void*) * 8);
  report.registryFiles = platform::registryIsFiles();
  report.registryOrigin = platform::registryOrigin();

  if (report.registryFiles) {
    report.files = platform::registrySources();
    for (const platform::RegistrySource& file : report.files) {
      if (file.problem.empty()) continue;
      std::string where =
          file.line > 0 ? file.path + " line " + std::to_string(file.line) : file.path;
      add(&report.findings, Severity::problem, "registry-file-ignored",
          "The registry file " + file.path + " is ignored: " + where + ": " + file.problem + ".",
          file.line > 0 ? "Correct line " + std::to_string(file.line) + " of " + file.path +
                              "; until it parses, nothing in that file counts."
                        : "Make the file a readable registry file, or remove it.");
    }
    if (report.files.empty()) {
      add(&report.findings, Severity::problem, "no-registry-files",
          "No registry file was found (" + report.registryOrigin + ").",
          "Put the provider's .reg file into /etc/revbridge/registry.d, or name the file or its "
          "folder in REVBRIDGE_REGISTRY.");
    }
  }

  // What the bridge sees, view by view, as the core reads it.
  ProviderDiscovery discovery = discoverProviders();
  ViewNames views{discovery.otherView, discovery.otherView ? viewName(report.bits) : "the registry",
                  viewName(report.bits == 64 ? 32 : 64)};
  report.defaultKey = discovery.defaultKey;
  checkListing(discovery.own, views.own, true, &report.findings);
  checkDefault(discovery.own.defaultKey, views.own, &report.findings);
  if (views.both) {
    checkListing(discovery.other, views.other, false, &report.findings);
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
  for (const ProviderReport& provider : found) names.push_back(provider.name);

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
    defaultListed = defaultListed || provider.isDefault;
    if (!chosen(request, provider)) continue;
    checkProvider(views, &provider, request, report);
    report.providers.push_back(std::move(provider));
  }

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

  if (!request.provider.empty() && report.providers.empty()) {
    add(&report.findings, Severity::problem, "provider-unknown",
        "No provider is registered under the name or key " + quote(request.provider) +
            (names.empty() ? "." : "; registered: " + joined(names) + "."),
        "Name one of the registered providers, or install this one.");
  }
  return report;
}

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
