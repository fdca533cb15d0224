// SPDX-License-Identifier: Apache-2.0
// Messages to the caller's text-out callback, in the locale's encoding.
#pragma once

#include <cstdint>
#include <string>

#include "platform/local_text.h"
#include "providers/common/run.h"
#include "revbridge/scc_api.h"

namespace providers {

// Where a provider's messages go: the caller's callback (or none) and the
// encoding the caller reads.
struct TextOut {
  scc::TextOutProc proc = nullptr;
  const platform::LocalEncoding* encoding = nullptr;
  // One message per line of `utf8`; empty lines are left out.
  void say(scc::Long type, const std::string& utf8) const;
};

// "N MiB" of a byte count.
std::string megabytes(std::uint64_t bytes);

// Text for text-out as a program writes it, one message a line, up to
// `limit` bytes of it; finish() sends the last line and says what was left
// out.  A line longer than kLongestLine goes out in pieces of that size.
class ShownText {
 public:
  static constexpr std::uint64_t kDefaultLimit = 8u << 20;
  static constexpr std::size_t kLongestLine = 64u << 10;
  // `who` starts the line that says what was left out ("revgit").
  ShownText(const TextOut& out, scc::Long type, const char* who, const char* what,
            std::uint64_t limit = kDefaultLimit)
      : out_(out), type_(type), who_(who), what_(what), limit_(limit) {}
  void feed(const char* data, std::size_t size);
  void finish();
  OutputConsumer consumer() {
    return [this](const char* data, std::size_t size) {
      feed(data, size);
      return true;
    };
  }

 private:
  TextOut out_;
  scc::Long type_;
  const char* who_;
  const char* what_;
  std::uint64_t limit_;
  std::string line_;
  std::uint64_t shown_ = 0;
  std::uint64_t leftOut_ = 0;
};

}  // namespace providers
