// SPDX-License-Identifier: Apache-2.0
// revdoctor --project DIR for a Subversion working copy: the working copy,
// whether its server answers as revsvn asks it (never a prompt, within
// revsvn's deadline), and whether svn keeps a credential for the server.
#include <cstdlib>
#include <sstream>

#include "platform/ascii.h"
#include "providers/common/programs.h"
#include "providers/common/run.h"
#include "providers/common/svn_remote.h"
#include "providers/common/xml_reader.h"
#include "tools/doctor/project.h"

namespace doctor {
namespace {

// Examines a working copy by running svn and adds its findings to a report: first what svn knows
// locally, then the server's answer for the same URL, then the credentials svn has stored. Svn
// runs the commands, InfoReader collects the XML of svn info as it arrives, and realmOf turns the
// URL into the prefix that storedCredential looks for. The local step must come first, because the
// later ones use the URL it finds.
struct Svn {
  std::string program;
  int timeoutSeconds = 0;
  // `server`: the call talks to the repository and has the deadline.
  providers::RunResult run(const std::vector<std::string>& args, bool server,
                           const providers::OutputConsumer& consume = nullptr) const {
    providers::SvnCall call = providers::svnCall(server ? timeoutSeconds : 0);
    providers::Run run;
    run.program = program;
    run.args = std::move(call.options);
    // The options of svnCall stand before the caller's subcommand and its arguments.
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.folder = ".";
    run.environment = std::move(call.environment);
    run.consume = consume;
    // The deadline is in milliseconds, so 30 seconds become 30000. Local calls keep the default
    // limits of Run.
    if (server) run.limits.deadlineMs = timeoutSeconds * 1000;
    return providers::runProgram(run);
  }
};

// What svn info --xml says of its first entry.
class InfoReader : public providers::XmlHandler {
 public:
  void start(const std::string& name, const providers::XmlAttributes& attributes) override {
    // Only the entry element's own revision is read; the commit element inside it has a revision
    // attribute too, which is that of the last change.
    if (name == "entry" && ++entries_ == 1) {
      static const std::string none;
      // atol gives 0 for text that does not begin with a number.
      revision = std::atol(providers::attributeOf(attributes, "revision", none).c_str());
    }
  }
  void end(const std::string& name, const std::string& text) override {
    // entries_ is 0 before the first entry and 2 once a second one starts, so the text of later
    // entries cannot overwrite the first.
    if (entries_ != 1) return;
    if (name == "url") url = text;
    if (name == "root") root = text;
    // svn writes this element only for a working copy, so top stays empty when the target is a
    // URL.
    if (name == "wcroot-abspath") top = text;
  }
  long revision = 0;
  std::string url, root, top;

 private:
  int entries_ = 0;
};

// svn info --xml of `target`, read as it arrives.
providers::RunResult info(const Svn& svn, const std::string& target, bool server,
                          InfoReader* reader) {
  providers::XmlReader xml(*reader);
  // The "--" ends the options, so a target that begins with a dash is not taken for one.
  providers::RunResult result =
      svn.run({"info", "--xml", "--", target}, server,
              [&](const char* data, std::size_t size) { return xml.feed(data, size); });
  // A run that ended well but left incomplete XML is turned into a failure, with the reason in
  // err, where callers look for svn's own words. A run that failed keeps svn's message.
  if (result.succeeded() && !xml.finish()) {
    result.exitCode = 1;
    result.err = "svn's XML could not be read: " + xml.error();
  }
  return result;
}

bool startsWith(const std::string& text, const char* start) {
  // compare stops at the end of a shorter text, which then counts as different.
  return text.compare(0, std::char_traits<char>::length(start), start) == 0;
}

// The start of the realm svn files a server's credentials under,
// "<svn://host:3690>", or empty for a URL that needs none of svn's own
// (file://, svn+ssh://, where ssh logs in).
std::string realmOf(const std::string& url) {
  std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return "";
  std::string name = platform::foldAscii(url.substr(0, scheme));
  // Any other scheme, svn+ssh and file among them, gets an empty port and so an empty realm.
  const char* port = name == "svn" ? "3690" : name == "http" ? "80" : name == "https" ? "443" : "";
  if (port[0] == '\0') return "";
  std::size_t start = scheme + 3;
  std::size_t end = url.find('/', start);
  std::string host = url.substr(start, end == std::string::npos ? end : end - start);
  std::size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  std::size_t bracket = host.rfind(']');
  std::size_t colon = host.rfind(':');
  // A colon inside the brackets of an IPv6 address is not a port separator: [::1] gets the default
  // port, while [::1]:8080 keeps its own.
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
    host += std::string(":") + port;
  }
  // The closing ">" is part of the prefix, so port 80 does not match a realm with port 8080.
  return "<" + name + "://" + platform::foldAscii(host) + ">";
}

// A password svn keeps (svn auth: its cache under the user's Subversion
// folder) for a realm that starts with `realm`.
struct Stored {
  bool listed = false;  // svn auth ran
  std::string realm;    // the whole realm, empty when none is kept
  std::string user;
};

// Reads the output of svn auth line by line. kind and found remember which record the current line
// belongs to, and the first svn.simple record that matches wins.
Stored storedCredential(const Svn& svn, const std::string& realm) {
  Stored stored;
  providers::RunResult result = svn.run({"auth"}, false);
  // listed stays false here, which the report tells apart from a list without the realm.
  if (!result.succeeded()) return stored;
  stored.listed = true;
  std::istringstream lines(result.out);
  std::string line, kind, found;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (startsWith(line, "Credential kind: ")) {
      kind = line.substr(17);
      // A new record starts, so a user name that follows must not be credited to the realm before
      // it.
      found.clear();
    } else if (startsWith(line, "Authentication realm: ") && kind == "svn.simple") {
      found = line.substr(22);
      // Only the beginning is compared, since the server's own realm text follows it; it is folded
      // as realmOf folds its result.
      if (platform::foldAscii(found.substr(0, realm.size())) == realm && stored.realm.empty()) {
        stored.realm = found;
      } else {
        found.clear();
      }
    } else if (startsWith(line, "Username: ") && !found.empty() && stored.user.empty()) {
      stored.user = line.substr(10);
    }
  }
  return stored;
}

