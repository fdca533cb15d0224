// revhost: loads one provider library and serves its entry points to one
// bridge over the channel the bridge started it with.  The provider's
// context and option blocks stay here; the bridge holds handles for them.
// The text-out and populate-list callbacks the provider calls are sent to
// the bridge, and the provider waits for the bridge's answer.  The host ends
// when the channel closes, or at the first frame that breaks the rules.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/entry_points.h"
#include "core/wire.h"
#include "platform/host_process.h"
#include "platform/module.h"

namespace {

using scc::Entry;

// Exit codes of the host itself.
constexpr int kNoChannel = 2;
constexpr int kBrokenRules = 3;
constexpr std::uint32_t kMostHandles = 1u << 16;

struct Host {
  platform::HostChannel* channel = nullptr;
  InProcessEntryPoints provider;
  std::vector<std::uint8_t> frame;
  // Handles of the context and option blocks: handle i stands for
  // pointers[i - 1]; 0 for null.
  std::vector<void*> pointers;
  std::unordered_map<void*, std::uint32_t> handles;
  // The callbacks reach the bridge only while one of its calls runs here.
  std::atomic<bool> inCall{false};
  // Set while the library is being loaded, which runs its code.
  std::atomic<bool> loading{false};
  bool populating = false;
  void* callerData = nullptr;  // what SccPopulateList handed the provider
};

Host host;
int callerDataMarker;

[[noreturn]] void brokenRules() { std::_Exit(kBrokenRules); }

bool receiveFrame(std::vector<std::uint8_t>* body) {
  std::uint8_t header[wire::kHeaderSize];
  if (!platform::receiveFromBridge(host.channel, header, sizeof header)) return false;
  std::uint32_t length = 0;
  if (!wire::bodyLength(header, &length, false)) brokenRules();
  body->resize(length);
  if (!platform::receiveFromBridge(host.channel, body->data(), length)) brokenRules();
  if (!wire::wellFormed(body->data(), body->size(), false)) brokenRules();
  return true;
}

void send(wire::Writer& frame) {
  if (!frame.finish() ||
      !platform::sendToBridge(host.channel, frame.bytes().data(), frame.bytes().size())) {
    brokenRules();
  }
}

void* pointerOf(std::uint32_t handle) {
  return handle != 0 && handle <= host.pointers.size() ? host.pointers[handle - 1] : nullptr;
}

std::uint32_t handleOf(void* pointer) {
  if (pointer == nullptr) return 0;
  auto known = host.handles.find(pointer);
  if (known != host.handles.end()) return known->second;
  if (host.pointers.size() >= kMostHandles) brokenRules();
  host.pointers.push_back(pointer);
  auto handle = static_cast<std::uint32_t>(host.pointers.size());
  host.handles.emplace(pointer, handle);
  return handle;
}

// Sends a callback to the bridge and waits for its answer.
scc::Long callBack(wire::Writer& frame) {
  send(frame);
  std::vector<std::uint8_t> answer;
  if (!receiveFrame(&answer)) std::_Exit(0);
  wire::Reader reader(answer.data(), answer.size());
  if (reader.kind() != wire::Kind::callbackReply) brokenRules();
  return reader.i32();
}

scc::Long PLATFORM_CDECL textOutToBridge(const char* text, scc::Long type) {
  if (!host.inCall) return scc::SCC_MSG_RTN_OK;
  wire::Writer frame(wire::Kind::textOut, 0);
  frame.text(text);
  frame.i32(type);
  return callBack(frame);
}

scc::Bool PLATFORM_CDECL populateToBridge(void* callerData, scc::Bool keep, scc::Long status,
                                          const char* fileName) {
  if (!host.populating) return 1;
  wire::Writer frame(wire::Kind::populate, 0);
  frame.u8(callerData == host.callerData ? 1 : 0);
  frame.i32(keep);
  frame.i32(status);
  frame.text(fileName);
  return callBack(frame);
}

struct Text {
  std::string value;
  bool present = false;
  const char* get() const { return present ? value.c_str() : nullptr; }
};

Text readText(wire::Reader& in) {
  Text text;
  in.text(&text.value, &text.present);
  return text;
}

// A names field that the provider reads `count` entries of.
char** readNames(wire::Reader& in, scc::Long count, wire::NameList* names) {
  in.names(names);
  if (names->present && count > 0 && names->pointers.size() < static_cast<std::size_t>(count)) {
    brokenRules();
  }
  return names->data();
}

scc::Long* readWords(wire::Reader& in, scc::Long count, std::vector<scc::Long>* words,
                     bool* present) {
  in.words(words, present);
  if (*present && count > 0 && words->size() < static_cast<std::size_t>(count)) brokenRules();
  // An empty array sent present is a valid array of no words, not null.
  if (*present && words->empty()) words->resize(1);
  return *present ? words->data() : nullptr;
}

void serveCall(wire::Reader& in) {
  auto entry = static_cast<Entry>(in.code());
  EntryPoints& provider = host.provider;
  if (!provider.has(entry)) brokenRules();
  wire::Writer out(wire::Kind::reply, in.code());
  char buffers[4][wire::kBufferSize];
  wire::NameList names;
  std::vector<scc::Long> words;
  bool wordsPresent = false;
  switch (entry) {
    case Entry::initialize: {
      void* context = pointerOf(in.u32());
      Text caller = readText(in);
      in.buffer(buffers[0]);
      scc::Long capabilities = in.i32();
      in.buffer(buffers[1]);
      scc::Long checkoutCommentLength = in.i32();
      scc::Long commentLength = in.i32();
      scc::Long result = provider.initialize(&context, caller.get(), buffers[0], &capabilities,
                                             buffers[1], &checkoutCommentLength, &commentLength);
      out.i32(result);
      out.u32(handleOf(context));
      out.buffer(buffers[0]);
      out.i32(capabilities);
      out.buffer(buffers[1]);
      out.i32(checkoutCommentLength);
      out.i32(commentLength);
      break;
    }
    case Entry::uninitialize:
      out.i32(provider.uninitialize(pointerOf(in.u32())));
      break;
    case Entry::getVersion:
      out.i32(provider.getVersion());
      break;
    case Entry::openProject: {
      void* context = pointerOf(in.u32());
      for (auto& buffer : buffers) in.buffer(buffer);
      Text comment = readText(in);
      bool textOut = in.u8() != 0;
      scc::Long flags = in.i32();
      out.i32(provider.openProject(context, buffers[0], buffers[1], buffers[2], buffers[3],
                                   comment.get(), textOut ? textOutToBridge : nullptr, flags));
      for (auto& buffer : buffers) out.buffer(buffer);
      break;
    }
    case Entry::closeProject:
      out.i32(provider.closeProject(pointerOf(in.u32())));
      break;
    case Entry::getProjPath: {
      void* context = pointerOf(in.u32());
      for (auto& buffer : buffers) in.buffer(buffer);
      scc::Bool allowChangePath = in.i32();
      bool hasIsNew = in.u8() != 0;
      scc::Bool isNew = in.i32();
      out.i32(provider.getProjPath(context, buffers[0], buffers[1], buffers[2], buffers[3],
                                   allowChangePath, hasIsNew ? &isNew : nullptr));
      for (auto& buffer : buffers) out.buffer(buffer);
      out.i32(isNew);
      break;
    }
    case Entry::get:
    case Entry::uncheckout:
    case Entry::history: {
      void* context = pointerOf(in.u32());
      scc::Long count = in.i32();
      char** list = readNames(in, count, &names);
      scc::Long flags = in.i32();
      void* options = pointerOf(in.u32());
      out.i32(provider.files(entry, context, count, list, flags, options));
      break;
    }
    case Entry::checkout:
    case Entry::checkin:
    case Entry::remove: {
      void* context = pointerOf(in.u32());
      scc::Long count = in.i32();
      char** list = readNames(in, count, &names);
      Text comment = readText(in);
      scc::Long flags = in.i32();
      void* options = pointerOf(in.u32());
      out.i32(provider.commentedFiles(entry, context, count, list, comment.get(), flags, options));
      break;
    }
    case Entry::add: {
      void* context = pointerOf(in.u32());
      scc::Long count = in.i32();
      char** list = readNames(in, count, &names);
      Text comment = readText(in);
      scc::Long* fileFlags = readWords(in, count, &words, &wordsPresent);
      void* options = pointerOf(in.u32());
      out.i32(provider.add(context, count, list, comment.get(), fileFlags, options));
      out.words(fileFlags, static_cast<scc::Long>(words.size()));
      break;
    }
    case Entry::diff: {
      void* context = pointerOf(in.u32());
      Text name = readText(in);
      scc::Long flags = in.i32();
      void* options = pointerOf(in.u32());
      out.i32(provider.diff(context, name.get(), flags, options));
      break;
    }
    case Entry::properties: {
      void* context = pointerOf(in.u32());
      Text name = readText(in);
      out.i32(provider.properties(context, name.get()));
      break;
    }
    case Entry::queryInfo: {
      void* context = pointerOf(in.u32());
      scc::Long count = in.i32();
      char** list = readNames(in, count, &names);
      scc::Long* statuses = readWords(in, count, &words, &wordsPresent);
      out.i32(provider.queryInfo(context, count, list, statuses));
      out.words(statuses, static_cast<scc::Long>(words.size()));
      break;
    }
    case Entry::runScc: {
      void* context = pointerOf(in.u32());
      scc::Long count = in.i32();
      char** list = readNames(in, count, &names);
      out.i32(provider.runScc(context, count, list));
      break;
    }
    case Entry::getCommandOptions: {
      void* context = pointerOf(in.u32());
      scc::Long command = in.i32();
      bool hasSlot = in.u8() != 0;
      void* options = pointerOf(in.u32());
      out.i32(provider.getCommandOptions(context, command, hasSlot ? &options : nullptr));
      out.u32(handleOf(options));
      break;
    }
    case Entry::populateList: {
      void* context = pointerOf(in.u32());
      scc::Long command = in.i32();
      scc::Long count = in.i32();
      char** list = readNames(in, count, &names);
      bool callback = in.u8() != 0;
      std::uint64_t callerData = in.u64();
      scc::Long* statuses = readWords(in, count, &words, &wordsPresent);
      scc::Long flags = in.i32();
      // The provider sees the bridge's caller data where a pointer here can
      // hold it, and a marker of ours where it cannot.
      auto address = static_cast<std::uintptr_t>(callerData);
      host.callerData = address == callerData ? reinterpret_cast<void*>(address)
                                              : static_cast<void*>(&callerDataMarker);
      host.populating = true;
      scc::Long result = provider.populateList(context, command, count, list,
                                               callback ? populateToBridge : nullptr,
                                               host.callerData, statuses, flags);
      host.populating = false;
      out.i32(result);
      out.words(statuses, static_cast<scc::Long>(words.size()));
      break;
    }
  }
  // The call is over before its reply is sent: a bridge that ends the host
  // right after the reply must see the library unloaded in order.
  host.inCall = false;
  send(out);
}

}  // namespace

