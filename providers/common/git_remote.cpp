// SPDX-License-Identifier: Apache-2.0
#include "providers/common/git_remote.h"

#include <cstdint>
#include <cstdlib>

#include "platform/registry.h"
#include "providers/common/programs.h"

namespace providers {

// Reads four-byte numbers from the provider's registry key and builds the options and environment
// for a git that never stops to ask. The two functions share no state. A number is put together
// low byte first, so the bytes 2C 01 00 00 give 300, and `*number` is left untouched on failure.
bool gitRegistryNumber(const char* name, unsigned* number) {
  platform::ScopedRegistryKey key(kGitProgram.registryKey);
  if (!key) return false;
  unsigned char value[8] = {};
  std::uint32_t size = sizeof value;
  if (platform::queryValue(key.get(), name, reinterpret_cast<char*>(value), &size) !=
          platform::RegistryStatus::ok ||
      size != 4) {
    return false;
  }
  *number = static_cast<unsigned>(value[0]) | static_cast<unsigned>(value[1]) << 8 |
            static_cast<unsigned>(value[2]) << 16 | static_cast<unsigned>(value[3]) << 24;
  return true;
}

GitNetwork gitNetwork(const std::string& sshCommand) {
  GitNetwork network;
  network.options = {"-c", "core.askPass=", "-c", "credential.interactive=never"};
  network.environment = {{"GIT_TERMINAL_PROMPT", "0"}, {"GCM_INTERACTIVE", "never"}};
  // The user's ssh command, in batch mode: no passphrase, password or host
  // key question.  A GIT_SSH program alone is left as it is.
  const char* command = std::getenv("GIT_SSH_COMMAND");
  std::string ssh = command != nullptr ? command : "";
  if (ssh.empty()) ssh = sshCommand;
  const char* program = std::getenv("GIT_SSH");
  // With no command and no GIT_SSH, plain ssh is named so that the batch option has something to
  // attach to. With GIT_SSH alone `ssh` stays empty, because git would prefer a GIT_SSH_COMMAND
  // over it.
  if (ssh.empty() && (program == nullptr || program[0] == '\0')) ssh = "ssh";
  if (!ssh.empty()) network.environment.push_back({"GIT_SSH_COMMAND", ssh + " -o BatchMode=yes"});
  return network;
}

}  // namespace providers
