// SPDX-License-Identifier: Apache-2.0
// A temporary folder for one test, named by environment variables while it
// lives (REVBRIDGE_REGISTRY for registry files, SCCTEST_DIR for the recording
// providers), which get their old values back afterwards.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

class ScratchFolder {
 public:
  explicit ScratchFolder(std::vector<const char*> variables) {
    char pattern[] = "/tmp/revbridge-unit-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
    for (const char* name : variables) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
      setenv(name, path_.c_str(), 1);
    }
  }

  ~ScratchFolder() {
    for (const Saved& variable : saved_) {
      if (variable.had) {
        setenv(variable.name, variable.value.c_str(), 1);
      } else {
        unsetenv(variable.name);
      }
    }
    if (DIR* dir = opendir(path_.c_str())) {
      while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") std::remove((path_ + "/" + name).c_str());
      }
      closedir(dir);
    }
    rmdir(path_.c_str());
  }

  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

  // Writes a file of the folder and returns its path.
  std::string write(const std::string& name, const std::string& content) const {
    std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

 private:
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  std::string path_;
  std::vector<Saved> saved_;
};
