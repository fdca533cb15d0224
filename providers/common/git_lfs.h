// SPDX-License-Identifier: Apache-2.0
// What git-lfs's trace says of its talk with a server.  git-lfs 3.3 prints
// an empty list and exits 0 for `locks --json` and `locks --verify --json`
// when the server cannot be reached or refuses the credentials, so only the
// trace (GIT_TRACE=1, on standard error) tells an answer from none.
#pragma once

#include <string>
#include <vector>

namespace providers {

// The environment variable and value that turn the trace on.
constexpr const char* kGitLfsTraceVariable = "GIT_TRACE";
constexpr const char* kGitLfsTraceValue = "1";

struct LfsExchange {
  int requests = 0;           // HTTP requests sent
  std::vector<int> statuses;  // the HTTP statuses received, in order
  std::string words;          // what git-lfs said besides its trace
  // The server answered every request, the last one with success.
  bool answered() const {
    return !statuses.empty() && static_cast<int>(statuses.size()) >= requests &&
           statuses.back() / 100 == 2;
  }
  int last() const { return statuses.empty() ? 0 : statuses.back(); }
  // The server refused the user (401, 403), or git has no login to give it
  // and may not ask for one.
  bool refused() const;
};

// Reads the standard error of a `git lfs` run with the trace on.
LfsExchange readLfsTrace(const std::string& err);

}  // namespace providers
