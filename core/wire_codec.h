// SPDX-License-Identifier: Apache-2.0
// The fields of a frame body and how they are written and read.  Every
// field is little-endian with an explicit length:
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
// Every length is checked against the bytes left before anything is
// allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/wire_frames.h"
#include "revbridge/scc_api.h"

namespace wire {

constexpr std::uint32_t kNoLimit = 0xffffffffu;
constexpr std::uint32_t kBufferSize = 261;  // a text buffer of the interface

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
  // Written: the names' block, when the caller wrote it where the frame
  // holds it (a NamesLoan's room), `placedBytes` long; the writer then
  // writes around it and copies none of it.
  const char* placed = nullptr;
  std::size_t placedBytes = 0;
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
  // `count` entries, none for a negative count.  `placed`: the block of
  // those names (each followed by one NUL, a null one by a NUL alone),
  // `placedBytes` long, when it was written where this field's block goes in
  // the frame; anywhere else it is ignored and the names are copied.
  void names(const char* const* values, std::int32_t count, const char* placed = nullptr,
             std::size_t placedBytes = 0);
  // Where the next byte of the frame goes (null while counting).
  const std::uint8_t* next() const { return data_ != nullptr ? data_ + size_ : nullptr; }
  void words(const std::int32_t* values, std::int32_t count);
  // The whole frame, header included; false when it is over kMaxFrame.
  bool finish();
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // Whether a names field was taken where it lay (names()'s `placed`).
  bool tookPlacedNames() const { return tookPlaced_; }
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
  bool tookPlaced_ = false;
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
    if (in(way, side_)) out_.names(field.value, count, field.placed, field.placedBytes);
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

// A visitor that passes over every field: the base of one that looks at
// some kinds only, and defines those.
struct SkipFields {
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
  void names(A&&...) {}
  template <typename... A>
  void words(A&&...) {}
};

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

}  // namespace wire
