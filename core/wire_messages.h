// SPDX-License-Identifier: Apache-2.0
// The messages of the channel.  Each exchange is one message below: its
// request frame and its response frame are both made from the message's one
// list of fields, each marked for the request, the response or both.  The
// bridge speaks first (hello); then each call is a call frame from the
// bridge and a reply frame from the host; while a call runs, the host may
// send callback frames, each answered by one callback-reply frame before the
// host goes on.  A callback whose answer is fixed (the bridge says so when
// it hands it over) is answered by the host itself instead, and what it
// carried travels to the bridge in batch frames, in order, before the reply.
// The writer, the reader and the frame check are all made
// from that list, so the two ends cannot disagree on a layout or a limit; a
// frame that breaks a rule ends the channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "core/entry_table.h"
#include "core/wire_codec.h"

namespace wire {

constexpr std::uint32_t kMagic = 0x52564853;  // "SHVR" on the wire
constexpr std::uint32_t kVersion = 4;

// The codes a host ends with by itself (0 when the channel closed): what the
// bridge turns into words.  Far from the codes programs and runtimes end
// with (1, 2, 3 of abort() on Windows, 127, 255), so that a provider that
// ends its process is not taken for the host.
enum class HostExit : int {
  noChannel = 120,     // started without a channel
  brokenRules = 121,   // a frame from the bridge against the rules
  otherVersion = 122,  // a hello of another version, answered with the host's own
  noMemory = 123,      // memory the host needed could not be had
};
// Words for a host's exit code: null for one that is not the host's own.
const char* hostExitWords(int code);
// Bytes of a text the host sends in a callback (a message of the provider):
// longer ones are cut there.
constexpr std::uint32_t kMaxMessage = 1u << 20;

// The callbacks a provider calls while a call runs in the host.
enum class Callback : std::uint8_t { textOut, populate };
constexpr int kCallbackCount = 2;
// The answers of the bridge's own callbacks, which never change: a callback
// handed over as fixed (OpenProject::textOutFixed,
// PopulateList::callbackFixed) always answers so, and the host answers it
// so itself.
constexpr scc::Long kFixedTextOutAnswer = scc::SCC_MSG_RTN_OK;
constexpr scc::Bool kFixedPopulateAnswer = 1;
// A batch is sent once it holds this many bytes, or once its first entry
// has waited this long when a later one comes (the host looks every few
// entries); in any case before a callback that crosses and before the
// reply.
constexpr std::size_t kBatchBytes = 64u << 10;
constexpr int kBatchMs = 10;

// ---------------------------------------------------------------------------
// The messages.  Each lists its fields once, in wire order, through
// fields(visitor); see Encode and Decode below for the visitors.

struct Hello {
  std::uint32_t magic = kMagic;
  std::uint32_t version = kVersion;
  Text library;
  bool loaded = false;
  std::uint32_t exported = 0;  // bit i: entry point i
  Text error;
  bool shared = false;  // the host reads call frames from shared memory
  template <typename V>
  void fields(V& v) {
    v.word(Way::both, magic);
    v.word(Way::both, version);
    v.text(Way::request, library);
    v.flag(Way::response, loaded);
    v.word(Way::response, exported);
    v.text(Way::response, error);
    v.flag(Way::response, shared);
  }
};

struct Initialize {
  std::int32_t result = 0;
  void* context = nullptr;
  Text callerName;
  Buffer providerName;
  std::int32_t capabilities = 0;
  Buffer auxPathLabel;
  std::int32_t checkoutCommentLength = 0;
  std::int32_t commentLength = 0;
  // Not on the wire: where the caller keeps the values that go both ways,
  // null for the fields above.  A provider in this process is handed these
  // addresses; the client copies them to and from the fields.
  void** contextAt = nullptr;
  scc::Long* capabilitiesAt = nullptr;
  scc::Long* checkoutCommentLengthAt = nullptr;
  scc::Long* commentLengthAt = nullptr;
  // The call as SccInitialize's arguments (the window aside).
  static Initialize of(void** context, const char* callerName, char* providerName,
                       scc::Long* capabilities, char* auxPathLabel,
                       scc::Long* checkoutCommentLength, scc::Long* commentLength) {
    Initialize m;
    m.contextAt = context;
    m.callerName.value = callerName;
    m.providerName.value = providerName;
    m.capabilitiesAt = capabilities;
    m.auxPathLabel.value = auxPathLabel;
    m.checkoutCommentLengthAt = checkoutCommentLength;
    m.commentLengthAt = commentLength;
    return m;
  }
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::both, context);
    v.text(Way::request, callerName);
    v.buffer(Way::both, providerName);
    v.word(Way::both, capabilities);
    v.buffer(Way::both, auxPathLabel);
    v.word(Way::both, checkoutCommentLength);
    v.word(Way::both, commentLength);
  }
};

