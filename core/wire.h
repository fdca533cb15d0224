// The channel between the bridge and a provider host (revhost): frames of
// our own, shared by both ends.
//
// A frame is a 32-bit little-endian body length, then the body: one byte of
// kind, one byte of code (the entry point of a call and its reply), then the
// fields of that kind in order.  Every field is little-endian with an
// explicit length:
//
//   u8, u32, u64        fixed size
//   text                u8 present (0 = null pointer, 1 = a text; nothing
//                       else), then u32 length and
//                       that many bytes (no terminator on the wire)
//   buffer              the 261 bytes of a text buffer of the interface, as
//                       they are, terminated or not
//   names               u8 present, u32 count, then count texts
//   words               u8 present, u32 count, then count u32
//
// The bridge speaks first (hello: magic, version, library path); the host
// answers hello (magic, version, loaded, the set of exported entry points,
// the loader's error text).  Then each call is one call frame from the bridge and one
// reply frame from the host; while a call runs, the host may send callback
// frames (text-out, populate-list), each answered by one callback-reply frame
// before the host goes on.  Every length is checked against the bytes left
// and against a limit before anything is allocated for it; a frame that
// breaks a rule ends the channel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wire {

constexpr std::uint32_t kMagic = 0x52564853;  // "SHVR" on the wire
constexpr std::uint32_t kVersion = 1;

// Limits, checked before allocation.
// Body bytes of one frame: the bridge may send a million long names, a host
// only what its replies and callbacks need.
constexpr std::uint32_t kMaxFrameFromBridge = 1u << 30;
constexpr std::uint32_t kMaxFrameFromHost = 64u << 20;
constexpr std::uint32_t kMaxText = 1u << 20;   // bytes of one text
constexpr std::uint32_t kMaxCount = 1u << 22;  // entries of one names or words field
constexpr std::uint32_t kBufferSize = 261;     // a text buffer of the interface
constexpr std::uint32_t kHeaderSize = 4;

enum class Kind : std::uint8_t {
  hello = 1,
  call = 2,
  reply = 3,
  textOut = 4,
  populate = 5,
  callbackReply = 6,
};

// Builds one frame.  The length is filled in by finish().
class Writer {
 public:
  Writer(Kind kind, std::uint8_t code);
  void u8(std::uint8_t value);
  void u32(std::uint32_t value);
  void u64(std::uint64_t value);
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  // A null pointer is sent as absent; at most kMaxText bytes of the text are
  // sent (strnlen: a text without terminator within the limit is cut there).
  void text(const char* value);
  void text(const char* value, std::size_t length);
  void buffer(const char* value);  // kBufferSize bytes; null sends zeros
  void names(const char* const* values, std::int32_t count);
  void words(const std::int32_t* values, std::int32_t count);
  // The whole frame; false when the body exceeds the limit of the end that
  // sends its kind.
  bool finish();
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  // The presence byte of a list and, when `values` is not null, its count
  // (a negative count sends none) in `n`; false for an absent list.
  bool listHead(const void* values, std::int32_t count, std::uint32_t* n);

  std::vector<std::uint8_t> bytes_;
  std::uint32_t limit_;
};

// A list of names as the entry points take it: char* pointers into one
// block, a null pointer where a null name was sent, and the array itself
// null when the list was sent absent.
struct NameList {
  bool present = false;
  std::vector<char> block;
  std::vector<char*> pointers;
  // An empty list sent present is a valid array of no names, not null.
  char** data() { return present ? (pointers.empty() ? &none : pointers.data()) : nullptr; }
  char* none = nullptr;
};

// Reads the fields of one frame body.  Any read past the end or beyond a
// limit sets failed() and gives zeros from then on.
class Reader {
 public:
  Reader(const std::uint8_t* body, std::size_t size);
  Kind kind() const { return kind_; }
  std::uint8_t code() const { return code_; }

  std::uint8_t u8();
  std::uint32_t u32();
  std::uint64_t u64();
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  // *present false for a null text.
  void text(std::string* value, bool* present);
  void buffer(char* value);  // writes kBufferSize bytes
  void names(NameList* list);
  void words(std::vector<std::int32_t>* values, bool* present);
  // The same checks without copying anything.
  void skipText();
  void skipBuffer();
  void skipNames();
  void skipWords();

  bool failed() const { return failed_; }
  // True when every byte was read and nothing failed: a frame with bytes
  // left over is malformed too.
  bool complete() const { return !failed_ && left_ == 0; }

 private:
  bool flag();
  bool take(std::size_t size);
  bool count(std::uint32_t* value, std::size_t smallestEntry);

  const std::uint8_t* next_;
  std::size_t left_;
  bool failed_ = false;
  Kind kind_ = Kind::hello;
  std::uint8_t code_ = 0;
};

// The body length of a frame header, or false when it is shorter than kind
// and code or above the limit of the end that sent it.
bool bodyLength(const std::uint8_t (&header)[kHeaderSize], std::uint32_t* length, bool fromHost);

// The fields of every frame, by kind and code, one letter a field: b u8,
// w u32, q u64, t text, B buffer, n names, W words.  Null for a kind or code
// that does not exist in that direction.
const char* layout(Kind kind, std::uint8_t code, bool fromHost);

// Whether a frame body is one that the other end may send: a known kind and
// code, every field within its limits, and no byte left over.  Both ends run
// it over every frame before they decode it.
bool wellFormed(const std::uint8_t* body, std::size_t size, bool fromHost);

}  // namespace wire
