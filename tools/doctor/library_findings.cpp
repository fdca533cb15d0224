// SPDX-License-Identifier: Apache-2.0
// The findings about a provider's library: its file, its machine, loading
// it, its entry points, starting it and opening a project with it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/entry_points.h"
#include "core/host_client.h"
#include "core/provider_loading.h"
#include "platform/host_process.h"
#include "platform/module.h"
#include "revbridge/scc_api.h"
#include "tools/doctor/findings.h"
#include "tools/doctor/scc_names.h"

namespace doctor {
namespace {

// An unknown machine gives the empty string, so the report names none; a machine that is known but
// neither x86 nor x64 still gets words.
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

// 0 stands for no known bitness. checkLibrary then looks for no host for a foreign library and
// leaves the number out of its wording.
int machineBits(platform::Machine machine) {
  return machine == platform::Machine::x86 ? 32 : machine == platform::Machine::x64 ? 64 : 0;
}

// The text-out messages of the probe below; one probe runs at a time.
std::vector<std::string>* probeMessages = nullptr;

// Handed to SccOpenProject as its text-out callback. Types outside the range from SCC_MSG_INFO to
// SCC_MSG_ERROR are dropped but still answered with SCC_MSG_RTN_OK. The text is copied, so the
// provider may reuse its buffer after the call, and a message that comes when no probe is running
// is ignored.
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
  // Every early way out leaves probe.made false, and checkLibrary then draws no conclusion about
  // opening projects.
  if (error) return;
  // A name no other run holds: the clock's count, the next one while taken
  // (creating a folder is atomic).  Not std::random_device: in the linked-in
  // C++ runtime it needs glibc 2.36 (arc4random).
  auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  fs::path folder;
  bool made = false;
  // create_directory returns false both for a name that is taken and for a failure, so either
  // moves on to the next number: a stamp of 500 tries 500 to 599, then the probe is given up.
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
  // A path too long for the SCC text buffer is not cut short, which would name another folder; the
  // call is left out and only the cleanup below runs.
  if (path.size() < static_cast<std::size_t>(scc::kTextLimit)) {
    // No terminator is copied: the buffer starts zeroed and the length test above leaves room for
    // the final NUL.
    std::memcpy(localPath, path.c_str(), path.size());
    std::vector<std::string> messages;
    // Points at a local vector, so it has to be cleared again before that vector is moved away and
    // goes out of scope.
    probeMessages = &messages;
    OpenProbe& probe = provider->probe;
    wire::OpenProject open =
        wire::OpenProject::of(context, user, projectName, localPath, auxProjPath, "", collectText,
                              scc::SCC_OP_SILENTOPEN);
    probe.result = entries.openProject(open);
    // Tells a real answer from the 0 that result starts with.
    probe.made = true;
    // Only a project that was opened is closed; after any other result there is nothing to close.
    if (probe.result == scc::SCC_OK && entries.has(scc::Entry::closeProject)) {
      wire::ContextOnly close;
      close.context = context;
      entries.closeProject(close);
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
  for (const scc::EntryRow& entry : scc::kEntryRows) {
    (entries.has(entry.entry) ? provider->present : provider->missing).push_back(entry.name);
  }
  // Without SccInitialize no other entry point is called. initialized stays false, which
  // checkLibrary turns into "initialize-missing".
  if (!entries.has(scc::Entry::initialize)) return;
  void* context = nullptr;
  char name[scc::kTextSize] = {};
  char auxLabel[scc::kTextSize] = {};
  scc::Long capabilities = 0;
  InitializeFacts& facts = provider->facts;
  wire::Initialize start =
      wire::Initialize::of(&context, scc::kCallerName, name, &capabilities, auxLabel,
                           &facts.checkoutCommentLength, &facts.commentLength);
  facts.result = entries.initialize(start);
  // A provider may fill a buffer to its end without a NUL, and the assignments to std::string
  // below would then read past it.
  name[scc::kTextLimit] = auxLabel[scc::kTextLimit] = '\0';
  facts.name = name;
  facts.auxPathLabel = auxLabel;
  facts.capabilities = static_cast<std::uint32_t>(capabilities);
  // Says that SccInitialize was called, not that it succeeded: its answer is in facts.result, and
  // checkLibrary tells the two cases apart. It takes this back when the call brought the host
  // down.
  provider->initialized = true;
  wire::GetVersion version;
  facts.version = entries.has(scc::Entry::getVersion) ? entries.getVersion(version) : 0;
  // A provider that refused to start is not asked to open a project, so its refusal is reported
  // once and not a second time as a failed open.
  if (facts.result == scc::SCC_OK && entries.has(scc::Entry::openProject)) {
    probeOpen(entries, context, provider);
  }
  // As the bridge does, even after a failed start.
  if (entries.has(scc::Entry::uninitialize)) {
    wire::ContextOnly end;
    end.context = context;
    entries.uninitialize(end);
  }
  entries.end();
}

// Dividing by 1000.0 keeps the fraction and %g drops trailing zeros: 10000 gives "10 s", 1500
// gives "1.5 s".
std::string seconds(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
  return text;
}

// A provider that crashed, ended or hung its host: in which step, and how.
void addFault(ProviderReport* provider, const HostClient::Fault& fault, int timeoutMs,
              const std::string& host) {
  // The entry "start" stands for the time before any entry point was called; any other value is
  // the name of the call that was running. A signal during SccInitialize thus reads "Starting the
  // provider crashed it: signal ... in SccInitialize."
  bool loading = fault.entry == "start";
  std::string step = loading ? "while its library loaded" : "in " + fault.entry;
  std::string subject = loading                          ? "Loading the provider's library"
                        : fault.entry == "SccInitialize" ? "Starting the provider"
                                                         : "Calling the provider";
  // Comes first because a version mismatch lies between host and bridge, and must not be put down
  // to the provider by the cases below.
  if (fault.otherVersion) {
    add(&provider->findings, Severity::problem, "host-other-version",
        "The provider host " + host + " speaks version " + std::to_string(fault.hostVersion) +
            " of the provider host's channel and this bridge version " +
            std::to_string(wire::kVersion) + ".",
        "Install the provider host of the same build as revbridge beside it (the host and the "
        "bridge of one release speak the same version); the provider itself is not at fault.");
    return;
  }
  if (fault.timedOut) {
    add(&provider->findings, Severity::problem, "provider-hung",
        "The provider did not answer within " + seconds(timeoutMs) + " " + step +
            "; revdoctor ended the process it ran in.",
        "A provider that is only slow (a server far away, a first start) may have longer: "
        "revdoctor --timeout SECONDS. One that is stuck hangs every program that starts it: see "
        "its own documentation or log.");
    return;
  }
  // The start of the text decides the wording: "signal" or "exception" means a crash, anything
  // else a process that ended by itself. A text shorter than the prefix simply does not match.
  bool crashed =
      fault.how.compare(0, 6, "signal") == 0 || fault.how.compare(0, 9, "exception") == 0;
  add(&provider->findings, Severity::problem, "provider-crashed",
      subject + (crashed ? " crashed it: " : " ended its process: ") + fault.how + " " + step + ".",
      "The provider fails where no program can help it; a program that runs it in process "
      "(the bridge, unless OutOfProcess is set) ends with it. See its own documentation or log, "
      "or use another build of it.");
}

}  // namespace

// Works from the file outwards: existence, machine, host, loading, entry points, then the verdict
// on what they answered. A step that leaves nothing to examine adds its finding and returns, so
// that one cause does not bring a trail of follow-up findings. findings refers to the provider's
// own vector, the one addFault adds to as well.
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
  // Only the foreign answer of the placement is used; whether a host is really used is settled
  // below by whether its program exists.
  bool foreign = placeProvider(machine, platform::ownMachine(), false, nullptr).foreign;
  platform::Machine hostMachine = foreign ? machine : platform::ownMachine();
  int bits = machineBits(machine);
  // Empty only for a foreign library of unknown bitness, for which no host can be named. A library
  // of this process's machine gets the host of that machine.
  std::string host = !foreign || bits != 0 ? platform::hostProgramPath(hostMachine) : std::string();
  bool hostThere = !host.empty() && fileExists(host);
  if (foreign) {
    std::string mine = std::to_string(report.bits);
    std::string kind = bits != 0 ? std::to_string(bits) + "-bit DLL (" + provider->machine + ")"
                                 : "DLL built for another machine";
    // Without its host a foreign library cannot be loaded anywhere, so the check ends here. An x86
    // DLL seen by a 64-bit revdoctor reads "is a 32-bit DLL (x86), which a 64-bit JVM cannot
    // load".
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
    // Set for foreign libraries only. One of the own bitness is examined in a host too, but the
    // field stays empty, because the finding that goes with it is about the bridge's need for a
    // host.
    provider->host = host;
    add(&findings, Severity::note, "library-other-bitness",
        path + " is a " + kind + ", which a " + mine + "-bit JVM cannot load itself: the bridge " +
            "runs it out of process in " + host + ", and so does revdoctor.");
  }