// SccUninitialize and SccCloseProject.
struct ContextOnly {
  std::int32_t result = 0;
  void* context = nullptr;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
  }
};

struct GetVersion {
  std::int32_t result = 0;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
  }
};

struct OpenProject {
  std::int32_t result = 0;
  void* context = nullptr;
  Buffer user, projectName, localPath, auxProjPath;
  Text comment;
  bool textOut = false;
  // The callback always answers kFixedTextOutAnswer and calls nothing: the
  // host may answer it itself and batch what it carries.
  bool textOutFixed = false;
  std::int32_t flags = 0;
  // Not on the wire: the callback itself, where the call is made (the
  // bridge's, or the host's that forwards to the bridge).
  scc::TextOutProc textOutProc = nullptr;
  // The call as SccOpenProject's arguments (the window aside).
  static OpenProject of(void* context, char* user, char* projectName, char* localPath,
                        char* auxProjPath, const char* comment, scc::TextOutProc textOut,
                        std::int32_t flags) {
    OpenProject m;
    m.context = context;
    m.user.value = user;
    m.projectName.value = projectName;
    m.localPath.value = localPath;
    m.auxProjPath.value = auxProjPath;
    m.comment.value = comment;
    m.textOutProc = textOut;
    m.flags = flags;
    return m;
  }
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
    v.buffer(Way::both, user);
    v.buffer(Way::both, projectName);
    v.buffer(Way::both, localPath);
    v.buffer(Way::both, auxProjPath);
    v.text(Way::request, comment);
    v.flag(Way::request, textOut);
    v.flag(Way::request, textOutFixed);
    v.word(Way::request, flags);
  }
};

struct GetProjPath {
  std::int32_t result = 0;
  void* context = nullptr;
  Buffer user, projectName, localPath, auxProjPath;
  std::int32_t allowChangePath = 0;
  bool hasIsNew = false;
  std::int32_t isNew = 0;
  // Not on the wire: where the caller keeps isNew (null: the field), as
  // contextAt of Initialize.
  scc::Bool* isNewAt = nullptr;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
    v.buffer(Way::both, user);
    v.buffer(Way::both, projectName);
    v.buffer(Way::both, localPath);
    v.buffer(Way::both, auxProjPath);
    v.word(Way::request, allowChangePath);
    v.flag(Way::request, hasIsNew);
    v.word(Way::both, isNew);
  }
};

// SccGet, SccUncheckout and SccHistory.
struct Files {
  std::int32_t result = 0;
  void* context = nullptr;
  std::int32_t count = 0;
  Names names;
  std::int32_t flags = 0;
  void* options = nullptr;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
    v.word(Way::request, count);
    v.names(Way::request, names, count);
    v.word(Way::request, flags);
    v.handle(Way::request, options);
  }
};

// SccCheckout, SccCheckin and SccRemove.
struct CommentedFiles {
  std::int32_t result = 0;
  void* context = nullptr;
  std::int32_t count = 0;
  Names names;
  Text comment;
  std::int32_t flags = 0;
  void* options = nullptr;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
    v.word(Way::request, count);
    v.names(Way::request, names, count);
    v.text(Way::request, comment);
    v.word(Way::request, flags);
    v.handle(Way::request, options);
  }
};

