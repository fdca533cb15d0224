// SPDX-License-Identifier: Apache-2.0
#include "providers/svn/svn_program.h"

#include <cstdlib>

#include "platform/program_search.h"

namespace revsvn {
namespace {

// Gives a registry value as text, whether it is stored as text or as a number. False means no key,
// no value, a value over 1024 bytes or an empty text; fromRegistry, when given, converts stored
// text but not numbers.
bool readText(const char* subkey, platform::RegistryView view, const char* name,
              RegistryText fromRegistry, std::string* text) {
  platform::ScopedRegistryKey key(subkey, view);
  if (!key) return false;
  char value[1024];
  std::uint32_t size = sizeof value;
  if (platform::queryValue(key.get(), name, value, &size) != platform::RegistryStatus::ok ||
      size < 1 || size > sizeof value) {
    return false;
  }
  // A REG_DWORD comes as four bytes, text with its terminator: four bytes
  // that are not three digits and a terminator are a number.
  auto digit = [&](int i) { return value[i] >= '0' && value[i] <= '9'; };
  if (size == 4 && !(digit(0) && digit(1) && digit(2) && value[3] == '\0')) {
    // The bytes are put together lowest first: 78 00 00 00 becomes 120 and then the text "120",
    // the same as the stored text 31 32 30 00 gives.
    std::uint32_t number = static_cast<unsigned char>(value[0]) |
                           static_cast<unsigned char>(value[1]) << 8 |
                           static_cast<unsigned char>(value[2]) << 16 |
                           static_cast<std::uint32_t>(static_cast<unsigned char>(value[3])) << 24;
    *text = std::to_string(number);
    return true;
  }
  value[size - 1] = '\0';
  *text = fromRegistry != nullptr ? fromRegistry(value) : std::string(value);
  return !text->empty();
}

platform::RegistryView opposite(platform::RegistryView view) {
  return view == platform::RegistryView::own ? platform::RegistryView::other
                                             : platform::RegistryView::own;
}

// A number of the key, or `otherwise` when it is not there or no number.
long readNumber(platform::RegistryView view, const char* name, long otherwise) {
  std::string text;
  if (!readText(kRegistryKey, view, name, nullptr, &text)) return otherwise;
  char* end = nullptr;
  // Base 0 also takes hexadecimal and octal, so "0x10" is 16 and "010" is 8. The end check refuses
  // trailing characters: "120s" gives `otherwise`.
  long number = std::strtol(text.c_str(), &end, 0);
  return end != text.c_str() && *end == '\0' ? number : otherwise;
}

}  // namespace

SvnProgram findSvn(platform::RegistryView view, RegistryText fromRegistry) {
  SvnProgram svn;
  // Takes the last entry of `looked` as the place of the find, so each place must be pushed before
  // it is tried.
  auto have = [&svn](const std::string& path) {
    svn.path = path;
    svn.found = true;
    svn.foundIn = svn.looked.back();
    return svn;
  };
  std::string text;
  svn.looked.push_back(std::string(kSvnPathValue) + " under HKLM\\" + kRegistryKey);
  // The administrator's choice is taken as it is, even a program that is not there.
  if (readText(kRegistryKey, view, kSvnPathValue, fromRegistry, &text)) return have(text);
  svn.looked.push_back("PATH");
  std::string onPath = platform::findOnPath("svn");
  if (!onPath.empty()) return have(onPath);
  for (const KnownInstallation& known : kKnownInstallations) {
    svn.looked.push_back(std::string(known.value) + " under HKLM\\" + known.key + " (" +
                         known.name + ", both registry views)");
    // The caller's view goes first and wins when both hold an installation. A key whose folder
    // lacks the program does not end the search.
    for (platform::RegistryView each : {view, opposite(view)}) {
      if (!readText(known.key, each, known.value, fromRegistry, &text)) continue;
      std::string program = platform::pathInside(text, known.program);
      if (platform::isExistingFile(program)) return have(program);
    }
  }
  // Here path is still "svn", found is false and `looked` holds all four places.
  return svn;
}

Options readOptions(platform::RegistryView view) {
  Options options;
  // Only 1 turns locking on, while any number but 0 keeps statuses from the server: a 2 leaves
  // lockAll false and statusFromServer true.
  options.lockAll = readNumber(view, kLockAllValue, 0) == 1;
  options.statusFromServer = readNumber(view, kStatusFromServerValue, 1) != 0;
  long seconds = readNumber(view, kNetworkTimeoutValue, kNetworkTimeoutSeconds);
  // Zero, negative numbers and more than a day (86400) fall back to 120 seconds; the upper bound
  // also keeps the cast to int lossless.
  options.networkTimeoutSeconds =
      seconds > 0 && seconds <= 24 * 3600 ? static_cast<int>(seconds) : kNetworkTimeoutSeconds;
  return options;
}

}  // namespace revsvn