  // The provider is connected as the bridge connects it, but always in a
  // host where one is beside revdoctor, and with the request's time limit.
  if (!hostThere) {
    // Only a library of this process's own machine gets here without a host; a foreign one has
    // returned above.
    add(&findings, Severity::note, "examined-in-process",
        host +
            " is not beside revdoctor, so the library is examined in revdoctor's own "
            "process: a provider that crashes or hangs there ends or stops revdoctor too.");
  }
  ConnectRequest how;
  how.where = hostThere ? Where::host : Where::here;
  how.timeoutMs = request.timeoutMs;
  Connection connection = connectLibrary(path.c_str(), false, how);
  // Neither a host nor a library means that no connection came about. The branches go from the
  // outside in: the host did not start, it started but failed while loading, or the loader refused
  // the library.
  if (connection.host() == nullptr && connection.library() == nullptr) {
    bool windows = std::strcmp(platform::systemName(), "Windows") == 0;
    if (hostThere && !connection.hostStarted()) {
      add(&findings, Severity::problem, "host-failed", host + " could not be started.",
          "Check that " + host + " runs (it needs nothing beside it).");
    } else if (hostThere && !connection.fault().entry.empty()) {
      addFault(provider, connection.fault(), request.timeoutMs, host);
    } else {
      provider->loadError = !connection.loadError().empty() ? connection.loadError()
                            : hostThere                     ? "the loader gave no reason"
                                                            : "";
      // The fix names the bitness that the process doing the loading needs: the library's own in a
      // host when it is known, otherwise that of revdoctor.
      add(&findings, Severity::problem, "library-load-failed",
          path + " could not be loaded: " + provider->loadError + ".",
          "Make sure it is a " + std::to_string(hostThere && bits != 0 ? bits : report.bits) +
              "-bit " + (windows ? "DLL" : "shared library") +
              " and that what it needs is installed (the loader's message names it).");
    }
    return;
  }
  provider->libraryLoads = true;
  examineEntryPoints(connection.entryPoints(), provider);
  if (const HostClient* client = connection.host()) {
    if (const HostClient::Fault* fault = client->fault()) {
      // A host can fail in any call made by examineEntryPoints, and the facts gathered from then
      // on are not answers of the provider. Returning here keeps the verdicts below from judging
      // them.
      addFault(provider, *fault, request.timeoutMs, host);
      // What the failed call left is no answer of the provider's.
      if (fault->entry == "SccInitialize") provider->initialized = false;
      return;
    }
  }

