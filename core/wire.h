// SPDX-License-Identifier: Apache-2.0
// The channel between the bridge and a provider host (revhost): frames of
// our own, shared by both ends.
//
// A frame is a 32-bit little-endian body length, then the body: one byte of
// kind, one byte of code (the entry point of a call and its reply, the
// callback of a callback and its answer), then the fields of that frame in
// order.  Every field is little-endian with an explicit length:
//
//   flag                u8, 0 or 1
//   word, handle        u32
//   quad                u64
//   text                flag present (0 = null pointer), then u32 length
//                       and that many bytes, none of them NUL
//   buffer              the 261 bytes of a text buffer of the interface, as
//                       they are, terminated or not
//   names               flag present, u32 count, u32 block length, the block
//                       (every name followed by one NUL), u32 count of null
//                       names and their indices, ascending (each an empty
//                       name in the block)
//   words               flag present, u32 count, then count u32
//
// The count of a names or words field is the call's count field before it,
// or none for a negative count: a frame that says otherwise is malformed.
//
// A call frame from the bridge may instead be its header alone with
// kSharedBody set in the length: its body then lies in the memory the
// bridge shares with the host, after a header's room, and the host reads it
// there.  Only calls go that way, and only to a host whose hello said it has
// that memory; the host's reply to such a call may lie there too, over the
// call, and the bridge copies it out before it reads a byte of it.  Nothing
// else from the host does.  Such a host also takes a
// header of kSharedBody alone (no body), which the bridge sends before it
// writes a large call: the host, which mostly sleeps between calls, wakes
// while the frame is written rather than after.
//
// Each exchange is one message below: its request frame and its response
// frame are both made from the message's one list of fields, each marked
// for the request, the response or both.  The bridge speaks first (hello);
// then each call is a call frame from the bridge and a reply frame from the
// host; while a call runs, the host may send callback frames, each answered
// by one callback-reply frame before the host goes on.  The writer, the
// reader and the frame check are all made from that list, so the two ends
// cannot disagree on a layout or a limit.  Every length is checked against
// the bytes left before anything is allocated for it; a frame that breaks a
// rule ends the channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/entry_points.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the channel's integers are copied as they are: a little-endian machine is needed"
#endif

namespace wire {

constexpr std::uint32_t kMagic = 0x52564853;  // "SHVR" on the wire
constexpr std::uint32_t kVersion = 3;

// Body bytes of one frame, either way: what one call may carry.  A writer
// never builds a frame above it; a reader refuses a header above it.
constexpr std::uint32_t kMaxFrame = 1u << 30;
// Bytes of a text the host sends in a callback (a message of the provider):
// longer ones are cut there.
constexpr std::uint32_t kMaxMessage = 1u << 20;
constexpr std::uint32_t kNoLimit = 0xffffffffu;
constexpr std::uint32_t kBufferSize = 261;  // a text buffer of the interface
constexpr std::uint32_t kHeaderSize = 4;
// The bit of a header's length that says the body lies in shared memory.
constexpr std::uint32_t kSharedBody = 0x80000000u;
static_assert(kMaxFrame < kSharedBody, "a length leaves the shared bit free");
// The header that says a call frame is coming.
constexpr std::uint32_t kCallComing = kSharedBody;
// Calls with at least this many names are announced so.
constexpr std::uint64_t kAnnouncedNames = 1000;

enum class Kind : std::uint8_t {
  hello = 1,
  call = 2,
  reply = 3,
  callback = 4,
  callbackReply = 5,
};

// The callbacks a provider calls while a call runs in the host.
enum class Callback : std::uint8_t { textOut, populate };
constexpr int kCallbackCount = 2;

// The frames of a message that a field is in.
enum class Way : std::uint8_t { request = 1, response = 2, both = 3 };
enum class Side : std::uint8_t { request = 1, response = 2 };
inline bool in(Way way, Side side) {
  return (static_cast<unsigned>(way) & static_cast<unsigned>(side)) != 0;
}

// How each end turns its pointers (contexts, option blocks) into the
// handles that cross the channel, and back.
class Handles {
 public:
  virtual std::uint32_t handleOf(void* pointer) = 0;
  virtual void* pointerOf(std::uint32_t handle) = 0;

