// SPDX-License-Identifier: Apache-2.0
// revdoctor --project DIR: what revgit would meet in the git work tree of
// DIR when it fetches and publishes: the upstream, whether its remote
// answers within the deadline, and whether credentials or ssh would need a
// prompt, which revgit never gives.
#pragma once

#include <string>
#include <vector>

#include "tools/doctor/checks.h"

namespace doctor {

struct ProjectReport {
  std::string folder;
  std::string top;       // the work tree, empty when there is none
  std::string branch;    // empty when HEAD is on no branch
  std::string upstream;  // "origin/main", empty when there is none
  std::string url;       // the upstream's remote
  bool sync = false;
  int ahead = 0, behind = 0;
  int timeoutSeconds = 0;
  std::vector<Finding> findings;
};

ProjectReport examineProject(const std::string& folder);

}  // namespace doctor
