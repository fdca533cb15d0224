// SPDX-License-Identifier: Apache-2.0
#include "core/wire.h"

#include <algorithm>

namespace wire {
namespace {

// Each call's message, in the order of scc::Entry.
#define REVBRIDGE_WIRE_ENTRY(entry, Message) scc::Entry::entry,
constexpr scc::Entry kCallOrder[] = {REVBRIDGE_WIRE_CALLS(REVBRIDGE_WIRE_ENTRY)};
#undef REVBRIDGE_WIRE_ENTRY
static_assert(sizeof kCallOrder / sizeof kCallOrder[0] == scc::kEntryCount,
              "a message for every entry point");
// Swapping two rows of the list stops the build: with get and checkout exchanged, kCallOrder[6]
// would hold checkout, whose value is 7.
constexpr bool inEntryOrder() {
  for (int i = 0; i < scc::kEntryCount; ++i) {
    if (static_cast<int>(kCallOrder[i]) != i) return false;
  }
  return true;
}
static_assert(inEntryOrder(), "the messages in the order of scc::Entry");

// Fields follow one another without padding, so `at` may be unaligned; memcpy is valid there,
// where a store through a uint32_t pointer would not be.
void put32(std::uint8_t* at, std::uint32_t value) { std::memcpy(at, &value, 4); }

std::uint32_t get32(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

class PointerHandles final : public Handles {
 public:
  // Keeps the low 32 bits only. A handle that pointerOf widened comes back unchanged, but a 64-bit
  // pointer from elsewhere would lose its upper half.
  std::uint32_t handleOf(void* pointer) override {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
  }
  void* pointerOf(std::uint32_t handle) override {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
  }
};

}  // namespace

Handles& keptInPointers() {
  static PointerHandles handles;
  return handles;
}

Writer::Writer(Kind kind, std::uint8_t code, bool counting) : counting_(counting) {
  start(kind, code);
}

// capacity_ tests bytes_, not reused.bytes, which the move has already emptied; bytes_ must
// therefore stay declared before capacity_.
Writer::Writer(Kind kind, std::uint8_t code, Storage reused)
    : bytes_(std::move(reused.bytes)), capacity_(bytes_ != nullptr ? reused.capacity : 0) {
  start(kind, code);
}

// Takes the header's room first and leaves it unset, since the body length is known only in
// finish(). Kind and code then count as the first two body bytes.
void Writer::start(Kind kind, std::uint8_t code) {
  grow(kHeaderSize);
  u8(static_cast<std::uint8_t>(kind));
  u8(code);
}

// Leaves the writer without a frame whether or not the memory is handed back, so data still to be
// sent must be sent before this call.
Storage Writer::release(std::size_t keepAtMost) {
  Storage kept;
  if (capacity_ <= keepAtMost) {
    kept.bytes = std::move(bytes_);
    kept.capacity = capacity_;
  }
  bytes_.reset();
  size_ = 0;
  capacity_ = 0;
  return kept;
}

std::uint8_t* Writer::grow(std::uint64_t wanted) {
  // Counted before the limit is tested, so needed() keeps adding up after the frame is refused. As
  // the sum never shrinks, no later, smaller field can slip in behind one that was dropped.
  needed_ += wanted;
  if (counting_ || needed_ > kHeaderSize + static_cast<std::uint64_t>(kMaxFrame)) return nullptr;
  // Within the frame limit, so it fits a size_t on a 32-bit machine too.
  auto size = static_cast<std::size_t>(wanted);
  // With 250 of 256 bytes used, a request for 10 gives max(256, 512, 260) = 512 bytes. Growing
  // moves the frame, so a pointer from an earlier grow() must not be used after the next one.
  if (size_ + size > capacity_) {
    // Doubling, so a frame is copied about once more as it grows; the
    // names, the bulk of a large frame, ask for their room at once.
    std::size_t capacity = std::max<std::size_t>({256, capacity_ * 2, size_ + size});
    std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[capacity]);
    if (size_ > 0) std::memcpy(bigger.get(), bytes_.get(), size_);
    bytes_ = std::move(bigger);
    capacity_ = capacity;
  }
  std::uint8_t* at = bytes_.get() + size_;
  size_ += size;
  return at;
}

void Writer::u8(std::uint8_t value) {
  if (std::uint8_t* at = grow(1)) *at = value;
}

void Writer::u32(std::uint32_t value) {
  if (std::uint8_t* at = grow(4)) put32(at, value);
}

void Writer::u64(std::uint64_t value) {
  if (std::uint8_t* at = grow(8)) std::memcpy(at, &value, 8);
}

// A text longer than `limit` is cut there without failing the frame; strnlen also never looks past
// `limit` bytes for the terminator.
void Writer::text(const char* value, std::uint32_t limit) {
  text(value, value != nullptr ? strnlen(value, limit) : 0, value != nullptr);
}

void Writer::text(const char* value, std::size_t length, bool present) {
  if (!present) {
    u8(0);
    return;
  }
  std::uint8_t* at = grow(5 + length);
  if (at == nullptr) return;
  at[0] = 1;
  // The cast loses nothing: grow() has already refused any length that would not fit the frame
  // limit.
  put32(at + 1, static_cast<std::uint32_t>(length));
  if (length > 0) std::memcpy(at + 5, value, length);
}

// Copies all 261 bytes whatever the text's length, so `value` must point to a full buffer, not
// merely to a terminated string.
void Writer::buffer(const char* value) {
  std::uint8_t* at = grow(kBufferSize);
  if (at == nullptr) return;
  if (value != nullptr) {
    std::memcpy(at, value, kBufferSize);
  } else {
    std::memset(at, 0, kBufferSize);
  }
}

// Measures first, then fills one block. For {"ab", null} the block is 3 + 1 = 4 bytes with one
// null, so the field takes 1 + 4 + 4 + 4 + 4 + 4 = 21 bytes, ending in the null's index, 1.
void Writer::names(const char* const* values, std::int32_t count) {
  if (values == nullptr) {
    u8(0);
    return;
  }
  std::uint32_t n = entries(count);
  // Each name is measured once and copied once, with its terminator, into
  // room taken for the whole list.
  std::unique_ptr<std::size_t[]> lengths(new std::size_t[n > 0 ? n : 1]);
  std::uint64_t block = 0;
  std::uint32_t nulls = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    lengths[i] = values[i] != nullptr ? std::strlen(values[i]) : 0;
    block += lengths[i] + 1;
    // A null name also takes one NUL in the block, like an empty one; only the index list written
    // at the end tells them apart.
    if (values[i] == nullptr) ++nulls;
  }
  std::uint64_t size = 1 + 4 + 4 + block + 4 + 4 * static_cast<std::uint64_t>(nulls);
  std::uint8_t* at = grow(size);
  if (at == nullptr) return;
  at[0] = 1;
  put32(at + 1, n);
  put32(at + 5, static_cast<std::uint32_t>(block));
  at += 9;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (values[i] != nullptr) {
      std::memcpy(at, values[i], lengths[i] + 1);
    } else {
      *at = 0;
    }
    at += lengths[i] + 1;
  }
  put32(at, nulls);
  at += 4;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (values[i] == nullptr) {
      put32(at, i);
      at += 4;
    }
  }
}

