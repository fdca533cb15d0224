// SPDX-License-Identifier: Apache-2.0
// printf-style formatting into a std::string, for trace texts of any length.
#pragma once

#include <string>

std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
