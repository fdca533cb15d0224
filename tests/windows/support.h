// SPDX-License-Identifier: Apache-2.0
// What the Windows test programs share: their folders, and the recording
// test provider's configuration and journal.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace support {

// REVTEST_WORK, REVTEST_PROVIDERS and REVTEST_BIN (the built DLLs), as
// Windows paths.
std::string workDir();
std::string providersDir();
std::string binDir();
std::string providerPath(const std::string& variant);

// The runs a program test double (git.exe, svn.exe) recorded in `folder`,
// oldest first: each the NUL-ended records of its call-<n>.txt.
std::vector<std::vector<std::string>> recordedCalls(const std::string& folder);
// The arguments of a recorded run (the records after "argv").
std::vector<std::string> argvOf(const std::vector<std::string>& call);
// What follows the first `marker` in `argv`.
std::vector<std::string> after(const std::vector<std::string>& argv, const std::string& marker);

std::string readFile(const std::string& path);  // empty when missing
void writeFile(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

// The recording provider of this process: SCCTEST_DIR points at a folder
// of the work folder, emptied by reset().
class Provider {
 public:
  static void reset();
  static void set(const std::string& key, const std::string& value);
  static std::vector<std::string> journal();
  // The journal lines of one event ("SccInitialize", "Load", ...).
  static std::vector<std::string> calls(const std::string& event);
  // A field of a journal line: the text after "key=", up to the next tab.
  static std::string field(const std::string& line, const std::string& key);
  // The events of the journal in order, without their fields.
  static std::vector<std::string> events();

 private:
  static std::map<std::string, std::string>& config();
};

}  // namespace support
