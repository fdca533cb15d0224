// The Win32 side of the platform layer's diagnostics, under Wine: the
// loader's error code and text, and the registry that is no file.
#include <windows.h>

#include <string>

#include "platform/module.h"
#include "platform/registry.h"
#include "tests/windows/check.h"
#include "tests/windows/support.h"

TEST_CASE(load_error_text) {
  std::string text = support::workDir() + "\\not-a-library.dll";
  support::writeFile(text, "not a library\r\n");
  struct Case {
    std::string path;
    const char* code;
  };
  const Case cases[] = {
      {text, "error 193"},                                  // ERROR_BAD_EXE_FORMAT
      {support::workDir() + "\\missing.dll", "error 126"},  // ERROR_MOD_NOT_FOUND
  };
  for (const Case& c : cases) {
    CHECK(platform::loadModule(c.path.c_str()) == nullptr);
    std::string error = platform::lastLoadError();
    CHECK_EQ(error.rfind(c.code, 0), std::string::size_type{0});
  }
  CHECK(platform::loadModule(nullptr) == nullptr);
  CHECK_EQ(platform::lastLoadError(), std::string("no library path"));
  platform::Module* kernel = platform::loadModule("kernel32.dll");
  CHECK(kernel != nullptr);
  CHECK_EQ(platform::lastLoadError(), std::string());
  platform::freeModule(kernel);
  CHECK(platform::registrySources().empty());
}

int main(int argc, char** argv) { return check::runMain(argc, argv); }