std::string deadlineFix() {
  return std::string(
             "Check the network and the server; a slow server needs a longer deadline: "
             "the registry value ") +
         providers::kSvnNetworkTimeoutValue + " (seconds) under HKLM\\" +
         providers::kSvnProgram.registryKey + ".";
}

}  // namespace

// Returns false, with the report untouched, when svn info fails for the folder; svnSaid is set
// only if svn did start. Trouble with the server or the credential is a finding in the report, and
// the result is still true.
bool examineSvnWorkingCopy(const std::string& folder, ProjectReport& report, std::string* svnSaid) {
  providers::FoundProgram found =
      providers::findProgram(providers::kSvnProgram, platform::RegistryView::own, nullptr);
  Svn svn{found.path, providers::svnNetworkTimeoutSeconds(platform::RegistryView::own)};
  InfoReader local;
  providers::RunResult here = info(svn, folder, false, &local);
  if (!here.succeeded()) {
    if (here.started) *svnSaid = lastLine(here.err);
    return false;
  }
  // The working copy as a whole, from its root: DIR may be a folder in it
  // that is only added.
  if (!local.top.empty() && local.top != folder) {
    InfoReader whole;
    // If this second reading fails, the revision and URL of the first one stay.
    if (info(svn, local.top, false, &whole).succeeded()) {
      local.revision = whole.revision;
      local.url = whole.url;
    }
  }
  report.provider = "revsvn";
  report.timeoutSeconds = svn.timeoutSeconds;
  report.top = local.top;
  report.url = local.url;
  report.repositoryRoot = local.root;
  report.revision = local.revision;
  add(report, Severity::ok, "working-copy",
      "Working copy " + local.top + " of " + local.url + " (repository " + local.root +
          "), at revision " + std::to_string(local.revision) + "; deadline " +
          std::to_string(svn.timeoutSeconds) + " s.");

  // The server, asked as revsvn asks it.
  InfoReader remote;
  // For a URL without a revision svn info answers for the newest one, so remote.revision is the
  // youngest of the repository.
  providers::RunResult answer = info(svn, local.url, true, &remote);
  std::string words = lastLine(answer.err);
  // A refusal is reported only after svn auth has run, because its text and advice depend on
  // whether a credential is kept.
  bool refused = false;
  if (answer.succeeded()) {
    add(report, Severity::ok, "remote-answers",
        "The repository " + local.root + " answered without a prompt (youngest revision " +
            std::to_string(remote.revision) + ").");
  } else if (answer.timedOut) {
    add(report, Severity::problem, "remote-silent",
        "The server of " + local.root + " did not answer within " +
            std::to_string(svn.timeoutSeconds) +
            " s; revsvn's Get, Check In, checkouts and statuses from the server would end there.",
        deadlineFix());
  } else if (contains(answer.err, "E170001") || contains(answer.err, "E215004")) {
    // Authorization failed; no more credentials to try.
    refused = true;
  } else {
    add(report, Severity::problem, "remote-unreachable",
        "The server of " + local.root + " could not be reached (svn said: " + words + ").",
        "Check the working copy's URL (svn info) and the network; svn relocate URL when the "
        "repository moved.");
  }

  // The credential svn would log in with.
  std::string realm = realmOf(local.url);
  Stored stored;
  if (!realm.empty()) stored = storedCredential(svn, realm);
  if (refused) {
    add(report, Severity::problem, "remote-refuses-credentials",
        "The server of " + local.root +
            (stored.realm.empty() ? " needs a login, and svn keeps none for it"
                                  : " refused the credential svn keeps for it") +
            "; revsvn never asks for one (svn said: " + words + ").",
        stored.realm.empty()
            ? "Run svn info " + local.url + " once in a terminal and let svn store the password."
            : "svn auth --remove '" + stored.realm + "', then run svn info " + local.url +
                  " once in a terminal with the right password and let svn store it.");
  }
  // This test must come before the one of listed, which is also false when svn auth was not run
  // because no realm is needed.
  if (realm.empty()) {
    add(report, Severity::ok, "credential-not-needed",
        startsWith(local.url, "file:")
            ? std::string("A file:// repository needs no login.")
            : "svn logs in to " + local.root + " through ssh, with the keys ssh has.");
  } else if (!stored.listed) {
    add(report, Severity::note, "credentials-unknown",
        "svn could not list its stored credentials (svn auth), so whether it keeps one for " +
            realm + " is unknown.",
        "Use svn 1.10 or newer.");
  } else if (!stored.realm.empty()) {
    add(report, Severity::ok, "credential-stored",
        "svn keeps a password for " + stored.realm +
            (stored.user.empty() ? "" : " (user " + stored.user + ")") + ".");
  } else {
    // A missing credential is a problem only when the server refused; otherwise it is a note.
    add(report, refused ? Severity::problem : Severity::note, "no-credential",
        "No stored credential for " + realm +
            (refused ? ""
                     : ": the server answered without one, but a check-in or a lock may need one") +
            "; revsvn never asks for a password.",
        "Run svn info " + local.url +
            " once in a terminal and store the password (svn asks whether to), or "
            "svn info --username NAME " +
            local.url + " for another user.");
  }
  return true;
}

}  // namespace doctor