 protected:
  ~Handles() = default;
};
// The bridge's: a handle is kept where the caller keeps a pointer.
Handles& keptInPointers();

// The field types.  The writer sends `value`; the reader sets `value`, to
// the caller's memory where it already points (a reply copied back), and
// otherwise to memory of the field itself or of the frame.
struct Text {
  const char* value = nullptr;
  std::string kept;
};
struct Buffer {
  char* value = nullptr;
  char kept[kBufferSize];
};
struct Names {
  char** value = nullptr;
  // Read: pointers into the frame, which the reading end keeps while the
  // call runs.
  std::vector<char*> kept;
  char* none = nullptr;
};
struct Words {
  scc::Long* value = nullptr;
  // Entries the caller's array at `value` has room for, for a reply.
  std::int32_t room = 0;
  std::vector<scc::Long> kept;
  scc::Long none = 0;
};

// The memory of a frame, kept from one frame to the next by an end that
// sends many: a large frame then costs no fresh pages each time.
struct Storage {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t capacity = 0;
};

// Builds one frame.  Nothing is written once the frame would exceed
// kMaxFrame: the frame is then refused by finish(), and needed() says how
// large it would have been.  With `counting`, nothing is ever written and
// needed() is the size of the frame.
class Writer {
 public:
  Writer(Kind kind, std::uint8_t code, bool counting = false);
  Writer(Kind kind, std::uint8_t code, Storage reused);
  // Written into `area` (shared memory) while the frame fits its `areaSize`
  // bytes, and moved into memory of its own (`reused` first) once it does not.
  Writer(Kind kind, std::uint8_t code, Storage reused, std::uint8_t* area, std::size_t areaSize);
  void u8(std::uint8_t value);
  void u32(std::uint32_t value);
  void u64(std::uint64_t value);
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  // A null pointer is sent as absent; at most `limit` bytes are sent.
  void text(const char* value, std::uint32_t limit = kNoLimit);
  void text(const char* value, std::size_t length, bool present);
  void buffer(const char* value);  // kBufferSize bytes; null sends zeros
  // `count` entries, none for a negative count.
  void names(const char* const* values, std::int32_t count);
  void words(const std::int32_t* values, std::int32_t count);
  // The whole frame, header included; false when it is over kMaxFrame.
  bool finish();
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Whether the frame lies in the area it was given.
  bool inArea() const { return area_ != nullptr && data_ == area_; }
  // What crosses the channel once finish() has run: the whole frame, or only
  // its header, marked kSharedBody, when the frame lies in its area.
  const std::uint8_t* channelBytes() const { return inArea() ? marked_ : data_; }
  std::size_t channelSize() const { return inArea() ? kHeaderSize : size_; }
  // Body bytes the frame needs (while or after writing).
  std::uint64_t needed() const { return needed_ - kHeaderSize; }
  // Hands the memory back for the next frame (none when it grew past
  // `keepAtMost` bytes).
  Storage release(std::size_t keepAtMost);

 private:
  // Room for `size` more bytes at the end, or null when the frame would
  // exceed the limit (or only counts).
  std::uint8_t* grow(std::uint64_t size);

  void start(Kind kind, std::uint8_t code);

  // Memory of the writer's own, and its bytes.
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t owned_ = 0;
  // Where the frame is written: the area or bytes_.
  std::uint8_t* area_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::uint8_t marked_[kHeaderSize] = {};
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::uint64_t needed_ = 0;
  bool counting_ = false;
};

// Reads the fields of one frame body.  Any read past the end or against a
// rule sets failed() and gives zeros from then on.
class Reader {
 public:
  Reader(const std::uint8_t* body, std::size_t size);
  // Checks every field by the same rules without keeping texts and words:
  // for a frame that is checked when it comes and decoded later.
  void checkOnly() { checking_ = true; }
  Kind kind() const { return kind_; }
  std::uint8_t code() const { return code_; }

