#include "core/wire.h"

#include <cstring>

#include "core/entry_points.h"

namespace wire {
namespace {

// Calls and replies by entry point, in the order of scc::Entry.
struct EntryLayout {
  const char* call;
  const char* reply;
};
const EntryLayout kEntries[] = {
    {"wtBwBww", "wwBwBww"},  // SccInitialize
    {"w", "w"},              // SccUninitialize
    {"", "w"},               // SccGetVersion
    {"wBBBBtbw", "wBBBB"},   // SccOpenProject
    {"w", "w"},              // SccCloseProject
    {"wBBBBwbw", "wBBBBw"},  // SccGetProjPath
    {"wwnww", "w"},          // SccGet
    {"wwntww", "w"},         // SccCheckout
    {"wwntww", "w"},         // SccCheckin
    {"wwnww", "w"},          // SccUncheckout
    {"wwntWw", "wW"},        // SccAdd
    {"wwntww", "w"},         // SccRemove
    {"wtww", "w"},           // SccDiff
    {"wwnww", "w"},          // SccHistory
    {"wt", "w"},             // SccProperties
    {"wwnW", "wW"},          // SccQueryInfo
    {"wwn", "w"},            // SccRunScc
    {"wwbw", "ww"},          // SccGetCommandOptions
    {"wwwnbqWw", "wW"},      // SccPopulateList
};
static_assert(sizeof kEntries / sizeof kEntries[0] == scc::kEntryCount,
              "one layout for every entry point");

void put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

Writer::Writer(Kind kind, std::uint8_t code)
    : limit_(kind == Kind::call || kind == Kind::callbackReply ? kMaxFrameFromBridge
                                                               : kMaxFrameFromHost) {
  bytes_.reserve(64);
  bytes_.resize(kHeaderSize);
  u8(static_cast<std::uint8_t>(kind));
  u8(code);
}

void Writer::u8(std::uint8_t value) { bytes_.push_back(value); }

void Writer::u32(std::uint32_t value) {
  std::size_t at = bytes_.size();
  bytes_.resize(at + 4);
  put32(&bytes_[at], value);
}

void Writer::u64(std::uint64_t value) {
  u32(static_cast<std::uint32_t>(value));
  u32(static_cast<std::uint32_t>(value >> 32));
}

void Writer::text(const char* value) {
  text(value, value != nullptr ? strnlen(value, kMaxText) : 0);
}

void Writer::text(const char* value, std::size_t length) {
  if (value == nullptr) {
    u8(0);
    return;
  }
  if (length > kMaxText) length = kMaxText;
  u8(1);
  u32(static_cast<std::uint32_t>(length));
  bytes_.insert(bytes_.end(), value, value + length);
}

void Writer::buffer(const char* value) {
  std::size_t at = bytes_.size();
  bytes_.resize(at + kBufferSize);
  if (value != nullptr) std::memcpy(&bytes_[at], value, kBufferSize);
}

bool Writer::listHead(const void* values, std::int32_t count, std::uint32_t* n) {
  u8(values != nullptr ? 1 : 0);
  if (values == nullptr) return false;
  *n = count > 0 ? static_cast<std::uint32_t>(count) : 0;
  u32(*n);
  return true;
}

void Writer::names(const char* const* values, std::int32_t count) {
  std::uint32_t n = 0;
  if (!listHead(values, count, &n)) return;
  // Room for the whole list at once: its lengths are measured twice, but
  // the frame is not copied again and again as it grows.
  std::vector<std::size_t> lengths(n);
  std::size_t total = bytes_.size();
  for (std::uint32_t i = 0; i < n; ++i) {
    lengths[i] = values[i] != nullptr ? strnlen(values[i], kMaxText) : 0;
    total += 5 + lengths[i];
  }
  bytes_.reserve(total + 64);
  for (std::uint32_t i = 0; i < n; ++i) text(values[i], lengths[i]);
}

void Writer::words(const std::int32_t* values, std::int32_t count) {
  std::uint32_t n = 0;
  if (!listHead(values, count, &n)) return;
  std::size_t at = bytes_.size();
  bytes_.resize(at + 4 * static_cast<std::size_t>(n));
  for (std::uint32_t i = 0; i < n; ++i) {
    put32(&bytes_[at + 4 * i], static_cast<std::uint32_t>(values[i]));
  }
}

bool Writer::finish() {
  std::size_t body = bytes_.size() - kHeaderSize;
  if (body > limit_) return false;
  put32(bytes_.data(), static_cast<std::uint32_t>(body));
  return true;
}

Reader::Reader(const std::uint8_t* body, std::size_t size) : next_(body), left_(size) {
  kind_ = static_cast<Kind>(u8());
  code_ = u8();
}

bool Reader::flag() {
  std::uint8_t value = u8();
  // Only 0 and 1 are flags: anything else is a frame written by other rules.
  if (value > 1) {
    failed_ = true;
    left_ = 0;
  }
  return value == 1;
}

bool Reader::take(std::size_t size) {
  if (failed_ || size > left_) {
    failed_ = true;
    left_ = 0;
    return false;
  }
  return true;
}

std::uint8_t Reader::u8() {
  if (!take(1)) return 0;
  std::uint8_t value = *next_;
  ++next_;
  --left_;
  return value;
}

std::uint32_t Reader::u32() {
  if (!take(4)) return 0;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(next_[i]) << (8 * i);
  next_ += 4;
  left_ -= 4;
  return value;
}

std::uint64_t Reader::u64() {
  std::uint64_t low = u32();
  std::uint64_t high = u32();
  return low | (high << 32);
}

void Reader::text(std::string* value, bool* present) {
  value->clear();
  *present = flag();
  if (!*present) return;
  std::uint32_t length = u32();
  if (length > kMaxText) failed_ = true;
  if (!take(length)) return;
  value->assign(reinterpret_cast<const char*>(next_), length);
  next_ += length;
  left_ -= length;
}

void Reader::buffer(char* value) {
  if (!take(kBufferSize)) {
    std::memset(value, 0, kBufferSize);
    return;
  }
  std::memcpy(value, next_, kBufferSize);
  next_ += kBufferSize;
  left_ -= kBufferSize;
}

bool Reader::count(std::uint32_t* value, std::size_t smallestEntry) {
  *value = u32();
  // Each entry takes at least `smallestEntry` bytes, so a count the bytes
  // left cannot hold is refused before anything is allocated for it.
  if (*value > kMaxCount || static_cast<std::uint64_t>(*value) * smallestEntry > left_) {
    failed_ = true;
    left_ = 0;
  }
  return !failed_;
}

void Reader::names(NameList* list) {
  list->block.clear();
  list->pointers.clear();
  list->present = flag();
  if (!list->present) return;
  std::uint32_t n = 0;
  if (!count(&n, 1)) return;
  // First pass: check every length and add up the block; nothing is copied
  // until the whole list is known to be in the frame.
  const std::uint8_t* start = next_;
  std::size_t startLeft = left_;
  std::size_t total = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!flag()) continue;
    std::uint32_t length = u32();
    if (length > kMaxText) failed_ = true;
    if (!take(length)) return;
    next_ += length;
    left_ -= length;
    total += length + 1;
  }
  if (failed_) return;
  list->block.resize(total);
  list->pointers.assign(n, nullptr);
  next_ = start;
  left_ = startLeft;
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (u8() == 0) continue;
    std::uint32_t length = u32();
    std::memcpy(&list->block[at], next_, length);
    list->block[at + length] = '\0';
    list->pointers[i] = &list->block[at];
    at += length + 1;
    next_ += length;
    left_ -= length;
  }
}