struct Add {
  std::int32_t result = 0;
  void* context = nullptr;
  std::int32_t count = 0;
  Names names;
  Text comment;
  Words fileFlags;
  void* options = nullptr;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
    v.word(Way::both, count);
    v.names(Way::request, names, count);
    v.text(Way::request, comment);
    v.words(Way::both, fileFlags, count);
    v.handle(Way::request, options);
  }
};

struct Diff {
  std::int32_t result = 0;
  void* context = nullptr;
  Text name;
  std::int32_t flags = 0;
  void* options = nullptr;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
    v.text(Way::request, name);
    v.word(Way::request, flags);
    v.handle(Way::request, options);
  }
};

struct Properties {
  std::int32_t result = 0;
  void* context = nullptr;
  Text name;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
    v.text(Way::request, name);
  }
};

struct QueryInfo {
  std::int32_t result = 0;
  void* context = nullptr;
  std::int32_t count = 0;
  Names names;
  Words statuses;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
    v.word(Way::both, count);
    v.names(Way::request, names, count);
    v.words(Way::both, statuses, count);
  }
};

struct RunScc {
  std::int32_t result = 0;
  void* context = nullptr;
  std::int32_t count = 0;
  Names names;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
    v.word(Way::request, count);
    v.names(Way::request, names, count);
  }
};

struct GetCommandOptions {
  std::int32_t result = 0;
  void* context = nullptr;
  std::int32_t command = 0;
  bool hasSlot = false;
  void* options = nullptr;
  // Not on the wire: the caller's slot (null: the field, or none without
  // hasSlot), as contextAt of Initialize.
  scc::Options* optionsAt = nullptr;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
    v.word(Way::request, command);
    v.flag(Way::request, hasSlot);
    v.handle(Way::both, options);
  }
};

struct PopulateList {
  std::int32_t result = 0;
  void* context = nullptr;
  std::int32_t command = 0;
  std::int32_t count = 0;
  Names names;
  bool callback = false;
  // The callback always answers kFixedPopulateAnswer and calls nothing, as
  // OpenProject::textOutFixed.
  bool callbackFixed = false;
  std::uint64_t callerData = 0;
  Words statuses;
  std::int32_t flags = 0;
  // Not on the wire: the callback and its caller data where the call is
  // made; the wire has only whether there is a callback, and the bridge's
  // caller data as a number.
  scc::PopulateListProc callbackProc = nullptr;
  void* callerPointer = nullptr;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
    v.word(Way::request, command);
    v.word(Way::both, count);
    v.names(Way::request, names, count);
    v.flag(Way::request, callback);
    v.flag(Way::request, callbackFixed);
    v.quad(Way::request, callerData);
    v.words(Way::both, statuses, count);
    v.word(Way::request, flags);
  }
};

// The callbacks: the host asks, the bridge answers.
struct TextOut {
  std::int32_t answer = 0;
  Text text;
  std::int32_t type = 0;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, answer);
    v.text(Way::request, text, kMaxMessage);
    v.word(Way::request, type);
  }
};

struct Populate {
  std::int32_t answer = 0;
  bool ours = false;  // the caller data is the one SccPopulateList was given
  std::int32_t keep = 0;
  std::int32_t status = 0;
  Text fileName;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, answer);
    v.flag(Way::request, ours);
    v.word(Way::request, keep);
    v.word(Way::request, status);
    v.text(Way::request, fileName, kMaxMessage);
  }
};

// The message of every entry point is named in its row of
// REVBRIDGE_ENTRY_POINTS (core/entry_table.h).
#define REVBRIDGE_WIRE_CALLBACKS(X) \
  X(textOut, TextOut)               \
  X(populate, Populate)