void Writer::words(const std::int32_t* values, std::int32_t count) {
  if (values == nullptr) {
    u8(0);
    return;
  }
  std::uint32_t n = entries(count);
  std::uint64_t size = 5 + 4 * static_cast<std::uint64_t>(n);
  std::uint8_t* at = grow(size);
  if (at == nullptr) return;
  at[0] = 1;
  put32(at + 1, n);
  if (n > 0) std::memcpy(at + 5, values, 4 * static_cast<std::size_t>(n));
}

// Fills in the header left open by start(). A frame of kind and code alone has size_ 6 and gets
// length 2, the least bodyLength() accepts.
bool Writer::finish() {
  if (counting_ || needed_ > kHeaderSize + static_cast<std::uint64_t>(kMaxFrame)) return false;
  put32(bytes_.get(), static_cast<std::uint32_t>(size_ - kHeaderSize));
  return true;
}

Reader::Reader(const std::uint8_t* body, std::size_t size) : next_(body), left_(size) {
  kind_ = static_cast<Kind>(u8());
  code_ = u8();
}

// Dropping left_ to zero along with the flag lets callers carry on to their next take() and stop
// there, instead of returning after each failed check.
void Reader::fail() {
  failed_ = true;
  left_ = 0;
}

const std::uint8_t* Reader::take(std::size_t size) {
  // failed_ is tested too because a request for zero bytes would pass the length test even after a
  // failure.
  if (failed_ || size > left_) {
    fail();
    return nullptr;
  }
  const std::uint8_t* at = next_;
  next_ += size;
  left_ -= size;
  return at;
}

std::uint8_t Reader::u8() {
  const std::uint8_t* at = take(1);
  return at != nullptr ? *at : 0;
}

bool Reader::flag() {
  std::uint8_t value = u8();
  // Only 0 and 1 are flags: anything else is a frame written by other rules.
  if (value > 1) fail();
  return value == 1;
}

std::uint32_t Reader::u32() {
  const std::uint8_t* at = take(4);
  return at != nullptr ? get32(at) : 0;
}

std::uint64_t Reader::u64() {
  const std::uint8_t* at = take(8);
  std::uint64_t value = 0;
  if (at != nullptr) std::memcpy(&value, at, 8);
  return value;
}

