// SPDX-License-Identifier: Apache-2.0
#include "providers/common/text_out.h"

#include <algorithm>
#include <cstring>

namespace providers {

// Turns text into messages for a caller's callback, one for each line that is not empty, converted
// from UTF-8 to the caller's encoding. feed() gathers a program's raw bytes in line_ and hands
// them to say() at a newline, at kLongestLine or at the limit; bytes past the limit are only
// counted. finish() has to follow the last feed(), or an unfinished last line and the count of
// bytes left out are never sent.
void TextOut::say(scc::Long type, const std::string& utf8) const {
  if (proc == nullptr || encoding == nullptr) return;
  std::size_t start = 0;
  while (start <= utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    std::string line = utf8.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (!line.empty()) {
      std::string text = encoding->fromUtf8(line);
      proc(text.c_str(), type);
    }
    start = end + 1;
  }
}

std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

void ShownText::feed(const char* data, std::size_t size) {
  while (size > 0) {
    if (shown_ >= limit_) {
      leftOut_ += size;
      return;
    }
    const void* newline = std::memchr(data, '\n', size);
    std::size_t take = newline != nullptr
                           ? static_cast<std::size_t>(static_cast<const char*>(newline) - data) + 1
                           : size;
    take = std::min(take, kLongestLine - line_.size());
    // Still at least 1: line_ is sent on reaching kLongestLine and shown_ is below limit_ here, so
    // the loop advances and line_.back() exists.
    take = static_cast<std::size_t>(std::min<std::uint64_t>(take, limit_ - shown_));
    line_.append(data, take);
    shown_ += take;
    data += take;
    size -= take;
    if (line_.back() == '\n' || line_.size() >= kLongestLine || shown_ >= limit_) {
      out_.say(type_, line_);
      line_.clear();
    }
  }
}

void ShownText::finish() {
  if (!line_.empty()) out_.say(type_, line_);
  line_.clear();
  if (leftOut_ > 0) {
    out_.say(type_, std::string(who_) + ": " + std::to_string(leftOut_) + " more bytes of the " +
                        what_ + " were left out (text-out shows " + megabytes(limit_) +
                        " of it per call)");
  }
}

}  // namespace providers
