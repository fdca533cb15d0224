// SPDX-License-Identifier: Apache-2.0
// The findings about the registry: a provider's registration, each view's
// listing and its default provider.
#include <cstring>

#include "core/provider_registry.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "providers/common/programs.h"
#include "providers/common/run.h"
#include "tools/doctor/findings.h"

namespace doctor {
namespace {

// What the program says of its version, its first line, within 10 seconds.
void addVersion(const std::string& path, const std::string& name, std::vector<Finding>* findings) {
  providers::Run run;
  run.program = path;
  run.args = {"--version"};
  run.folder = ".";
  run.limits.deadlineMs = 10000;
  run.limits.keptOutput = 4096;
  providers::RunResult result = providers::runProgram(run);
  // Cuts at the first CR or LF, so "abc\r\ndef" gives "abc". Without a line end find_first_of
  // returns npos and substr takes the whole output.
  std::string line = result.out.substr(0, result.out.find_first_of("\r\n"));
  // A program that exits well but prints nothing on its first line is reported as a problem too,
  // since it has not shown that it works.
  if (result.succeeded() && !line.empty()) {
    add(findings, Severity::ok, name + "-version", name + " --version says: " + line + ".");
  } else {
    add(findings, Severity::problem, name + "-version",
        name + " --version " + (result.started ? "failed" : "cannot be started") +
            (result.error.empty() ? "" : " (" + result.error + ")") + ".",
        "Name a working " + name + " program, or reinstall it.");
  }
}

}  // namespace

// Follows a registration link by link: the key's name, the key, SCCServerPath, the library and
// last the program the provider runs. Each link is found through the one before, so a broken one
// adds its problem and returns. Findings go into provider->findings, and provider->path is filled
// in on the way. Neither views nor request is changed.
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
  // Tested before absent, because a key too long to be looked up is not known to be missing.
  if (facts.state == ProviderKeyFacts::State::invalid) {
    add(&findings, Severity::problem, "key-too-long",
        "The key of " + quote(provider->name) + " is longer than 259 characters.",
        "Register the provider under a shorter key.");
    return;
  }
  if (facts.state == ProviderKeyFacts::State::absent) {
    // An empty display name means the key was named by ProviderRegKey and not by the list of
    // installed providers. The subject here, and the value and parent key in the fix below, change
    // accordingly.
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
  // Only a note, and the checks go on, because the bridge reads the key there as well. The view
  // matters again below, when findProgram looks for the provider's program.
  if (facts.view == platform::RegistryView::other) {
    add(&findings, Severity::note, "key-in-other-view",
        std::string("The key ") + kLocalMachine + provider->key + " exists only in " + views.other +
            ", where the bridge reads it.");
  }
  // A value that is absent, one that cannot be read and one that is empty text are treated alike:
  // none of them gives a path to load.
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
  // With listOnly nothing may be loaded or started. That rules out the library check and the loop
  // below too, since addVersion runs the program it is given.
  if (!request.listOnly) checkLibrary(provider, request, report);
  if (request.listOnly) return;
  bool windows = std::strcmp(platform::systemName(), "Windows") == 0;
  // A provider whose key belongs to no entry of kProviderPrograms gets no finding from this loop.
  for (const providers::ProgramFacts* program : providers::kProviderPrograms) {
    if (!sameText(provider->key, program->registryKey)) continue;
    // The provider reads its key in the view of its own bitness: the one it was found in.
    providers::FoundProgram found = providers::findProgram(*program, facts.view, nullptr);
    std::string looked;
    // Joins the places for the message: A and B become "A, then B".
    for (const std::string& place : found.looked)
      looked += (looked.empty() ? "" : ", then ") + place;
    std::string name = program->name;
    if (found.found) {
      std::string before;
      // The last place is where the program was found, so it is left out: with A, B and C the text
      // names A and B, and with a single place it stays empty. Writing i + 1 < size() also holds
      // for an empty list, where size() - 1 would wrap around to a huge number.
      for (std::size_t i = 0; i + 1 < found.looked.size(); ++i) {
        before += (before.empty() ? "; it looked first at " : ", then at ") + found.looked[i];
      }
      add(&findings, Severity::ok, name + "-found",
          std::string(program->provider) + " runs " + found.path + ", named by " + found.foundIn +
              before + ".");
      // Finding a file does not show that it runs, so the program is started as well and may still
      // add a problem after the ok above.
      addVersion(found.path, name, &findings);
    } else {
      // Windows users are pointed to an installer, others to the Debian package. The same flag
      // decides whether the path in the fix ends in .exe.
      std::string install =
          windows ? std::string("Install ") + program->installerName
                  : "Install " + name + " (Debian: apt-get install " + program->debianPackage + ")";
      add(&findings, Severity::problem, name + "-missing",
          std::string(program->provider) + " finds no " + name + " program (it looked at " +
              looked + ").",
          install + ", put " + name + " on the PATH, or set the value " + program->pathValue +
              " under " + kLocalMachine + program->registryKey + " to the full path of " + name +
              (windows ? ".exe." : "."));
    }
  }
}

// What the bridge cannot read of a view's listing.
void checkListing(const ViewListing& listing, const std::string& viewName, bool own,
                  std::vector<Finding>* findings) {
  // Only a failed listing is reported; any other outcome adds nothing, so the function can be
  // called without testing it first.
  if (listing.listing != Listing::failed) return;
  std::string where = std::string(kLocalMachine) + kInstalledProviders + " in " + viewName;
  // An empty unreadable list beside a failed listing means that the values could not even be
  // counted, so there is no number to give.
  std::string what =
      listing.unreadable.empty()
          ? "The values of " + where + " cannot be counted"
          : std::to_string(listing.unreadable.size()) + " of the value names under " + where +
                " cannot be read (a name of more than 259 characters, or one the registry "
                "will not give)";
  // The same failure weighs differently by view. In the bridge's own view no provider is listed,
  // which is a problem; in the other view its own providers remain, so a note is enough, and notes
  // do not change the exit status.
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
  // Having no ProviderRegKey is a valid state, not an error, so notFound passes just as a value
  // that was read does.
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

}  // namespace doctor
