// SPDX-License-Identifier: Apache-2.0
// Where the recording test providers are built: tests/providers/ of the
// build tree, beside the folder of this program's.
#pragma once

#include <limits.h>
#include <unistd.h>

#include <string>

inline std::string testProviderPath(const char* variant) {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return variant;
  std::string path(self, static_cast<std::size_t>(length));
  path.erase(path.rfind('/'));
  path.erase(path.rfind('/'));
  return path + "/providers/" + variant + ".so";
}
