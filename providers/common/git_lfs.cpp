// SPDX-License-Identifier: Apache-2.0
#include "providers/common/git_lfs.h"

namespace providers {

bool LfsExchange::refused() const {
  if (last() == 401 || last() == 403) return true;
  // Searched in the lines readLfsTrace kept as words; the match is case-sensitive and fits the
  // English messages only.
  for (const char* part : {"could not read Username", "could not read Password",
                           "terminal prompts disabled", "credentials for"}) {
    if (words.find(part) != std::string::npos) return true;
  }
  return false;
}

LfsExchange readLfsTrace(const std::string& err) {
  static const std::string kHttp = "trace git-lfs: HTTP: ";
  LfsExchange exchange;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(start, end - start);
    // After a last line without a line end this is one past the size, which ends the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t at = line.find(kHttp);
    if (at != std::string::npos) {
      // "HTTP: 200", "HTTP: POST <url>", or a body ("HTTP: {...}").
      std::string rest = line.substr(at + kHttp.size());
      // Exactly three digits, then the end or a blank: "200" and "200 OK" pass, "2000" and "20" do
      // not. So stoi below cannot throw.
      if (rest.size() >= 3 && rest.find_first_not_of("0123456789") >= 3 &&
          (rest.size() == 3 || rest[3] == ' ')) {
        exchange.statuses.push_back(std::stoi(rest.substr(0, 3)));
      } else if (rest.compare(0, 4, "GET ") == 0 || rest.compare(0, 5, "POST ") == 0) {
        ++exchange.requests;
      }
      // Bodies and other HTTP lines are dropped here, so they never reach the words.
      continue;
    }
    // git's and git-lfs's own trace lines are not words for the user.
    if (line.find(" trace: ") != std::string::npos ||
        line.find("trace git-lfs:") != std::string::npos) {
      continue;
    }
    // The line end goes between lines only, so the words neither start nor end with one.
    if (!line.empty()) exchange.words += (exchange.words.empty() ? "" : "\n") + line;
  }
  return exchange;
}

}  // namespace providers
