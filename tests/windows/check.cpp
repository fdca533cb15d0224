// SPDX-License-Identifier: Apache-2.0
#include "tests/windows/check.h"

#include <cstring>

namespace check {
namespace {

// Only ever grows; runMain compares it before and after a case to tell whether that case failed.
int failureCount = 0;

std::string escaped(const std::string& bytes) {
  std::string out = "\"";
  for (char byte : bytes) {
    // Where char is signed, a byte such as 0xe9 would otherwise sign-extend to ffffffe9 in the hex
    // format.
    auto c = static_cast<unsigned char>(byte);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::vector<Case>& cases() {
  // Built on first call, so registrars in other source files can add cases during static
  // initialization, in whatever order those files initialize.
  static std::vector<Case> all;
  return all;
}

void fail(const char* file, int line, const std::string& what) {
  ++failureCount;
  std::printf("%s:%d: failed: %s\n", file, line, what.c_str());
  std::fflush(stdout);
}

int failures() { return failureCount; }

std::string show(const std::string& value) { return escaped(value); }

std::string show(const std::u16string& value) {
  std::string out = "u\"";
  for (char16_t unit : value) {
    if (unit >= 0x20 && unit < 0x7f && unit != '"' && unit != '\\') {
      out += static_cast<char>(unit);
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(unit));
      out += hex;
    }
  }
  return out + "\"";
}

std::string show(const char* value) { return value != nullptr ? escaped(value) : "null"; }

std::string show(std::nullptr_t) { return "null"; }

int runMain(int argc, char** argv) {
  std::vector<const Case*> chosen;
  for (int i = 1; i < argc; ++i) {
    const Case* found = nullptr;
    for (const Case& c : cases()) {
      if (std::strcmp(c.name, argv[i]) == 0) found = &c;
    }
    // An unknown name returns 2 before any case has run.
    if (found == nullptr) {
      std::printf("no test case named %s\n", argv[i]);
      return 2;
    }
    // Points into the vector behind cases(), so registering a case from here on could leave it
    // dangling.
    chosen.push_back(found);
  }
  if (argc < 2) {
    for (const Case& c : cases()) chosen.push_back(&c);
  }
  for (const Case* c : chosen) {
    int before = failureCount;
    std::printf("[ RUN  ] %s\n", c->name);
    std::fflush(stdout);
    // REQUIRE calls fail before throwing Abandon, so the count already shows the failure; other
    // exceptions leave runMain.
    try {
      c->run();
    } catch (const Abandon&) {
    }
    std::printf("[ %s ] %s\n", failureCount == before ? " OK " : "FAIL", c->name);
    std::fflush(stdout);
  }
  return failureCount == 0 ? 0 : 1;
}

}  // namespace check
