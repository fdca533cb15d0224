// SPDX-License-Identifier: Apache-2.0
#include "core/wire_codec.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wire {
namespace {

class PointerHandles final : public Handles {
 public:
  std::uint32_t handleOf(void* pointer) override {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
  }
  void* pointerOf(std::uint32_t handle) override {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle));
  }
};

// A name of a names field: a null one is sent as an empty one.
std::size_t lengthOf(const char* name) { return name != nullptr ? std::strlen(name) : 0; }
// A name may already lie where it is copied to (lent room whose names were
// not placed): memmove, which allows that.
void copyName(std::uint8_t* at, const char* name, std::size_t length) {
  if (length > 0) std::memmove(at, name, length);
  at[length] = 0;
}

// The count of null names among the first `n` of `values`, `nulls`, and
// their indices, at `at`.
void putNullIndices(std::uint8_t* at, const char* const* values, std::uint32_t n,
                    std::uint32_t nulls) {
  put32(at, nulls);
  at += 4;
  for (std::uint32_t k = 0; k < n && nulls > 0; ++k) {
    if (values[k] == nullptr) {
      put32(at, k);
      at += 4;
      --nulls;
    }
  }
}

// Where each of `count` names of a block starts (`size` bytes, the last of
// them a NUL): at the start and one past every NUL but the last.  False
// when the block holds another number of NULs.  The block is looked at 16
// bytes at a time where the processor can: this is the bulk of reading a
// large call.
bool findNames(char* block, std::size_t size, std::uint32_t count, char** starts) {
  std::uint32_t found = 0;
  starts[0] = block;
  auto nulAt = [&](std::size_t at) {
    if (++found > count) return false;
    if (found < count) starts[found] = block + at + 1;
    return true;
  };
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  auto nulsIn16 = [&](std::size_t from) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + from));
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero))));
  };
  for (; at + 64 <= size; at += 64) {
    std::uint64_t nuls =
        nulsIn16(at) | nulsIn16(at + 16) << 16 | nulsIn16(at + 32) << 32 | nulsIn16(at + 48) << 48;
    while (nuls != 0) {
      if (!nulAt(at + static_cast<std::size_t>(__builtin_ctzll(nuls)))) return false;
      nuls &= nuls - 1;
    }
  }
#endif
  for (; at < size; ++at) {
    if (block[at] == 0 && !nulAt(at)) return false;
  }
  return found == count;
}

}  // namespace

Handles& keptInPointers() {
  static PointerHandles handles;
  return handles;
}

Writer::Writer(Kind kind, std::uint8_t code, bool counting) : counting_(counting) {
  start(kind, code);
}

Writer::Writer(Kind kind, std::uint8_t code, Storage reused)
    : Writer(kind, code, std::move(reused), nullptr, 0) {}

Writer::Writer(Kind kind, std::uint8_t code, Storage reused, std::uint8_t* area,
               std::size_t areaSize)
    : bytes_(std::move(reused.bytes)), owned_(bytes_ != nullptr ? reused.capacity : 0) {
  if (area != nullptr && areaSize >= kHeaderSize) {
    area_ = area;
    data_ = area;
    capacity_ = areaSize;
  } else {
    data_ = bytes_.get();
    capacity_ = owned_;
  }
  start(kind, code);
}

void Writer::start(Kind kind, std::uint8_t code) {
  grow(kHeaderSize);
  // kBodyHead bytes.
  u8(static_cast<std::uint8_t>(kind));
  u8(code);
}

Storage Writer::release(std::size_t keepAtMost) {
  Storage kept;
  if (owned_ <= keepAtMost) {
    kept.bytes = std::move(bytes_);
    kept.capacity = owned_;
  }
  bytes_.reset();
  owned_ = 0;
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  return kept;
}

