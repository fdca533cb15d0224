// SPDX-License-Identifier: Apache-2.0
// A Windows command line from an argument vector, quoted so that the C
// runtime's parser (and CommandLineToArgvW) gives back exactly the vector.
#pragma once

#include <string>
#include <vector>

namespace platform {

std::u16string quoteArgument(const std::u16string& argument);
std::u16string commandLine(const std::vector<std::u16string>& argv);

}  // namespace platform