void Reader::words(std::vector<std::int32_t>* values, bool* present) {
  values->clear();
  *present = flag();
  if (!*present) return;
  std::uint32_t n = 0;
  if (!count(&n, 4)) return;
  values->resize(n);
  for (std::uint32_t i = 0; i < n; ++i) (*values)[i] = i32();
}

void Reader::skipBuffer() {
  if (!take(kBufferSize)) return;
  next_ += kBufferSize;
  left_ -= kBufferSize;
}

void Reader::skipText() {
  if (!flag()) return;
  std::uint32_t length = u32();
  if (length > kMaxText) failed_ = true;
  if (!take(length)) return;
  next_ += length;
  left_ -= length;
}

void Reader::skipNames() {
  if (!flag()) return;
  std::uint32_t n = 0;
  if (!count(&n, 1)) return;
  for (std::uint32_t i = 0; i < n && !failed_; ++i) skipText();
}

void Reader::skipWords() {
  if (!flag()) return;
  std::uint32_t n = 0;
  if (!count(&n, 4)) return;
  next_ += 4 * static_cast<std::size_t>(n);
  left_ -= 4 * static_cast<std::size_t>(n);
}

bool bodyLength(const std::uint8_t (&header)[kHeaderSize], std::uint32_t* length, bool fromHost) {
  *length = 0;
  for (int i = 0; i < 4; ++i) *length |= static_cast<std::uint32_t>(header[i]) << (8 * i);
  return *length >= 2 && *length <= (fromHost ? kMaxFrameFromHost : kMaxFrameFromBridge);
}

const char* layout(Kind kind, std::uint8_t code, bool fromHost) {
  switch (kind) {
    case Kind::hello:
      if (code != 0) return nullptr;
      return fromHost ? "wwbwt" : "wwt";
    case Kind::call:
      return !fromHost && code < scc::kEntryCount ? kEntries[code].call : nullptr;
    case Kind::reply:
      return fromHost && code < scc::kEntryCount ? kEntries[code].reply : nullptr;
    case Kind::textOut:
      return fromHost && code == 0 ? "tw" : nullptr;
    case Kind::populate:
      return fromHost && code == 0 ? "bwwt" : nullptr;
    case Kind::callbackReply:
      return !fromHost && code == 0 ? "w" : nullptr;
  }
  return nullptr;
}

bool wellFormed(const std::uint8_t* body, std::size_t size, bool fromHost) {
  Reader reader(body, size);
  if (reader.failed()) return false;
  const char* fields = layout(reader.kind(), reader.code(), fromHost);
  if (fields == nullptr) return false;
  for (const char* field = fields; *field != '\0' && !reader.failed(); ++field) {
    switch (*field) {
      case 'b':
        reader.u8();
        break;
      case 'w':
        reader.u32();
        break;
      case 'q':
        reader.u64();
        break;
      case 't':
        reader.skipText();
        break;
      case 'B':
        reader.skipBuffer();
        break;
      case 'n':
        reader.skipNames();
        break;
      case 'W':
        reader.skipWords();
        break;
      default:
        return false;
    }
  }
  return reader.complete();
}

}  // namespace wire
