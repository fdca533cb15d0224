// The checks of revdoctor: the registry entries of every provider, its
// library, its entry points and its start, each finding in plain words with
// the fix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace doctor {

enum class Severity { ok, note, problem };

struct Finding {
  Severity severity = Severity::ok;
  std::string code;  // stable name of the check, e.g. "key-missing"
  std::string text;  // what was found, a sentence
  std::string fix;   // what to do about it; empty for ok and most notes
};

struct InitializeFacts {
  std::int32_t result = 0;
  std::string name;
  std::int32_t version = 0;
  std::uint32_t capabilities = 0;
  std::int32_t checkoutCommentLength = 0;
  std::int32_t commentLength = 0;
  std::string auxPathLabel;
};

// SccOpenProject in an empty folder, silently and without leave to make a project.
struct OpenProbe {
  bool made = false;
  std::int32_t result = 0;
  std::vector<std::string> messages;
};

struct ProviderReport {
  std::string name;  // display name; empty for a default key that no name lists
  std::string key;
  std::string path;
  bool isDefault = false;
  std::string view;  // "own" or "other": the registry view it was found in
  bool libraryExists = false;
  bool libraryLoads = false;
  std::string loadError;
  std::string machine;  // the machine of a Windows DLL ("x86", "x64", ...), else empty
  std::string host;     // the host program that serves it out of process, if any
  std::vector<std::string> present;
  std::vector<std::string> missing;
  bool initialized = false;
  InitializeFacts facts;
  OpenProbe probe;
  std::vector<Finding> findings;
};

struct Report {
  int bits = 0;
  bool registryFiles = false;
  std::string registryOrigin;
  std::vector<platform::RegistrySource> files;  // registry files, where there are any
  std::string defaultKey;
  std::vector<Finding> findings;  // about the registry as a whole
  std::vector<ProviderReport> providers;
};

struct Request {
  std::string provider;   // display name or key; empty: every provider
  bool listOnly = false;  // registry facts only: nothing is loaded
  int timeoutMs = 10000;  // how long a provider may take to load, start and answer
};

Report examine(const Request& request);

int problemCount(const Report& report);

}  // namespace doctor
