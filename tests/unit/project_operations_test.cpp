// SPDX-License-Identifier: Apache-2.0
// The project operations of a record over the recording test providers:
// the identity fields a failed or missing open leaves behind, and the bridge
// locale before and after it is first selected.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "bridge/provider/scc_interface.h"
#include "platform/locale.h"
#include "platform/module.h"
#include "tests/unit/scratch_folder.h"
#include "tests/unit/test_providers.h"

namespace {

// A record whose provider library is loaded directly; the registry it reads
// is an empty folder, and the provider's files live in a folder of its own.
class ProjectOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
  }

  // Opening with "wb" empties the file first, so settings of an earlier call do not carry over,
  // and an empty text leaves the provider without settings.
  void configure(const std::string& text) {
    std::FILE* out = std::fopen((dir_ + "/config").c_str(), "wb");
    ASSERT_NE(nullptr, out);
    std::fputs(text.c_str(), out);
    std::fclose(out);
  }

  // A connection to the test provider library `variant`, loaded directly.
  static Connection attached(const char* variant) {
    platform::Module* library = platform::loadModule(testProviderPath(variant).c_str());
    EXPECT_NE(nullptr, library) << testProviderPath(variant);
    return Connection(library);
  }

  // The record's project identity, as _reGetProjPath hands it back.
  static void expectIdentity(SccInterface& record, const char* user, const char* name,
                             const char* path, const char* aux) {
    char identity[4][scc::kTextSize] = {};
    record.returnProjectPath(identity[0], identity[1], identity[2], identity[3]);
    EXPECT_STREQ(user, identity[0]);
    EXPECT_STREQ(name, identity[1]);
    EXPECT_STREQ(path, identity[2]);
    EXPECT_STREQ(aux, identity[3]);
  }

  ScratchFolder folder_{{"REVBRIDGE_REGISTRY", "SCCTEST_DIR"}};
  std::string dir_;
};

TEST_F(ProjectOperationsTest, AFailedOpenKeepsTheIdentityItWasGivenAndWhatTheProviderWrote) {
  SccInterface record(attached("recording_provider"));
  configure("result.SccOpenProject=-1\nopen.projectName=$/provider\n");
  EXPECT_EQ(-1, record.openProject("ann", "$/proj", "/local", "aux"));
  expectIdentity(record, "ann", "$/provider", "/local", "aux");
  // A failed get leaves the record as it was, whatever the provider wrote.
  configure("result.SccGetProjPath=-1\nprojpath.user=bob\n");
  char user[scc::kTextSize] = "x";
  char name[scc::kTextSize] = "y";
  char path[scc::kTextSize] = "z";
  char aux[scc::kTextSize] = "w";
  EXPECT_EQ(-1, record.getProjPath(user, name, path, aux, 1, 1));
  EXPECT_STREQ("bob", user);
  expectIdentity(record, "ann", "$/provider", "/local", "aux");
}

TEST_F(ProjectOperationsTest, MissingEntryPointsGiveMinus15AndKeepTheIdentityRead) {
  SccInterface record(attached("recording_minimal"));
  EXPECT_EQ(-15, record.openProject("ann", "$/proj", "/local", "aux"));
  expectIdentity(record, "ann", "$/proj", "/local", "aux");
  char user[scc::kTextSize] = "x";
  char name[scc::kTextSize] = "y";
  char path[scc::kTextSize] = "z";
  char aux[scc::kTextSize] = "w";
  EXPECT_EQ(-15, record.getProjPath(user, name, path, aux, 1, 0));
  expectIdentity(record, "ann", "$/proj", "/local", "aux");
  EXPECT_EQ(-15, record.closeProject());
  expectIdentity(record, "ann", "$/proj", "/local", "aux");
}

// A fresh process, so that no earlier test has selected the bridge locale.
void conversionsBeforeAndAfterSelecting() {
  const std::uint16_t eAcute[] = {0x00e9};
  char buffer[8] = {};
  // Copied into a string, because a later setlocale call may overwrite the storage behind the
  // returned pointer.
  std::string processLocale = std::setlocale(LC_ALL, nullptr);
  bool cBefore =
      platform::maxCharBytes() == 1 &&
      platform::unitsToMultibyte(buffer, sizeof buffer, eAcute, 1) == platform::kConversionFailed;
  // This has to come before the selection, which takes the user's default from the environment.
  setenv("LC_ALL", "C.UTF-8", 1);
  platform::selectUserDefaultLocale();
  // Cleared so that strcmp finds a NUL after the two converted bytes, C3 A9.
  std::memset(buffer, 0, sizeof buffer);
  bool utf8After = platform::unitsToMultibyte(buffer, sizeof buffer, eAcute, 1) == 2 &&
                   std::strcmp(buffer, "\xc3\xa9") == 0 && platform::maxCharBytes() > 1;
  bool processUntouched = processLocale == std::setlocale(LC_ALL, nullptr);
  // Each check owns one bit, so the exit code tells which ones failed: 5 means that the first and
  // the third did.
  std::exit((cBefore ? 0 : 1) | (utf8After ? 0 : 2) | (processUntouched ? 0 : 4));
}

TEST(BridgeLocaleTest, IsCUntilSelectedAndThenTheUserDefaultWithoutTouchingTheProcess) {
  // The threadsafe style runs the test program again for the child instead of only forking it,
  // which is what gives the function its fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(conversionsBeforeAndAfterSelecting(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
