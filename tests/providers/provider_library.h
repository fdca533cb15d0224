// SPDX-License-Identifier: Apache-2.0
// What the tests that call a provider library directly share: the library
// under test, its entry points, and the shell and files of their set-up.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/module.h"
#include "revbridge/scc_api.h"

namespace provider_test {

// The library at `built`, or the other build the variable `override` names.
inline const char* libraryPath(const char* override, const char* built) {
  const char* other = std::getenv(override);
  return other != nullptr ? other : built;
}

struct Library {
  explicit Library(const char* path) : module(platform::loadModule(path)) {}
  platform::Module* module;
  template <typename T>
  T entry(const char* name) const {
    return reinterpret_cast<T>(platform::findSymbol(module, name));
  }
};

// `text` as one word of the shell.
inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Output of a shell command run in `folder` (test set-up only).
inline std::string shell(const std::string& folder, const std::string& command) {
  std::string line = "cd " + shellQuoted(folder) + " && " + command + " 2>&1";
  FILE* pipe = popen(line.c_str(), "r");
  std::string out;
  char buffer[4096];
  std::size_t got;
  while (pipe != nullptr && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, got);
  if (pipe != nullptr) pclose(pipe);
  return out;
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace provider_test
