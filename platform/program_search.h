// SPDX-License-Identifier: Apache-2.0
// Finding a program the way a command prompt or a shell finds it.
#pragma once

#include <string>

namespace platform {

// The full path of the program `name` (UTF-8, no folder) in the folders of
// the PATH variable, the first that has it; empty when none does.  Win32:
// `name`.exe; POSIX: a regular file that may be executed.  Unlike a bare
// CreateProcess or exec, neither the caller's own folder nor the system
// folders are looked in: only what PATH names.
std::string findOnPath(const std::string& name);

// Whether `path` (UTF-8) names an existing file, not a folder.
bool isExistingFile(const std::string& path);

// The path of `relative` (UTF-8, '/' between its names) inside `folder`,
// spelt as the system spells paths (Win32: backslashes).
std::string pathInside(const std::string& folder, const std::string& relative);

}  // namespace platform