void Reader::text(Text* field, std::uint32_t limit) {
  field->kept.clear();
  field->value = nullptr;
  if (!flag()) return;
  std::uint32_t length = u32();
  if (length > limit) fail();
  // Refuses after a failed limit check as well, so nothing is allocated for a length that was not
  // accepted.
  const std::uint8_t* at = take(length);
  if (at == nullptr) return;
  // The receiver hands the text on as a C string: a NUL inside would cut it.
  if (std::memchr(at, 0, length) != nullptr) {
    fail();
    return;
  }
  field->kept.assign(reinterpret_cast<const char*>(at), length);
  // Points into this field's own string, so a copy of the Text would still point at the
  // original's.
  field->value = field->kept.c_str();
}

void Reader::buffer(Buffer* field) {
  const std::uint8_t* at = take(kBufferSize);
  // Fills the caller's buffer when one is set, otherwise the field's own. A failed read zeroes it,
  // so stale text never remains.
  char* into = field->value != nullptr ? field->value : field->kept;
  if (at != nullptr) {
    std::memcpy(into, at, kBufferSize);
  } else {
    std::memset(into, 0, kBufferSize);
  }
  field->value = into;
}

void Reader::names(Names* field, std::uint32_t count) {
  // Stays null on each failure below; only a list that passed every check is published.
  field->value = nullptr;
  field->kept.clear();
  if (!flag()) return;
  std::uint32_t n = u32();
  std::uint32_t size = u32();
  // Each name needs at least its NUL, so more names than block bytes is impossible. This also
  // bounds the resize below by bytes that really arrived.
  if (n != count || n > size) fail();
  const std::uint8_t* block = take(size);
  if (block == nullptr) return;
  // The names stay where they are in the frame: each ends at its NUL, and
  // the last NUL is the block's last byte.
  field->kept.resize(n);
  const std::uint8_t* next = block;
  const std::uint8_t* end = block + size;
  for (std::uint32_t i = 0; i < n; ++i) {
    const void* nul = std::memchr(next, 0, static_cast<std::size_t>(end - next));
    if (nul == nullptr) {
      fail();
      return;
    }
    field->kept[i] = reinterpret_cast<char*>(const_cast<std::uint8_t*>(next));
    next = static_cast<const std::uint8_t*>(nul) + 1;
  }
  // Bytes left after the last name mean that the count and the block disagree.
  if (next != end) {
    fail();
    return;
  }
  std::uint32_t nulls = u32();
  // Multiplied in 64 bits, since 4 * 0x40000001 would wrap to 4 in a 32-bit size_t and pass.
  if (nulls > n || 4 * static_cast<std::uint64_t>(nulls) > left_) fail();
  const std::uint8_t* indices = take(4 * static_cast<std::size_t>(nulls));
  if (indices == nullptr) return;
  std::uint64_t after = 0;  // the least index the next null may have
  for (std::uint32_t i = 0; i < nulls; ++i) {
    std::uint32_t index = get32(indices + 4 * static_cast<std::size_t>(i));
    // The order of tests matters: a repeated index is caught by `after` before kept[index], by
    // then null, is dereferenced. Indices 1, 1 fail on the second, when `after` is 2.
    if (index < after || index >= n || field->kept[index][0] != '\0') {
      fail();
      return;
    }
    field->kept[index] = nullptr;
    after = static_cast<std::uint64_t>(index) + 1;
  }
  // An empty list sent present is a valid array of no names, not null.
  field->value = n > 0 ? field->kept.data() : &field->none;
}

void Reader::words(Words* field, std::uint32_t count) {
  // An absent field leaves `value` as it was, unlike text() and names(), which reset it to null.
  if (!flag()) return;
  std::uint32_t n = u32();
  if (n != count || 4 * static_cast<std::uint64_t>(n) > left_) fail();
  const std::uint8_t* at = take(4 * static_cast<std::size_t>(n));
  if (at == nullptr) return;
  // All n words are consumed from the frame even if fewer fit: with n = 5 and room = 3, 12 bytes
  // are copied and the next field still starts in the right place.
  if (field->value != nullptr) {
    // A reply into the caller's array, never past its room.
    std::size_t copied = std::min<std::size_t>(n, entries(field->room));
    if (copied > 0) std::memcpy(field->value, at, 4 * copied);
    return;
  }
  field->kept.resize(n);
  if (n > 0) std::memcpy(field->kept.data(), at, 4 * static_cast<std::size_t>(n));
  field->value = n > 0 ? field->kept.data() : &field->none;
}

bool bodyLength(const std::uint8_t (&header)[kHeaderSize], std::uint32_t* length) {
  *length = get32(header);
  // The length is stored even when refused, so callers must go by the result.
  return *length >= 2 && *length <= kMaxFrame;
}

// Decodes into a temporary message that is then dropped. Its handles are only converted to
// pointers, never followed.
bool wellFormed(const std::uint8_t* body, std::size_t size, bool fromHost) {
  Reader reader(body, size);
  if (reader.failed()) return false;
  bool ok = false;
  bool known = withMessage(reader.kind(), reader.code(), fromHost,
                           [&](auto message, Side side) { ok = decode(message, reader, side); });
  return known && ok;
}

}  // namespace wire
