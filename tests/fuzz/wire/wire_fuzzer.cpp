// The frame decoder of the provider host's channel, over any bytes: the
// first byte says which end the frame comes from, the next four are the
// frame header, the rest its body.  Besides the sanitizers' findings, a body
// that passes the check but does not decode completely, or that does not
// come out byte for byte the same when written again from what was read,
// stops the run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/wire.h"

namespace {

const std::int32_t kNoWords[1] = {0};

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Reads every field of a well-formed body and writes it again.
void roundTrip(const std::uint8_t* body, std::size_t size, bool fromHost) {
  wire::Reader in(body, size);
  const char* fields = wire::layout(in.kind(), in.code(), fromHost);
  check(fields != nullptr);
  wire::Writer out(in.kind(), in.code());
  std::string text;
  bool present = false;
  char buffer[wire::kBufferSize];
  wire::NameList names;
  std::vector<std::int32_t> words;
  for (const char* field = fields; *field != '\0'; ++field) {
    switch (*field) {
      case 'b':
        out.u8(in.u8());
        break;
      case 'w':
        out.u32(in.u32());
        break;
      case 'q':
        out.u64(in.u64());
        break;
      case 't':
        in.text(&text, &present);
        out.text(present ? text.data() : nullptr, text.size());
        break;
      case 'B':
        in.buffer(buffer);
        out.buffer(buffer);
        break;
      case 'n': {
        in.names(&names);
        if (!names.present) {
          out.names(nullptr, 0);
          break;
        }
        // Names are NUL-terminated for the provider: one with a NUL inside
        // is written back only up to it, so frames with names are not
        // compared byte for byte.
        out.u8(1);
        out.u32(static_cast<std::uint32_t>(names.pointers.size()));
        for (const char* name : names.pointers)
          out.text(name, name != nullptr ? std::strlen(name) : 0);
        break;
      }
      case 'W':
        in.words(&words, &present);
        // A present array of no words is still an array.
        out.words(!present        ? nullptr
                  : words.empty() ? kNoWords
                                  : words.data(),
                  static_cast<std::int32_t>(words.size()));
        break;
    }
  }
  check(in.complete());
  check(out.finish());
  const std::vector<std::uint8_t>& again = out.bytes();
  bool hasNames = std::strchr(fields, 'n') != nullptr;
  if (!hasNames) {
    check(again.size() == size + wire::kHeaderSize);
    check(std::memcmp(again.data() + wire::kHeaderSize, body, size) == 0);
  }
  check(wire::wellFormed(again.data() + wire::kHeaderSize, again.size() - wire::kHeaderSize,
                         fromHost));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + wire::kHeaderSize) return 0;
  bool fromHost = (data[0] & 1) != 0;
  std::uint8_t header[wire::kHeaderSize];
  std::memcpy(header, data + 1, sizeof header);
  std::uint32_t length = 0;
  bool fits = wire::bodyLength(header, &length, fromHost);
  const std::uint8_t* body = data + 1 + wire::kHeaderSize;
  std::size_t left = size - 1 - wire::kHeaderSize;
  // A header the limits refuse is never read further; one that promises
  // more than arrived is a truncated frame, which the channel never hands
  // to the decoder whole.
  if (!fits || length > left) return 0;
  // The decoder sees exactly the body, in a block of its own, so that a
  // read past its end is the sanitizer's to find.
  std::vector<std::uint8_t> exact(body, body + length);
  if (wire::wellFormed(exact.data(), exact.size(), fromHost)) {
    roundTrip(exact.data(), exact.size(), fromHost);
  }
  return 0;
}
