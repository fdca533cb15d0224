// SPDX-License-Identifier: Apache-2.0
#include "tests/windows/support.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace support {
namespace {

// Ends the whole program with code 3, not just the case, when the variable is missing.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    std::fprintf(stderr, "%s is not set; run the program through run-wine.sh\n", name);
    std::exit(3);
  }
  return value;
}

std::string providerFolder() { return workDir() + "\\provider"; }

}  // namespace

std::string workDir() { return environment("REVTEST_WORK"); }
std::string providersDir() { return environment("REVTEST_PROVIDERS"); }
std::string binDir() { return environment("REVTEST_BIN"); }
std::string providerPath(const std::string& variant) {
  return providersDir() + "\\" + variant + ".dll";
}

// A file that cannot be opened reads as empty, which journal() relies on before a provider has
// written anything. Binary mode keeps the NULs that recordedCalls splits at.
std::string readFile(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return "";
  std::string bytes;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
  std::fclose(in);
  return bytes;
}

// Replaces the whole file. The folder must exist already; a failed open ends the program.
void writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(3);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// True for folders as well.
bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The copy in memory from which set() rewrites the file.
std::map<std::string, std::string>& Provider::config() {
  static std::map<std::string, std::string> values;
  return values;
}

// Call this before set(): it creates the folder the config file goes into. Deleting a file that is
// not there does no harm.
void Provider::reset() {
  std::string folder = providerFolder();
  CreateDirectoryA(folder.c_str(), nullptr);
  DeleteFileA((folder + "\\journal").c_str());
  DeleteFileA((folder + "\\config").c_str());
  config().clear();
  // The providers share this program's C runtime, and so its environment.
  _putenv_s("SCCTEST_DIR", folder.c_str());
}

// The file is written whole each time, so setting a key twice leaves one line with the last value.
// A value must not hold a newline, which would start another entry.
void Provider::set(const std::string& key, const std::string& value) {
  config()[key] = value;
  std::string text;
  for (const auto& entry : config()) text += entry.first + "=" + entry.second + "\n";
  writeFile(providerFolder() + "\\config", text);
}

std::vector<std::string> Provider::journal() {
  std::vector<std::string> lines;
  std::string bytes = readFile(providerFolder() + "\\journal");
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    // A last line without a newline still counts, while a final newline adds no empty line: "a\nb"
    // and "a\nb\n" both give two lines.
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> Provider::calls(const std::string& event) {
  std::vector<std::string> found;
  for (const std::string& line : journal()) {
    // The tab is part of the match, so "SccGet" does not find "SccGetVersion"; a line with no
    // field after its event is not found either.
    if (line.compare(0, event.size() + 1, event + "\t") == 0) found.push_back(line);
  }
  return found;
}

std::string Provider::field(const std::string& line, const std::string& key) {
  // The leading tab keeps "user" from matching inside "superuser=". In "open\tuser=x\tn=3" the
  // marker is at 4 and is 6 long, so the value runs from 10 to the tab at 11: "x".
  std::string marker = "\t" + key + "=";
  std::size_t at = line.find(marker);
  if (at == std::string::npos) return "<absent>";
  at += marker.size();
  std::size_t end = line.find('\t', at);
  return line.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<std::string> Provider::events() {
  std::vector<std::string> names;
  for (const std::string& line : journal()) names.push_back(line.substr(0, line.find('\t')));
  return names;
}

std::vector<std::vector<std::string>> recordedCalls(const std::string& folder) {
  std::vector<std::vector<std::string>> result;
  for (int n = 0;; ++n) {
    std::string path = folder + "\\call-" + std::to_string(n) + ".txt";
    // The double takes the first free number, so the first gap is the end; removing a low-numbered
    // file hides those after it.
    if (!exists(path)) return result;
    std::string bytes = readFile(path);
    std::vector<std::string> records;
    std::size_t start = 0;
    // Each record ends in NUL, so an empty argument survives as an empty record, and bytes after
    // the last NUL are dropped.
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
      records.push_back(bytes.substr(start, end - start));
    }
    result.push_back(records);
  }
}

std::vector<std::string> argvOf(const std::vector<std::string>& call) {
  for (std::size_t i = 0; i < call.size(); ++i) {
    // The first match wins, so a later argument that is itself "argv" stays an argument.
    if (call[i] == "argv")
      return std::vector<std::string>(call.begin() + static_cast<long>(i) + 1, call.end());
  }
  return {};
}

std::vector<std::string> after(const std::vector<std::string>& argv, const std::string& marker) {
  for (std::size_t i = 0; i < argv.size(); ++i) {
    // Returns everything after the first marker, not just the next argument: for "-m" the message
    // is element 0, for "--" the whole list is the files. A marker that is absent or last gives an
    // empty list.
    if (argv[i] == marker)
      return std::vector<std::string>(argv.begin() + static_cast<long>(i) + 1, argv.end());
  }
  return {};
}

}  // namespace support
