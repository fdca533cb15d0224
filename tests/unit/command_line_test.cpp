// SPDX-License-Identifier: Apache-2.0
// Windows command lines, parsed back by the rules of the C
// runtime (the same rules CommandLineToArgvW follows for arguments after
// the program name).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"

namespace {

// Splits a command line by the C runtime's rules, so that the tests can check the quoting in
// platform/command_line.h. One test joins many arguments, parses the line back and expects the
// same list; the other pins the exact quoted form of single arguments. Each pass skips blanks,
// then collects one argument up to a blank outside quotes. The argument is pushed even if it is
// empty, which lets "" survive the round trip.
std::vector<std::u16string> parse(const std::u16string& line) {
  std::vector<std::u16string> argv;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= line.size()) return argv;
    std::u16string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == u'\\') ++backslashes, ++i;
      // Backslashes escape only in front of a quote. Three of them and a quote add one backslash
      // and a literal quote.
      if (i < line.size() && line[i] == u'"') {
        arg.append(backslashes / 2, u'\\');
        if (backslashes % 2 == 1) {
          arg.push_back(u'"');
        } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg.push_back(u'"');  // "" inside quotes: a literal quote
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, u'\\');
        // The run of backslashes may have ended at a blank or at the end of the line, which is not
        // part of the argument.
        if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
          arg.push_back(line[i]);
          ++i;
        }
      }
    }
    argv.push_back(arg);
  }
}

TEST(CommandLine, EveryArgumentComesBackAsItWas) {
  std::vector<std::u16string> argv = {u"git",
                                      u"plain",
                                      u"with space",
                                      u"",
                                      u"quote\"inside",
                                      u"\"",
                                      u"trailing\\",
                                      u"two\\\\",
                                      u"a\\\"b",
                                      u"a\\\\\"b",
                                      u"C:\\Program Files\\x\\",
                                      u"tab\there",
                                      u"new\nline",
                                      u"\u00fc\u20ac\u65e5",
                                      u"\\\\server\\share",
                                      u"-c",
                                      u"core.quotepath=off",
                                      u"\\",
                                      u"\"\"",
                                      u" leading and trailing "};
  std::u16string line = platform::commandLine(argv);
  EXPECT_EQ(parse(line), argv);
}

TEST(CommandLine, QuotingOnlyWhereNeeded) {
  EXPECT_EQ(platform::quoteArgument(u"status"), u"status");
  EXPECT_EQ(platform::quoteArgument(u"a\\b"), u"a\\b");
  EXPECT_EQ(platform::quoteArgument(u""), u"\"\"");
  EXPECT_EQ(platform::quoteArgument(u"a b"), u"\"a b\"");
  EXPECT_EQ(platform::quoteArgument(u"a\"b"), u"\"a\\\"b\"");
  // The closing quote follows the backslash, so the backslash is doubled; a single one would
  // escape that quote.
  EXPECT_EQ(platform::quoteArgument(u"a b\\"), u"\"a b\\\\\"");
  EXPECT_EQ(platform::quoteArgument(u"a\\\"b"), u"\"a\\\\\\\"b\"");
}

}  // namespace
