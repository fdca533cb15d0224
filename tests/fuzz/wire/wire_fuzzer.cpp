// The frame decoder of the provider host's channel, over any bytes: the
// first byte says which end the frame comes from, the next four are the
// frame header, the rest its body.  Besides the sanitizers' findings, a body
// that passes the check but does not come out byte for byte the same when
// its message is written again from what was read, stops the run: the
// writer and the reader of every message must agree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/wire.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Decodes a well-formed body into its message and writes it again.
void roundTrip(const std::uint8_t* body, std::size_t size, bool fromHost) {
  wire::Reader in(body, size);
  bool known =
      wire::withMessage(in.kind(), in.code(), fromHost, [&](auto message, wire::Side side) {
        check(wire::decode(message, in, side));
        wire::Writer out(in.kind(), in.code());
        check(wire::encode(message, out, side));
        check(out.size() == size + wire::kHeaderSize);
        check(std::memcmp(out.data() + wire::kHeaderSize, body, size) == 0);
        check(wire::measure(message, side) == size);
      });
  check(known);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + wire::kHeaderSize) return 0;
  bool fromHost = (data[0] & 1) != 0;
  std::uint8_t header[wire::kHeaderSize];
  std::memcpy(header, data + 1, sizeof header);
  std::uint32_t length = 0;
  bool fits = wire::bodyLength(header, &length);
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
