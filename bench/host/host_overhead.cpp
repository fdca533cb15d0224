// SPDX-License-Identifier: Apache-2.0
// What a call costs when the provider is served by a provider host, next to
// the same call in process: _getVersion, a one-file _checkout, and
// _queryInfo and _checkout of 10,000 names through the record, on a provider
// that does nothing, and a populate pass of 100,000 names whose provider
// reports each one to keep, on a record of its own each time.  Prints the
// median time per call of several batches and the spread (lowest and
// highest batch).  Not a test: the figures depend on the machine and its
// load.
//
// usage: host_overhead PROVIDER.so   (REVBRIDGE_REGISTRY is set up here;
// HOST_OVERHEAD_ONLY=TEXT runs the rows whose names hold TEXT)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bridge/provider/scc_interface.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double median;
  double lowest;
  double highest;
};

// Nanoseconds per call: batches of calls, each batch long enough to time.
Figures measure(const std::function<void()>& call) {
  for (int i = 0; i < 200; ++i) call();  // warm-up
  long calls = 1;
  for (;;) {
    auto start = Clock::now();
    for (long i = 0; i < calls; ++i) call();
    if (Clock::now() - start > std::chrono::milliseconds(50)) break;
    calls *= 2;
  }
  std::vector<double> batches;
  for (int batch = 0; batch < 11; ++batch) {
    auto start = Clock::now();
    for (long i = 0; i < calls; ++i) call();
    std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    batches.push_back(spent.count() / static_cast<double>(calls));
  }
  std::sort(batches.begin(), batches.end());
  return {batches[batches.size() / 2], batches.front(), batches.back()};
}

std::string shown(double ns) {
  char text[32];
  if (ns >= 1e6) {
    std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
  } else if (ns >= 1e3) {
    std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f ns", ns);
  }
  return text;
}

// Nanoseconds of one populate pass of `names` and the keep list read back,
// each pass on a new record of `key` (the record's start is not timed): the
// median, lowest and highest of 11 passes after 3 to warm up.
Figures measurePopulate(const char* key, std::vector<char*>& names) {
  std::vector<scc::Long> statuses(names.size());
  std::vector<double> passes;
  for (int pass = 0; pass < 14; ++pass) {
    SccInterface record(key);
    if (record.initializeProvider() != 0) return {0, 0, 0};
    auto start = Clock::now();
    record.populateList(0, static_cast<scc::Long>(names.size()), names.data(), statuses.data(), 0);
    const std::vector<std::string>* kept = record.getList(1);
    std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    if (kept == nullptr || kept->size() != names.size()) {
      std::fprintf(stderr, "the populate pass kept %zu names of %zu\n",
                   kept != nullptr ? kept->size() : 0, names.size());
      std::exit(1);
    }
    record.uninitializeProvider();
    if (pass >= 3) passes.push_back(spent.count());
  }
  std::sort(passes.begin(), passes.end());
  return {passes[passes.size() / 2], passes.front(), passes.back()};
}

void printRow(const char* name, const Figures& local, const Figures& remote) {
  std::printf("| %s | %s (%s-%s) | %s (%s-%s) | %s | %.2fx |\n", name, shown(local.median).c_str(),
              shown(local.lowest).c_str(), shown(local.highest).c_str(),
              shown(remote.median).c_str(), shown(remote.lowest).c_str(),
              shown(remote.highest).c_str(), shown(remote.median - local.median).c_str(),
              remote.median / local.median);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: host_overhead PROVIDER\n");
    return 2;
  }
  std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                       "/host_overhead_registry";
  std::string command = "mkdir -p '" + folder + "'";
  if (std::system(command.c_str()) != 0) return 1;
  std::FILE* reg = std::fopen((folder + "/bench.reg").c_str(), "wb");
  if (reg == nullptr) return 1;
  std::fprintf(
      reg,
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Bench\\InProcess]\r\n\"SCCServerPath\"=\"%s\"\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Bench\\Host]\r\n\"SCCServerPath\"=\"%s\"\r\n"
      "\"OutOfProcess\"=dword:00000001\r\n",
      argv[1], argv[1]);
  std::fclose(reg);
  setenv("REVBRIDGE_REGISTRY", folder.c_str(), 1);

  std::vector<std::string> storage;
  for (int i = 0; i < 10000; ++i) storage.push_back("src/module/file" + std::to_string(i) + ".c");
  std::vector<char*> many;
  for (std::string& name : storage) many.push_back(&name[0]);
  std::vector<scc::Long> statuses(many.size());
  char* one[] = {many[0]};
  // The names of the Java benchmark: 10,000 of 75 characters.
  std::vector<std::string> longStorage;
  for (int i = 0; i < 10000; ++i) {
    std::string name =
        "src/main/java/org/example/module/package/sub/Component" + std::to_string(i) + "/";
    name.resize(73, 'x');
    longStorage.push_back(name + ".c");
  }
  std::vector<char*> longNames;
  for (std::string& name : longStorage) longNames.push_back(&name[0]);

  struct Row {
    const char* name;
    std::function<void(SccInterface&)> call;
  } rows[] = {
      {"_getVersion", [](SccInterface& r) { r.providerVersion(); }},
      {"_checkout, 1 name", [&](SccInterface& r) { r.checkout(1, one, "comment", 0); }},
      {"_queryInfo, 10,000 names",
       [&](SccInterface& r) { r.queryInfo(10000, many.data(), statuses.data()); }},
      {"_checkout, 10,000 names of 75 characters",
       [&](SccInterface& r) { r.checkout(10000, longNames.data(), "comment", 0); }},
      {"_queryInfo, 10,000 names of 75 characters",
       [&](SccInterface& r) { r.queryInfo(10000, longNames.data(), statuses.data()); }},
  };
  SccInterface inProcess("Software\\Bench\\InProcess");
  SccInterface hosted("Software\\Bench\\Host");
  if (inProcess.initializeProvider() != 0 || hosted.initializeProvider() != 0) {
    std::fprintf(stderr, "the provider did not start (in process or in its host)\n");
    for (const SccInterface* record : {&inProcess, &hosted}) {
      for (const std::string& line : record->loadDiagnostics()) {
        std::fprintf(stderr, "  %s\n", line.c_str());
      }
    }
    return 1;
  }
  std::printf("| call | in process | out of process | difference | ratio |\n");
  std::printf("|---|---|---|---|---|\n");
  const char* only = std::getenv("HOST_OVERHEAD_ONLY");
  for (const Row& row : rows) {
    if (only != nullptr && std::string(row.name).find(only) == std::string::npos) continue;
    Figures local = measure([&] { row.call(inProcess); });
    Figures remote = measure([&] { row.call(hosted); });
    printRow(row.name, local, remote);
  }
  const char* populateRow = "populate, 100,000 names of 75 characters, first pass on a record";
  if (only == nullptr || std::string(populateRow).find(only) != std::string::npos) {
    std::vector<std::string> passStorage;
    for (int i = 0; i < 100000; ++i) {
      std::string name =
          "src/main/java/org/example/module/package/sub/Component" + std::to_string(i) + "/";
      name.resize(73, 'x');
      passStorage.push_back(name + ".c");
    }
    std::vector<char*> passNames;
    for (std::string& name : passStorage) passNames.push_back(&name[0]);
    Figures local = measurePopulate("Software\\Bench\\InProcess", passNames);
    Figures remote = measurePopulate("Software\\Bench\\Host", passNames);
    printRow(populateRow, local, remote);
  }
  inProcess.uninitializeProvider();
  hosted.uninitializeProvider();
  return 0;
}
