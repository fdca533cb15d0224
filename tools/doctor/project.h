// SPDX-License-Identifier: Apache-2.0
// revdoctor --project DIR: what the provider of DIR would meet there.  In a
// Subversion working copy, revsvn: the working copy, whether its server
// answers within revsvn's deadline, and whether svn keeps a credential for
// it.  In a git work tree, revgit when it fetches and publishes: the
// upstream, whether its remote answers within the deadline, and whether
// credentials or ssh would need a prompt, which neither provider gives.
#pragma once

#include <string>
#include <vector>

#include "tools/doctor/checks.h"

namespace doctor {

struct ProjectReport {
  std::string folder;
  std::string provider;        // "revgit" or "revsvn"; empty when DIR is neither's
  std::string top;             // the work tree or working copy, empty when there is none
  std::string branch;          // empty when HEAD is on no branch
  std::string upstream;        // "origin/main", empty when there is none
  std::string url;             // the upstream's remote; the working copy's URL
  std::string repositoryRoot;  // svn: the repository's root URL
  long revision = -1;          // svn: the working copy's revision
  bool sync = false;
  int ahead = 0, behind = 0;
  int timeoutSeconds = 0;
  std::vector<Finding> findings;
};

ProjectReport examineProject(const std::string& folder);

// What both providers' checks share: a finding added, and a program's last
// line of words, which says why it failed.
inline void add(ProjectReport& report, Severity severity, const char* code, const std::string& text,
                const std::string& fix = "") {
  report.findings.push_back({severity, code, text, fix});
}

inline std::string lastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  std::size_t newline = text.find_last_of('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

inline bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The report of DIR as a Subversion working copy (svn_project.cpp); false,
// with what svn said of it, when it is none or svn cannot be run.
bool examineSvnWorkingCopy(const std::string& folder, ProjectReport& report, std::string* svnSaid);

}  // namespace doctor
