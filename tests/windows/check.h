// SPDX-License-Identifier: Apache-2.0
// A small assertion harness for the programs that run under Wine.
//
// TEST_CASE(name) defines a case; the program runs the cases named on its
// command line (all of them without arguments) and exits with 1 when any
// check failed.  CHECK and CHECK_EQ record a failure and go on; REQUIRE
// ends the case at once.
#pragma once

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace check {

struct Case {
  const char* name;
  void (*run)();
};

std::vector<Case>& cases();
void fail(const char* file, int line, const std::string& what);
// Failures so far, all cases together.
int failures();

struct Registrar {
  Registrar(const char* name, void (*run)()) { cases().push_back({name, run}); }
};

// Thrown by REQUIRE to end the running case.
struct Abandon {};

template <typename T>
std::string show(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
std::string show(const std::string& value);
std::string show(const std::u16string& value);
std::string show(const char* value);
std::string show(std::nullptr_t);

template <typename A, typename B>
bool checkEqual(const A& actual, const B& expected, const char* file, int line,
                const char* actualText, const char* expectedText) {
  if (actual == expected) return true;
  fail(file, line,
       std::string(actualText) + " == " + expectedText + "\n    actual:   " + show(actual) +
           "\n    expected: " + show(expected));
  return false;
}

int runMain(int argc, char** argv);

}  // namespace check

#define CHECK_CONCAT2(a, b) a##b
#define CHECK_CONCAT(a, b) CHECK_CONCAT2(a, b)

#define TEST_CASE(name)                                                                            \
  static void CHECK_CONCAT(case_, name)();                                                         \
  static const check::Registrar CHECK_CONCAT(registrar_, name)(#name, &CHECK_CONCAT(case_, name)); \
  static void CHECK_CONCAT(case_, name)()

#define CHECK(condition) \
  ((condition) ? true : (check::fail(__FILE__, __LINE__, "CHECK(" #condition ")"), false))

#define CHECK_EQ(actual, expected) \
  check::checkEqual((actual), (expected), __FILE__, __LINE__, #actual, #expected)

#define REQUIRE(condition)                                        \
  do {                                                            \
    if (!(condition)) {                                           \
      check::fail(__FILE__, __LINE__, "REQUIRE(" #condition ")"); \
      throw check::Abandon{};                                     \
    }                                                             \
  } while (false)
