// SPDX-License-Identifier: Apache-2.0
// What the loader said when a provider library could not be loaded: kept by
// the platform layer and by the record, and written to the trace log.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bridge/provider/scc_interface.h"
#include "platform/module.h"
#include "tests/unit/scratch_folder.h"

namespace {

// Follows the loader's error text from the platform layer through the record to the trace log. A
// failed loadModule leaves its text in lastLoadError; a record whose registry entry names such a
// library keeps a line with that text and writes it out once tracing goes on. The registry is a
// .reg file in the scratch folder, written before the record is made and beginning with this
// header.
const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// A file that cannot be opened reads as empty.
std::string contentOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LoadDiagnostics : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }
  ScratchFolder folder_{{"REVBRIDGE_REGISTRY"}};
};

TEST_F(LoadDiagnostics, LastLoadErrorIsTheLoadersTextAndClearedBySuccess) {
  std::string notLibrary = folder_.write("text.so", "not a shared library\n");
  struct Case {
    std::string path;
    std::string expected;  // a part of the text
  };
  // A file that is no library, a file that is missing, and an empty path, each with the part of
  // the text that tells it apart.
  const Case cases[] = {
      {notLibrary, notLibrary},
      {folder_.path() + "/missing.so", "No such file or directory"},
      {"", "no library path"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nullptr, platform::loadModule(c.path.c_str()));
    std::string error = platform::lastLoadError();
    EXPECT_NE(std::string::npos, error.find(c.expected)) << c.path << ": " << error;
  }
  // Comes after the failures, so there is an old text for the success to clear.
  platform::Module* libc = platform::loadModule("libc.so.6");
  ASSERT_NE(nullptr, libc);
  EXPECT_EQ("", platform::lastLoadError());
  platform::freeModule(libc);
}

TEST_F(LoadDiagnostics, TheRecordTracesTheLoadErrorWhenTracingGoesOn) {
  std::string notLibrary = folder_.write("provider.so", "#!/bin/sh\n");
  folder_.write("p.reg", kHeader + "[HKEY_LOCAL_MACHINE\\Software\\P]\r\n\"SCCServerPath\"=\"" +
                             notLibrary + "\"\r\n");
  // Loaded directly first to learn the exact text, which is copied because later loads replace it.
  ASSERT_EQ(nullptr, platform::loadModule(notLibrary.c_str()));
  const std::string loaderText = platform::lastLoadError();
  ASSERT_FALSE(loaderText.empty());

  SccInterface record("Software\\P");
  EXPECT_FALSE(record.connected());
  const std::string line = "Provider library " + notLibrary + " could not be loaded: " + loaderText;
  EXPECT_EQ(std::vector<std::string>{line}, record.loadDiagnostics());

  std::string quiet = folder_.path() + "/quiet.log";
  record.setTracing(0, quiet.c_str());
  record.trace("a line of its own");
  EXPECT_EQ(std::string::npos, contentOf(quiet).find("could not be loaded")) << contentOf(quiet);
  std::string traced = folder_.path() + "/trace.log";
  // The load failed long before this, so the line comes from what the record kept.
  record.setTracing(1, traced.c_str());
  std::string content = contentOf(traced);
  EXPECT_NE(std::string::npos, content.find(" SCCIH> " + line + "\n")) << content;
  record.setTracing(0, nullptr);
}

TEST_F(LoadDiagnostics, ALoadedProviderLeavesNoDiagnostics) {
  // The C library loads but is no provider; connected() is true all the same, so it does not vouch
  // for the entry points.
  folder_.write("p.reg", kHeader +
                             "[HKEY_LOCAL_MACHINE\\Software\\P]\r\n"
                             "\"SCCServerPath\"=\"libc.so.6\"\r\n");
  SccInterface record("Software\\P");
  EXPECT_TRUE(record.connected());
  EXPECT_TRUE(record.loadDiagnostics().empty());
}

}  // namespace
