// SPDX-License-Identifier: Apache-2.0
#include "tests/support/host_driver.h"

#include <algorithm>

#include "core/wire_messages.h"

namespace host_driver {

namespace {
// The limit applies to each platform call separately, so a frame's header and its body each get
// the full time.
constexpr int kTimeoutMs = 20000;
}  // namespace

// The name, label and number outputs go into locals that are dropped on return; a test keeps only
// the result code and the context.
scc::Long initialize(EntryPoints& points, void** context) {
  char name[scc::kTextSize] = {};
  char label[scc::kTextSize] = {};
  scc::Long capabilities = 0;
  scc::Long checkoutComment = 0;
  scc::Long comment = 0;
  wire::Initialize m =
      wire::Initialize::of(context, "test", name, &capabilities, label, &checkoutComment, &comment);
  return points.initialize(m);
}

scc::Long uninitialize(EntryPoints& points, void* context) {
  wire::ContextOnly m;
  m.context = context;
  return points.uninitialize(m);
}

scc::Long getVersion(EntryPoints& points) {
  wire::GetVersion m;
  return points.getVersion(m);
}

scc::Long openProject(EntryPoints& points, void* context, const char* localPath,
                      scc::TextOutProc textOut, bool textOutFixed) {
  char user[scc::kTextSize] = "u";
  char project[scc::kTextSize] = "p";
  char path[scc::kTextSize] = {};
  char aux[scc::kTextSize] = "";
  // copy() writes no terminator. The zeroed buffer and the byte held back supply it, so a path
  // longer than kTextSize - 1 is cut short but still ends in a null.
  std::string(localPath).copy(path, sizeof path - 1);
  wire::OpenProject m = wire::OpenProject::of(context, user, project, path, aux, "", textOut, 0);
  m.textOutFixed = textOutFixed;
  return points.openProject(m);
}

scc::Long checkout(EntryPoints& points, void* context, scc::Long count, char** names) {
  wire::CommentedFiles m;
  m.context = context;
  m.count = count;
  m.names.value = names;
  m.comment.value = "c";
  return points.checkout(m);
}

scc::Long queryInfo(EntryPoints& points, void* context, scc::Long count, char** names,
                    scc::Long* statuses) {
  wire::QueryInfo m;
  m.context = context;
  m.count = count;
  m.names.value = names;
  m.statuses.value = statuses;
  return points.queryInfo(m);
}

scc::Long getCommandOptions(EntryPoints& points, void* context, scc::Long command,
                            scc::Options* options) {
  wire::GetCommandOptions m;
  m.context = context;
  m.command = command;
  // A null options pointer is passed on as a call without a slot, so tests can make both forms of
  // the call.
  m.hasSlot = options != nullptr;
  m.optionsAt = options;
  return points.getCommandOptions(m);
}

// The header is read first because it tells the body's length and whether the body follows on the
// channel or lies in shared memory. A false return can leave the vector already resized, so its
// content counts only on true.
bool receiveFrame(platform::HostProcess* host, std::vector<std::uint8_t>* body) {
  std::uint8_t header[wire::kHeaderSize];
  if (platform::receiveFromHost(host, header, sizeof header, kTimeoutMs) !=
      platform::ChannelStatus::ok) {
    return false;
  }
  std::uint32_t length = 0;
  bool shared = false;
  if (!wire::bodyLength(header, &length, &shared)) return false;
  body->resize(length);
  if (shared) {
    std::size_t size = 0;
    std::uint8_t* area = platform::sharedWithHost(host, &size);
    if (area == nullptr || length > size - wire::kHeaderSize) return false;
    // The body starts kHeaderSize bytes into the area. The vector was resized above, so the copy
    // has room for all of it.
    std::copy(area + wire::kHeaderSize, area + wire::kHeaderSize + length, body->begin());
    return true;
  }
  return platform::receiveFromHost(host, body->data(), length, kTimeoutMs) ==
         platform::ChannelStatus::ok;
}

platform::HostProcess* greeted(const char* program, const char* library, std::uint32_t version,
                               std::vector<std::uint8_t>* answer) {
  platform::HostProcess* host = platform::startHostProgram(program, kTimeoutMs);
  if (host == nullptr) return nullptr;
  wire::Hello hello;
  hello.version = version;
  hello.library.value = library;
  wire::Writer frame(wire::Kind::hello, 0);
  // The steps run in order and the first failure skips the rest, then ends the started host so
  // that it does not outlive the test. On success the caller takes over the host, with the answer
  // still an undecoded body.
  if (!wire::encode(hello, frame, wire::Side::request) ||
      platform::sendToHost(host, frame.data(), frame.size(), kTimeoutMs) !=
          platform::ChannelStatus::ok ||
      !receiveFrame(host, answer)) {
    platform::endHost(host, 0);
    return nullptr;
  }
  return host;
}

// A test must point this at its client before the callback can run, since the callback
// dereferences it unchecked. Nothing here empties the list below, so entries from earlier
// callbacks stay until a test clears them.
HostClient* calling = nullptr;
std::vector<std::string> heard;

// The text is stored before the nested call is made, so it is on record even if that call goes
// wrong. Each callback adds two entries, the second being the version as decimal text.
scc::Long PLATFORM_CDECL askVersionWhileCalledBack(const char* text, scc::Long) {
  heard.push_back(text);
  heard.push_back(std::to_string(getVersion(*calling)));
  return 0;
}

}  // namespace host_driver