// Counts the names a request carries, from its count fields alone.
class NameCount : public SkipFields {
 public:
  void names(Way way, const Names& field, std::int32_t count) {
    if (in(way, Side::request) && field.value != nullptr) total += entries(count);
  }
  std::uint64_t total = 0;
};

template <typename M>
std::uint64_t namesIn(M& message) {
  NameCount visitor;
  message.fields(visitor);
  return visitor.total;
}

// Where the block of a request's names field starts in its call frame,
// counted from the frame's header, when only fields of a fixed size come
// before it (as in every request with names); 0 when it has none or it
// cannot be known before the frame is written.
class NamesBlockAt : public SkipFields {
 public:
  void flag(Way way, bool) { fixed(way, 1); }
  template <typename T>
  void word(Way way, T) {
    fixed(way, 4);
  }
  void quad(Way way, std::uint64_t) { fixed(way, 8); }
  void handle(Way way, void*) { fixed(way, 4); }
  void text(Way way, const Text&, std::uint32_t = kNoLimit) { unknown(way); }
  void buffer(Way way, const Buffer&) { unknown(way); }
  void words(Way way, const Words&, std::int32_t) { unknown(way); }
  void names(Way way, const Names&, std::int32_t) {
    if (!in(way, Side::request) || done_) return;
    if (!unknown_) at = kHeaderSize + kBodyHead + before_ + kNamesHead;
    done_ = true;
  }
  std::size_t at = 0;

 private:
  void fixed(Way way, std::size_t bytes) {
    if (in(way, Side::request) && !done_) before_ += bytes;
  }
  void unknown(Way way) {
    if (in(way, Side::request) && !done_) unknown_ = true;
  }
  std::size_t before_ = 0;
  bool done_ = false;
  bool unknown_ = false;
};

template <typename M>
std::size_t namesBlockAt(M& message) {
  NamesBlockAt visitor;
  message.fields(visitor);
  return visitor.at;
}

// Marks the names of a request as written in place (Names::placed), when
// they are `entries`, `count` of them.
class PlaceNames : public SkipFields {
 public:
  PlaceNames(char* const* entries, std::int32_t count, const char* block, std::size_t bytes)
      : entries_(entries), count_(count), block_(block), bytes_(bytes) {}
  void names(Way way, Names& field, std::int32_t count) {
    if (!in(way, Side::request) || field.value != entries_ || count != count_) return;
    field.placed = block_;
    field.placedBytes = bytes_;
  }

 private:
  char* const* entries_;
  std::int32_t count_;
  const char* block_;
  std::size_t bytes_;
};

// The memory the fields of a message read into (the vectors of names and
// words, the strings of texts), kept from one message to the next by an end
// that reads many: a message of any kind takes it for a frame and gives it
// back, so that reading the next needs no fresh memory.
struct FieldMemory {
  std::vector<char*> names;
  std::vector<scc::Long> words[2];
  std::string texts[4];
};

// Swaps the memory of each field of `message` with the next of its kind in
// `memory`; with `clear`, the fields' containers are emptied after.
template <typename M>
void swapMemory(M& message, FieldMemory& memory, bool clear) {
  struct Swap : SkipFields {
    FieldMemory& memory;
    bool clear;
    std::size_t wordsSeen = 0;
    std::size_t textsSeen = 0;
    Swap(FieldMemory& m, bool c) : memory(m), clear(c) {}
    void text(Way, Text& field, std::uint32_t = kNoLimit) {
      if (textsSeen < 4) field.kept.swap(memory.texts[textsSeen++]);
      if (clear) field.kept.clear();
    }
    void names(Way, Names& field, std::int32_t) {
      field.kept.swap(memory.names);
      if (clear) field.kept.clear();
    }
    void words(Way, Words& field, std::int32_t) {
      if (wordsSeen < 2) field.kept.swap(memory.words[wordsSeen++]);
      if (clear) field.kept.clear();
    }
  } visitor(memory, clear);
  message.fields(visitor);
}

