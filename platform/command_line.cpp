// SPDX-License-Identifier: Apache-2.0
#include "platform/command_line.h"

namespace platform {

// Backslashes are literal except before a quote: there 2n of them stand for
// n, and 2n+1 for n and a literal quote.  An argument with a blank, a tab,
// a quote or nothing at all goes in quotes.
std::u16string quoteArgument(const std::u16string& argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
    return argument;
  }
  std::u16string quoted = u"\"";
  std::size_t backslashes = 0;
  for (char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      quoted.append(backslashes * 2 + 1, u'\\');
    } else {
      quoted.append(backslashes, u'\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  // Before the closing quote every backslash is doubled.
  quoted.append(backslashes * 2, u'\\');
  quoted.push_back(u'"');
  return quoted;
}

std::u16string commandLine(const std::vector<std::u16string>& argv) {
  std::u16string line;
  for (const std::u16string& argument : argv) {
    if (!line.empty()) line.push_back(u' ');
    line += quoteArgument(argument);
  }
  return line;
}

}  // namespace platform