std::uint8_t* Writer::grow(std::uint64_t wanted) {
  needed_ += wanted;
  if (counting_ || needed_ > kHeaderSize + static_cast<std::uint64_t>(kMaxFrame)) return nullptr;
  // Within the frame limit, so it fits a size_t on a 32-bit machine too.
  auto size = static_cast<std::size_t>(wanted);
  if (size_ + size > capacity_) {
    // Doubling, so a frame is copied about once more as it grows; the
    // names, the bulk of a large frame, ask for their room at once.  A frame
    // that outgrows the area moves into the reused memory when that is large
    // enough.
    if (data_ == bytes_.get() || owned_ < size_ + size) {
      std::size_t capacity = std::max<std::size_t>({256, capacity_ * 2, size_ + size});
      std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[capacity]);
      if (size_ > 0) std::memcpy(bigger.get(), data_, size_);
      bytes_ = std::move(bigger);
      owned_ = capacity;
    } else if (size_ > 0) {
      std::memcpy(bytes_.get(), data_, size_);
    }
    data_ = bytes_.get();
    capacity_ = owned_;
  }
  std::uint8_t* at = data_ + size_;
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
  put32(at + 1, static_cast<std::uint32_t>(length));
  if (length > 0) std::memcpy(at + 5, value, length);
}

void Writer::buffer(const char* value) {
  std::uint8_t* at = grow(kBufferSize);
  if (at == nullptr) return;
  if (value != nullptr) {
    std::memcpy(at, value, kBufferSize);
  } else {
    std::memset(at, 0, kBufferSize);
  }
}