// Hands `memory` to a message about to be read, and takes it back.
template <typename M>
void lendMemory(M& message, FieldMemory& memory) {
  swapMemory(message, memory, true);
}
template <typename M>
void takeMemory(M& message, FieldMemory& memory) {
  swapMemory(message, memory, false);
}

// Runs f(M{}) with the message of an entry point; false for a code that is
// no entry point.
template <typename F>
bool withCall(std::uint8_t code, F&& f) {
  switch (static_cast<scc::Entry>(code)) {
#define REVBRIDGE_WIRE_CASE(entry, exported, Message, required, capability) \
  case scc::Entry::entry:                                                   \
    f(Message{});                                                           \
    return true;
    REVBRIDGE_ENTRY_POINTS(REVBRIDGE_WIRE_CASE)
#undef REVBRIDGE_WIRE_CASE
  }
  return false;
}

// The same for the message of a callback.
template <typename F>
bool withCallback(std::uint8_t code, F&& f) {
  switch (static_cast<Callback>(code)) {
#define REVBRIDGE_WIRE_CASE(callback, Message) \
  case Callback::callback:                     \
    f(Message{});                              \
    return true;
    REVBRIDGE_WIRE_CALLBACKS(REVBRIDGE_WIRE_CASE)
#undef REVBRIDGE_WIRE_CASE
  }
  return false;
}

// Runs f(M{}, side) with the message and side of a frame that `fromHost`
// says who sent; false for a kind or code that does not exist in that
// direction.
template <typename F>
bool withMessage(Kind kind, std::uint8_t code, bool fromHost, F&& f) {
  switch (kind) {
    case Kind::hello:
      if (code != 0) return false;
      f(Hello{}, fromHost ? Side::response : Side::request);
      return true;
    case Kind::call:
    case Kind::reply: {
      if ((kind == Kind::reply) != fromHost) return false;
      Side side = fromHost ? Side::response : Side::request;
      return withCall(code, [&](auto message) { f(message, side); });
    }
    case Kind::batch:
      // Not one message: see forEachInBatch.
      return false;
    case Kind::callback:
    case Kind::callbackReply: {
      if ((kind == Kind::callback) != fromHost) return false;
      Side side = fromHost ? Side::request : Side::response;
      return withCallback(code, [&](auto message) { f(message, side); });
    }
  }
  return false;
}

// A batch frame (Kind::batch, code 0) is one entry or more, each the code
// of a callback and then the fields of its request, as in its callback
// frame.  Runs f(message) for each entry in order, with the message of its
// callback read into `messages` (a tuple of the callbacks' messages, reused
// from one entry to the next); false at the first entry that breaks a rule,
// and for a batch without entries.
template <typename F>
bool forEachInBatch(Reader& in, F&& f) {
  struct Entries {
    TextOut textOut;
    Populate populate;
  } messages;
  bool any = false;
  while (!in.complete()) {
    std::uint8_t code = in.u8();
    bool ok = false;
    bool known = withCallback(code, [&](auto kind) {
      using M = decltype(kind);
      M* message = nullptr;
      if constexpr (std::is_same_v<M, TextOut>) message = &messages.textOut;
      if constexpr (std::is_same_v<M, Populate>) message = &messages.populate;
      Decode visitor(in, Side::request, keptInPointers());
      message->fields(visitor);
      ok = !in.failed();
      if (ok) f(*message);
    });
    if (!known || !ok) return false;
    any = true;
  }
  return any && in.complete();
}

// Adds one entry to a batch frame being written (Kind::batch, code 0).
template <typename M>
void addToBatch(Writer& batch, Callback callback, M& message, Handles& handles = keptInPointers()) {
  batch.u8(static_cast<std::uint8_t>(callback));
  Encode visitor(batch, Side::request, handles);
  message.fields(visitor);
}

// Whether a frame body is one that the other end may send: a known kind and
// code, and every field of its message by the rules, read by the same
// reader that decodes it.
bool wellFormed(const std::uint8_t* body, std::size_t size, bool fromHost);

}  // namespace wire
