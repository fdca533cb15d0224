// SPDX-License-Identifier: Apache-2.0
// One revsvn context per SccInitialize: everything a session knows.  Two
// contexts share nothing, so they may be used on different threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/local_text.h"
#include "providers/common/run.h"
#include "providers/common/session.h"
#include "providers/common/text_out.h"
#include "providers/common/xml_reader.h"
#include "providers/svn/options.h"
#include "revbridge/scc_api.h"

namespace revsvn {

using providers::attributeOf;
// What every provider does with its session, as this provider's own.
using namespace providers::session;
using providers::OutputConsumer;
using providers::XmlAttributes;
using providers::XmlHandler;
using providers::XmlReader;

// The changelist that marks a local checkout of a file svn does not lock:
// svn keeps it in the working copy, shows it in svn status, and a commit
// ends it.
constexpr const char* kCheckoutChangelist = "revsvn:checked-out";

// The session's top is the working copy's root; its user is passed to svn
// as --username.
struct Context : providers::Session {
  Context() : Session("revsvn", "svn", "working copy") {}
  std::string svnProgram;  // UTF-8, as providers::findProgram found it
  Options options;
  std::string url;   // the working copy's URL in the repository
  std::string root;  // the repository's root URL
};

// One svn call (providers::RunLimits: an svn that writes more than 256 MiB
// in all is ended and the call fails); `refused` when the XML reader
// refused its output.
using ProcessResult = providers::RunResult;

// Whether a call talks to the repository: such calls have the deadline.
enum class Reach { local, server };

// svn with the options every call carries (--non-interactive, the user),
// run in `folder`.
ProcessResult runSvn(const Context& context, const std::string& folder,
                     const std::vector<std::string>& args, Reach reach,
                     const OutputConsumer& consume = nullptr);
// The same with svn's --xml output read by `handler` as it arrives.
ProcessResult runSvnXml(const Context& context, const std::string& folder,
                        const std::vector<std::string>& args, Reach reach, XmlHandler& handler);

// Reports a failed svn call through text-out and gives its result code:
// `otherwise` unless svn's error codes name a more particular cause.
scc::Long svnFailure(Context& context, const ProcessResult& result, const std::string& what,
                     scc::Long otherwise);
// The SCC code for svn's error text (its "E160028"-style codes), or `otherwise`.
scc::Long codeOfSvnError(const std::string& words, scc::Long otherwise);

// What svn status says of one file.
struct FileState {
  bool listed = false;  // svn named it
  std::string item;     // wc-status item: normal, modified, unversioned...
  bool treeConflict = false;
  bool propsConflict = false;
  std::string myToken;  // the lock token this working copy holds
  std::string changelist;
  bool serverKnown = false;  // asked with -u
  std::string serverItem;    // repos-status item
  std::string serverProps;
  std::string lockToken;  // the lock on the server
  std::string lockOwner;
  std::string lockComment;
  std::string lockCreated;
};

// The SCC status of a state; `stale` is set when this working copy's lock
// was stolen or broken on the server.
scc::Long statusOf(const FileState& state, bool* stale);

// One svn status --xml (with -u when `fromServer`) for the batch.  false
// when svn failed (the message is out, *failure holds the code).
bool readStates(Context& context, const std::vector<Target>& targets, bool fromServer,
                std::vector<FileState>* states, scc::Long* failure);
// SCC statuses of the batch, stolen and broken locks reported through text-out.
bool queryStatuses(Context& context, const std::vector<Target>& targets, bool fromServer,
                   std::vector<scc::Long>* statuses, std::vector<FileState>* states,
                   scc::Long* failure);

}  // namespace revsvn
