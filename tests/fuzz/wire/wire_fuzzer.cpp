// SPDX-License-Identifier: Apache-2.0
// The frame decoder of the provider host's channel, over any bytes: the
// first byte says which end the frame comes from, the next four are the
// frame header, the rest its body.  Besides the sanitizers' findings, a body
// that passes the check but does not come out byte for byte the same when
// its message is written again from what was read, stops the run: the
// writer and the reader of every message must agree; a batch, entry by
// entry.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/wire_messages.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Decodes a well-formed body into its message and writes it again, into
// `area` (a block of exactly its size, as shared memory is) while it fits
// there when one is given.
void roundTrip(const std::uint8_t* body, std::size_t size, bool fromHost,
               std::vector<std::uint8_t>* area) {
  wire::Reader in(body, size);
  if (in.kind() == wire::Kind::batch) {
    // Entry by entry, into a batch of its own (never in shared memory).
    wire::Writer out(wire::Kind::batch, 0);
    check(wire::forEachInBatch(in, [&](auto& message) {
      using M = std::decay_t<decltype(message)>;
      wire::addToBatch(
          out,
          std::is_same_v<M, wire::TextOut> ? wire::Callback::textOut : wire::Callback::populate,
          message);
    }));
    check(out.finish());
    check(out.size() == size + wire::kHeaderSize);
    check(std::memcmp(out.data() + wire::kHeaderSize, body, size) == 0);
    return;
  }
  bool known =
      wire::withMessage(in.kind(), in.code(), fromHost, [&](auto message, wire::Side side) {
        check(wire::decode(message, in, side));
        wire::Writer out(in.kind(), in.code(), wire::Storage{},
                         area != nullptr ? area->data() : nullptr,
                         area != nullptr ? area->size() : 0);
        check(wire::encode(message, out, side));
        check(out.size() == size + wire::kHeaderSize);
        check(out.inArea() == (area != nullptr && size + wire::kHeaderSize <= area->size()));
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
    // The second bit of the first byte: written into an area of about half
    // or all of the frame's size, as the third bit says.
    std::vector<std::uint8_t> area((data[0] & 4) != 0 ? length + wire::kHeaderSize
                                                      : length / 2 + wire::kHeaderSize);
    roundTrip(exact.data(), exact.size(), fromHost, (data[0] & 2) != 0 ? &area : nullptr);
  }
  return 0;
}