  std::uint8_t u8();
  bool flag();  // a u8 that is 0 or 1
  std::uint32_t u32();
  std::uint64_t u64();
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  void text(Text* field, std::uint32_t limit = kNoLimit);
  void buffer(Buffer* field);
  // `count`: the entries the field must hold when present.
  void names(Names* field, std::uint32_t count);
  void words(Words* field, std::uint32_t count);

  bool failed() const { return failed_; }
  // True when every byte was read and nothing failed: a frame with bytes
  // left over is malformed too.
  bool complete() const { return !failed_ && left_ == 0; }

 private:
  const std::uint8_t* take(std::size_t size);
  void fail();

  const std::uint8_t* next_;
  std::size_t left_;
  bool failed_ = false;
  bool checking_ = false;
  Kind kind_ = Kind::hello;
  std::uint8_t code_ = 0;
};

// The entries of a names or words field that goes with `count`.
inline std::uint32_t entries(std::int32_t count) {
  return count > 0 ? static_cast<std::uint32_t>(count) : 0;
}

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
  std::int32_t flags = 0;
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
  std::uint64_t callerData = 0;
  Words statuses;
  std::int32_t flags = 0;
  template <typename V>
  void fields(V& v) {
    v.word(Way::response, result);
    v.handle(Way::request, context);
    v.word(Way::request, command);
    v.word(Way::both, count);
    v.names(Way::request, names, count);
    v.flag(Way::request, callback);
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

// The message of every entry point, in the order of scc::Entry.
#define REVBRIDGE_WIRE_CALLS(X)           \
  X(initialize, Initialize)               \
  X(uninitialize, ContextOnly)            \
  X(getVersion, GetVersion)               \
  X(openProject, OpenProject)             \
  X(closeProject, ContextOnly)            \
  X(getProjPath, GetProjPath)             \
  X(get, Files)                           \
  X(checkout, CommentedFiles)             \
  X(checkin, CommentedFiles)              \
  X(uncheckout, Files)                    \
  X(add, Add)                             \
  X(remove, CommentedFiles)               \
  X(diff, Diff)                           \
  X(history, Files)                       \
  X(properties, Properties)               \
  X(queryInfo, QueryInfo)                 \
  X(runScc, RunScc)                       \
  X(getCommandOptions, GetCommandOptions) \
  X(populateList, PopulateList)
#define REVBRIDGE_WIRE_CALLBACKS(X) \
  X(textOut, TextOut)               \
  X(populate, Populate)

// ---------------------------------------------------------------------------
// The visitors.

// Writes the fields of one side of a message.
class Encode {
 public:
  Encode(Writer& out, Side side, Handles& handles) : out_(out), side_(side), handles_(handles) {}
  void flag(Way way, bool value) {
    if (in(way, side_)) out_.u8(value ? 1 : 0);
  }
  void word(Way way, std::uint32_t value) {
    if (in(way, side_)) out_.u32(value);
  }
  void word(Way way, std::int32_t value) {
    if (in(way, side_)) out_.i32(value);
  }
  void quad(Way way, std::uint64_t value) {
    if (in(way, side_)) out_.u64(value);
  }
  void handle(Way way, void* pointer) {
    if (in(way, side_)) out_.u32(handles_.handleOf(pointer));
  }
  void text(Way way, const Text& field, std::uint32_t limit = kNoLimit) {
    if (in(way, side_)) out_.text(field.value, limit);
  }
  void buffer(Way way, const Buffer& field) {
    if (in(way, side_)) out_.buffer(field.value);
  }
  void names(Way way, const Names& field, std::int32_t count) {
    if (in(way, side_)) out_.names(field.value, count);
  }
  void words(Way way, const Words& field, std::int32_t count) {
    if (in(way, side_)) out_.words(field.value, count);
  }

 private:
  Writer& out_;
  Side side_;
  Handles& handles_;
};

// Reads the fields of one side of a message.
class Decode {
 public:
  Decode(Reader& in, Side side, Handles& handles) : in_(in), side_(side), handles_(handles) {}
  void flag(Way way, bool& value) {
    if (in(way, side_)) value = in_.flag();
  }
  void word(Way way, std::uint32_t& value) {
    if (in(way, side_)) value = in_.u32();
  }
  void word(Way way, std::int32_t& value) {
    if (in(way, side_)) value = in_.i32();
  }
  void quad(Way way, std::uint64_t& value) {
    if (in(way, side_)) value = in_.u64();
  }
  void handle(Way way, void*& pointer) {
    if (in(way, side_)) pointer = handles_.pointerOf(in_.u32());
  }
  void text(Way way, Text& field, std::uint32_t limit = kNoLimit) {
    if (in(way, side_)) in_.text(&field, limit);
  }
  void buffer(Way way, Buffer& field) {
    if (in(way, side_)) in_.buffer(&field);
  }
  void names(Way way, Names& field, std::int32_t count) {
    if (in(way, side_)) in_.names(&field, entries(count));
  }
  void words(Way way, Words& field, std::int32_t count) {
    if (in(way, side_)) in_.words(&field, entries(count));
  }

 private:
  Reader& in_;
  Side side_;
  Handles& handles_;
};

// Counts the names a request carries, from its count fields alone.
class NameCount {
 public:
  template <typename... A>
  void flag(A&&...) {}
  template <typename... A>
  void word(A&&...) {}
  template <typename... A>
  void quad(A&&...) {}
  template <typename... A>
  void handle(A&&...) {}
  template <typename... A>
  void text(A&&...) {}
  template <typename... A>
  void buffer(A&&...) {}
  template <typename... A>
  void words(A&&...) {}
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

// One side of a message as a frame; false when it is over kMaxFrame.
template <typename M>
bool encode(M& message, Writer& out, Side side, Handles& handles = keptInPointers()) {
  Encode visitor(out, side, handles);
  message.fields(visitor);
  return out.finish();
}

// The body bytes one side of a message needs, measured without building it.
template <typename M>
std::uint64_t measure(M& message, Side side) {
  Writer counter(Kind::hello, 0, true);
  Encode visitor(counter, side, keptInPointers());
  message.fields(visitor);
  return counter.needed();
}

// Reads one side of a message from a frame whose kind and code were read;
// false when the frame breaks a rule or has bytes left over.
template <typename M>
bool decode(M& message, Reader& in, Side side, Handles& handles = keptInPointers()) {
  Decode visitor(in, side, handles);
  message.fields(visitor);
  return in.complete();
}

// Runs f(M{}) with the message of an entry point; false for a code that is
// no entry point.
template <typename F>
bool withCall(std::uint8_t code, F&& f) {
  switch (static_cast<scc::Entry>(code)) {
#define REVBRIDGE_WIRE_CASE(entry, Message) \
  case scc::Entry::entry:                   \
    f(Message{});                           \
    return true;
    REVBRIDGE_WIRE_CALLS(REVBRIDGE_WIRE_CASE)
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
    case Kind::callback:
    case Kind::callbackReply: {
      if ((kind == Kind::callback) != fromHost) return false;
      Side side = fromHost ? Side::request : Side::response;
      return withCallback(code, [&](auto message) { f(message, side); });
    }
  }
  return false;
}

// The body length of a frame header, or false when it is shorter than kind
// and code or above kMaxFrame (a header marked kSharedBody among them).
bool bodyLength(const std::uint8_t (&header)[kHeaderSize], std::uint32_t* length);
// The same for a header that may be marked kSharedBody; `shared` says
// whether it is.
bool bodyLength(const std::uint8_t (&header)[kHeaderSize], std::uint32_t* length, bool* shared);
// The header of a frame of `length` body bytes that lie in shared memory.
void sharedHeader(std::uint32_t length, std::uint8_t (&header)[kHeaderSize]);
// The header kCallComing, and whether a header is it.
void callComingHeader(std::uint8_t (&header)[kHeaderSize]);
bool callComing(const std::uint8_t (&header)[kHeaderSize]);

// Whether a frame body is one that the other end may send: a known kind and
// code, and every field of its message by the rules, read by the same
// reader that decodes it.
bool wellFormed(const std::uint8_t* body, std::size_t size, bool fromHost);

}  // namespace wire