  const OpenProbe& probe = provider->probe;
  // Only these three results count as a failure. The probe opens an empty folder without leave to
  // make a project, so another refusal can be the right answer of a provider that works.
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
  // A provider whose host failed has returned above, so initialized can only be false here because
  // the entry point is missing.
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
  // Each missing entry point lands in exactly one list: required by every provider, claimed
  // through a capability bit, or merely optional. The first two are problems, the last is a note.
  std::vector<std::string> required, claimed, lacking;
  for (const scc::EntryRow& entry : scc::kEntryRows) {
    std::string name = entry.name;
    if (std::find(provider->missing.begin(), provider->missing.end(), name) ==
            provider->missing.end() ||
        entry.entry == scc::Entry::initialize) {
      // Entry points that are present are skipped, and so is SccInitialize, whose absence has its
      // own finding above.
      continue;
    }
    if (entry.required) {
      required.push_back(name);
    } else if (entry.capability != 0 && provider->initialized &&
               (facts.capabilities & entry.capability) != 0) {
      // The bit test made the choice: with capabilities 0x5, an entry point tied to 0x4 is
      // claimed, one tied to 0x2 is only lacking. A capability of 0 ties the entry point to no
      // bit.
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
  // Missing optional entry points do not stand in the way of "ready", nor does a probe that could
  // not be made, since openFailed is then false.
  if (provider->initialized && facts.result == scc::SCC_OK && required.empty() && claimed.empty() &&
      !openFailed) {
    // The upper 16 bits are the major version and the lower 16 the minor: 0x00010003 reads "1.3".
    // Without SccGetVersion the value is 0 and reads "0.0".
    add(&findings, Severity::ok, "ready",
        "Starts as " + quote(facts.name) + ", version " +
            std::to_string((facts.version >> 16) & 0xffff) + "." +
            std::to_string(facts.version & 0xffff) + ".");
  }
}

}  // namespace doctor
