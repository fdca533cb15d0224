// SPDX-License-Identifier: Apache-2.0
#include "providers/common/run.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace providers {
namespace {

// Keeps what the program writes within the limits, hands standard output
// to the consumer where there is one, and ends the program past the limit.
class Capture : public platform::ProgramOutput {
 public:
  Capture(RunResult* result, const Run& run) : result_(result), run_(run) {}

  // The chunk is counted first, so the one that crosses the limit is neither handed to the
  // consumer nor kept.
  bool output(const char* data, std::size_t size) override {
    if (!count(size)) return false;
    if (run_.consume) {
      if (run_.consume(data, size)) return true;
      result_->refused = true;
      return false;
    }
    keep(&result_->out, data, size, run_.limits.keptOutput);
    return true;
  }
  bool errors(const char* data, std::size_t size) override {
    if (!count(size)) return false;
    keep(&result_->err, data, size, run_.limits.keptErrors);
    return true;
  }

 private:
  // Both streams add to the same total, so the limit covers output and errors together. Reaching
  // it exactly is still allowed.
  bool count(std::size_t size) {
    total_ += size;
    if (total_ <= run_.limits.output) return true;
    result_->tooMuch = true;
    return false;
  }
  static void keep(std::string* kept, const char* data, std::size_t size, std::size_t limit) {
    // Text past the limit is dropped without ending the program. With a limit of 65536 and 65000
    // bytes kept, a chunk of 1000 adds its first 536.
    if (kept->size() < limit) kept->append(data, std::min(size, limit - kept->size()));
  }

  RunResult* result_;
  const Run& run_;
  std::uint64_t total_ = 0;
};

}  // namespace

RunResult runProgram(const Run& run) {
  RunResult result;
  if (run.folder != "." && !platform::isDirectory(run.folder)) {
    result.noFolder = true;
    result.error = "no folder " + run.folder;
    return result;
  }
  Capture capture(&result, run);
  platform::ProgramTimes times;
  times.deadlineMs = run.limits.deadlineMs;
  times.graceMs = run.limits.graceMs;
  platform::ProgramResult ran =
      platform::runProgram(run.program, run.args, run.folder, run.environment, capture, times);
  result.started = ran.started;
  result.exitCode = ran.exitCode;
  result.error = ran.error;
  result.timedOut = ran.timedOut;
  if (ran.started && !ran.error.empty()) result.err += ran.error + "\n";
  // A program ended by us may still report status 0. It becomes -1 so that a caller who looks only
  // at the exit code sees a failure; other codes stay.
  if (result.cut() && result.exitCode == 0) result.exitCode = -1;
  return result;
}

// A record may be spread over several chunks, and `partial_` carries its beginning from one call
// to the next. With ';' as separator, the chunks "a;b" and "c;" give "a" and then "bc". Two
// separators in a row give an empty record.
bool Records::feed(const char* data, std::size_t size) {
  while (size > 0) {
    const void* end = std::memchr(data, separator_, size);
    std::size_t length =
        end == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(end) - data);
    // Tested before appending, so `partial_` never grows past `longest_`. The false returned here
    // reaches Capture through the consumer and ends the program.
    if (partial_.size() + length > longest_) {
      overlong_ = true;
      partial_.clear();
      partial_.shrink_to_fit();
      return false;
    }
    partial_.append(data, length);
    if (end == nullptr) return true;
    each_(partial_);
    partial_.clear();
    data += length + 1;
    size -= length + 1;
  }
  return true;
}

void Records::finish() {
  // An unfinished record is handed on here, so this must be called once, after the last chunk.
  // After an overlong record nothing more is handed on.
  if (!partial_.empty() && !overlong_) each_(partial_);
  partial_.clear();
}

}  // namespace providers