int main(int argc, char** argv) {
  platform::prepareHostProcess();
  host.channel = platform::inheritedChannel(argc, argv);
  if (host.channel == nullptr) return kNoChannel;
  // A bridge that goes away while the provider's code runs for it ends the
  // host at once.
  platform::endWithTheBridge(host.channel, [] { return host.loading || host.inCall; });

  if (!receiveFrame(&host.frame)) return 0;
  host.loading = true;
  wire::Reader hello(host.frame.data(), host.frame.size());
  if (hello.kind() != wire::Kind::hello || hello.u32() != wire::kMagic ||
      hello.u32() != wire::kVersion) {
    brokenRules();
  }
  std::string path;
  bool present = false;
  hello.text(&path, &present);
  platform::Module* library = present ? platform::loadModule(path.c_str()) : nullptr;
  host.provider.resolve(library);
  std::uint32_t exported = 0;
  for (int i = 0; i < scc::kEntryCount; ++i) {
    if (host.provider.has(static_cast<Entry>(i))) exported |= 1u << i;
  }
  wire::Writer answer(wire::Kind::hello, 0);
  answer.u32(wire::kMagic);
  answer.u32(wire::kVersion);
  answer.u8(library != nullptr ? 1 : 0);
  answer.u32(exported);
  answer.text(library != nullptr ? "" : platform::lastLoadError().c_str());
  host.loading = false;
  send(answer);

  while (receiveFrame(&host.frame)) {
    wire::Reader call(host.frame.data(), host.frame.size());
    if (call.kind() != wire::Kind::call) brokenRules();
    host.inCall = true;
    serveCall(call);
    host.inCall = false;
  }
  // The channel closed: the bridge is done with this provider.
  platform::freeModule(library);
  return 0;
}
