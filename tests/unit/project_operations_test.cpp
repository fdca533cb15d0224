// SPDX-License-Identifier: Apache-2.0
// The project operations of a record over the recording test providers:
// projectOpen through opens and closes, the identity fields a failed or
// missing open leaves behind, and the bridge locale before and after it is
// first selected.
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

namespace {

// The folder of the test provider libraries, next to this program's folder.
std::string providerPath(const char* variant) {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return variant;
  std::string path(self, static_cast<std::size_t>(length));
  path.erase(path.rfind('/'));
  path.erase(path.rfind('/'));
  return path + "/providers/" + variant + ".so";
}

// A record whose provider library is loaded directly; the registry it reads
// is an empty folder, and the provider's files live in a folder of its own.
class ProjectOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
  }

  void configure(const std::string& text) {
    std::FILE* out = std::fopen((dir_ + "/config").c_str(), "wb");
    ASSERT_NE(nullptr, out);
    std::fputs(text.c_str(), out);
    std::fclose(out);
  }

  static void attach(SccInterface& record, const char* variant) {
    record.providerLibrary = platform::loadModule(providerPath(variant).c_str());
    ASSERT_NE(nullptr, record.providerLibrary) << providerPath(variant);
  }

  static void expectIdentity(const SccInterface& record, const char* user, const char* name,
                             const char* path, const char* aux) {
    EXPECT_STREQ(user, record.user);
    EXPECT_STREQ(name, record.projectName);
    EXPECT_STREQ(path, record.localPath);
    EXPECT_STREQ(aux, record.auxProjPath);
  }

  ScratchFolder folder_{{"REVBRIDGE_REGISTRY", "SCCTEST_DIR"}};
  std::string dir_;
};

TEST_F(ProjectOperationsTest, ProjectOpenFollowsSuccessfulOpensAndClosesOnly) {
  SccInterface record(static_cast<const char*>(nullptr));
  attach(record, "recording_provider");
  EXPECT_EQ(0, record.projectOpen);
  struct Step {
    const char* config;
    char operation;  // o open, c close, g getProjPath
    scc::Long result;
    std::int32_t projectOpen;
  } steps[] = {
      {"", 'c', 0, 0},
      {"result.SccOpenProject=-1\n", 'o', -1, 0},
      {"result.SccOpenProject=1\n", 'o', 1, 0},
      {"", 'o', 0, 1},
      {"", 'o', 0, 1},
      {"result.SccCloseProject=-11\n", 'c', -11, 1},
      {"result.SccGetProjPath=-1\n", 'g', -1, 1},
      {"", 'g', 0, 1},
      {"", 'c', 0, 0},
      {"result.SccGetProjPath=0\n", 'g', 0, 0},
      {"result.SccOpenProject=-1\n", 'o', -1, 0},
      {"", 'c', 0, 0},
  };
  int index = 0;
  for (const Step& step : steps) {
    configure(step.config);
    char user[scc::kTextSize] = "u";
    char name[scc::kTextSize] = "p";
    char path[scc::kTextSize] = "/l";
    char aux[scc::kTextSize] = "a";
    scc::Long result = step.operation == 'o'   ? record.openProject("u", "p", "/l", "a")
                       : step.operation == 'c' ? record.closeProject()
                                               : record.getProjPath(user, name, path, aux, 0, 0);
    EXPECT_EQ(step.result, result) << "step " << index;
    EXPECT_EQ(step.projectOpen, record.projectOpen) << "step " << index;
    ++index;
  }
}

TEST_F(ProjectOperationsTest, AFailedOpenKeepsTheIdentityItWasGivenAndWhatTheProviderWrote) {
  SccInterface record(static_cast<const char*>(nullptr));
  attach(record, "recording_provider");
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
  SccInterface record(static_cast<const char*>(nullptr));
  attach(record, "recording_minimal");
  EXPECT_EQ(-15, record.openProject("ann", "$/proj", "/local", "aux"));
  expectIdentity(record, "ann", "$/proj", "/local", "aux");
  EXPECT_EQ(0, record.projectOpen);
  char user[scc::kTextSize] = "x";
  char name[scc::kTextSize] = "y";
  char path[scc::kTextSize] = "z";
  char aux[scc::kTextSize] = "w";
  EXPECT_EQ(-15, record.getProjPath(user, name, path, aux, 1, 0));
  expectIdentity(record, "ann", "$/proj", "/local", "aux");
  EXPECT_EQ(0, record.allowNew);
  record.projectOpen = 1;
  EXPECT_EQ(-15, record.closeProject());
  EXPECT_EQ(1, record.projectOpen);
}

// A fresh process, so that no earlier test has selected the bridge locale.
void conversionsBeforeAndAfterSelecting() {
  const std::uint16_t eAcute[] = {0x00e9};
  char buffer[8] = {};
  std::string processLocale = std::setlocale(LC_ALL, nullptr);
  bool cBefore =
      platform::maxCharBytes() == 1 &&
      platform::unitsToMultibyte(buffer, sizeof buffer, eAcute, 1) == platform::kConversionFailed;
  setenv("LC_ALL", "C.UTF-8", 1);
  platform::selectUserDefaultLocale();
  std::memset(buffer, 0, sizeof buffer);
  bool utf8After = platform::unitsToMultibyte(buffer, sizeof buffer, eAcute, 1) == 2 &&
                   std::strcmp(buffer, "\xc3\xa9") == 0 && platform::maxCharBytes() > 1;
  bool processUntouched = processLocale == std::setlocale(LC_ALL, nullptr);
  std::exit((cBefore ? 0 : 1) | (utf8After ? 0 : 2) | (processUntouched ? 0 : 4));
}

TEST(BridgeLocaleTest, IsCUntilSelectedAndThenTheUserDefaultWithoutTouchingTheProcess) {
  testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_EXIT(conversionsBeforeAndAfterSelecting(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