void Writer::names(const char* const* values, std::int32_t count, const char* placed,
                   std::size_t placedBytes) {
  if (values == nullptr) {
    u8(0);
    return;
  }
  std::uint32_t n = entries(count);
  std::size_t head = size_;
  // A block already in place is taken as it is, where it lies in full
  // within the frame's memory and the limit.
  const std::uint64_t most = kHeaderSize + std::uint64_t{kMaxFrame};
  if (placed != nullptr && data_ != nullptr && !counting_ &&
      reinterpret_cast<const std::uint8_t*>(placed) == data_ + size_ + kNamesHead &&
      capacity_ - size_ >= kNamesHead && placedBytes <= capacity_ - size_ - kNamesHead &&
      needed_ + kNamesHead + placedBytes <= most) {
    std::uint8_t* at = grow(kNamesHead + static_cast<std::uint64_t>(placedBytes));
    if (at == nullptr) return;
    tookPlaced_ = true;
    at[0] = 1;
    put32(at + 1, n);
    put32(at + 5, static_cast<std::uint32_t>(placedBytes));
    std::uint32_t nulls = 0;
    for (std::uint32_t k = 0; k < n; ++k) nulls += values[k] == nullptr ? 1 : 0;
    std::uint8_t* indices = grow(4 + 4 * static_cast<std::uint64_t>(nulls));
    if (indices != nullptr) putNullIndices(indices, values, n, nulls);
    return;
  }
  bool written = grow(kNamesHead) != nullptr;
  std::uint64_t block = 0;
  std::uint32_t nulls = 0;
  // Each name is measured and copied with its terminator while the frame
  // has room for it (shared memory has room for most calls).  When it has
  // not, the rest is measured first, so that the frame grows once, or not
  // at all for a call over the limit.
  std::uint32_t i = 0;
  {
    // Kept in locals: the copies could otherwise be writing the members.
    std::uint8_t* at = data_ + size_;
    // At most the room the frame has, so it fits a size_t.
    const auto room = static_cast<std::size_t>(
        needed_ >= most ? 0 : std::min<std::uint64_t>(capacity_ - size_, most - needed_));
    std::size_t used = 0;
    for (; i < n; ++i) {
      std::size_t length = lengthOf(values[i]);
      if (used + length + 1 > room) break;
      copyName(at + used, values[i], length);
      used += length + 1;
      if (values[i] == nullptr) ++nulls;
    }
    size_ += used;
    needed_ += used;
    block = used;
  }
  if (i < n) {
    std::uint64_t rest = 0;
    for (std::uint32_t j = i; j < n; ++j) rest += lengthOf(values[j]) + 1;
    block += rest;
    std::uint8_t* at = grow(rest);
    for (; i < n; ++i) {
      if (values[i] == nullptr) ++nulls;
      if (at == nullptr) continue;
      std::size_t length = lengthOf(values[i]);
      copyName(at, values[i], length);
      at += length + 1;
    }
  }
  std::uint8_t* indices = grow(4 + 4 * static_cast<std::uint64_t>(nulls));
  // Past the limit nothing is written, but needed() has counted it all.
  if (!written || indices == nullptr) return;
  std::uint8_t* at = data_ + head;
  at[0] = 1;
  put32(at + 1, n);
  put32(at + 5, static_cast<std::uint32_t>(block));
  putNullIndices(indices, values, n, nulls);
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

bool Writer::finish() {
  if (counting_ || needed_ > kHeaderSize + static_cast<std::uint64_t>(kMaxFrame)) return false;
  put32(data_, static_cast<std::uint32_t>(size_ - kHeaderSize));
  if (inArea()) sharedHeader(static_cast<std::uint32_t>(size_ - kHeaderSize), marked_);
  return true;
}

Reader::Reader(const std::uint8_t* body, std::size_t size) : next_(body), left_(size) {
  kind_ = static_cast<Kind>(u8());
  code_ = u8();
}

void Reader::fail() {
  failed_ = true;
  left_ = 0;
}

const std::uint8_t* Reader::take(std::size_t size) {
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
  const std::uint8_t* at = take(length);
  if (at == nullptr) return;
  // The receiver hands the text on as a C string: a NUL inside would cut it.
  if (std::memchr(at, 0, length) != nullptr) {
    fail();
    return;
  }
  if (checking_) return;
  field->kept.assign(reinterpret_cast<const char*>(at), length);
  field->value = field->kept.c_str();
}

void Reader::buffer(Buffer* field) {
  const std::uint8_t* at = take(kBufferSize);
  char* into = field->value != nullptr ? field->value : field->kept;
  if (at != nullptr) {
    std::memcpy(into, at, kBufferSize);
  } else {
    std::memset(into, 0, kBufferSize);
  }
  field->value = into;
}

void Reader::names(Names* field, std::uint32_t count) {
  field->value = nullptr;
  field->kept.clear();
  if (!flag()) return;
  std::uint32_t n = u32();
  std::uint32_t size = u32();
  if (n != count || n > size) fail();
  const std::uint8_t* block = take(size);
  if (block == nullptr) return;
  // The names stay where they are in the frame: each ends at its NUL, and
  // the last NUL is the block's last byte, so no name is looked for past it.
  if (n > 0 && block[size - 1] != 0) {
    fail();
    return;
  }
  if (n > 0) field->kept.resize(n);
  char* names = reinterpret_cast<char*>(const_cast<std::uint8_t*>(block));
  if (n == 0 ? size != 0 : !findNames(names, size, n, field->kept.data())) {
    fail();
    return;
  }
  std::uint32_t nulls = u32();
  if (nulls > n || 4 * static_cast<std::uint64_t>(nulls) > left_) fail();
  const std::uint8_t* indices = take(4 * static_cast<std::size_t>(nulls));
  if (indices == nullptr) return;
  std::uint64_t after = 0;  // the least index the next null may have
  for (std::uint32_t i = 0; i < nulls; ++i) {
    std::uint32_t index = get32(indices + 4 * static_cast<std::size_t>(i));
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
  if (!flag()) return;
  std::uint32_t n = u32();
  if (n != count || 4 * static_cast<std::uint64_t>(n) > left_) fail();
  const std::uint8_t* at = take(4 * static_cast<std::size_t>(n));
  if (at == nullptr || checking_) return;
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

}  // namespace wire
