// SPDX-License-Identifier: Apache-2.0
// HKEY_LOCAL_MACHINE from registry files.  Opening a key looks at the files
// again, so an installation made while the process runs is seen by the next
// lookup, as with the live registry; files that did not change are not
// parsed again.  An open key holds on to the registry it was found in.
//
// Key and value names cross this interface in the JVM's modified UTF-8, as
// the bridge passes them to and from Java unchanged: a character above
// U+FFFF as two three-byte surrogates, U+0000 as C0 80.  So is the data of
// text values (a provider's key is a key name too; loadModule takes a path
// in this form).  The files hold standard UTF-8.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/posix/reg_file.h"
#include "platform/registry.h"
#include "platform/utf16.h"

namespace platform {
namespace {

// The data of a value as the bridge reads it: text in modified UTF-8 with
// its terminator, anything else as it is.
std::string dataOf(const regfile::Value& value) {
  if (value.type != regfile::kTypeString && value.type != regfile::kTypeExpandString) {
    return value.data;
  }
  const bool terminated = !value.data.empty() && value.data.back() == '\0';
  std::string text =
      toModifiedUtf8(terminated ? value.data.substr(0, value.data.size() - 1) : value.data);
  if (terminated) text.push_back('\0');
  return text;
}

}  // namespace

class RegistryKey {
 public:
  RegistryKey(std::shared_ptr<const regfile::Snapshot> from, const regfile::Key* found)
      : snapshot(std::move(from)), key(found) {}
  std::shared_ptr<const regfile::Snapshot> snapshot;
  const regfile::Key* key;
};

bool hasOtherRegistryView() { return false; }

bool registryIsFiles() { return true; }

std::string registryOrigin() {
  const char* setting = std::getenv("REVBRIDGE_REGISTRY");
  if (setting != nullptr) return std::string("REVBRIDGE_REGISTRY=") + setting;
  return std::string(regfile::kDefaultRegistryFolder) + " (REVBRIDGE_REGISTRY is not set)";
}

RegistryKey* openLocalMachineKey(const char* subkey, RegistryView view) {
  if (subkey == nullptr || view != RegistryView::own) return nullptr;
  std::shared_ptr<const regfile::Snapshot> snapshot = regfile::currentSnapshot();
  const regfile::Key* key = snapshot->hive.find(fromModifiedUtf8(subkey));
  if (key == nullptr) return nullptr;
  return new RegistryKey(std::move(snapshot), key);
}

void closeKey(RegistryKey* key) { delete key; }

RegistryStatus queryValue(RegistryKey* key, const char* name, char* buffer, uint32_t* size) {
  if (key == nullptr || size == nullptr) return RegistryStatus::failed;
  const regfile::Value* value = key->key->value(fromModifiedUtf8(name != nullptr ? name : ""));
  if (value == nullptr) return RegistryStatus::notFound;
  const std::string data = dataOf(*value);
  if (data.size() > *size) {
    *size = static_cast<uint32_t>(data.size());
    return RegistryStatus::moreData;
  }
  if (buffer != nullptr) std::memcpy(buffer, data.data(), data.size());
  *size = static_cast<uint32_t>(data.size());
  return RegistryStatus::ok;
}

RegistryStatus countValues(RegistryKey* key, uint32_t* count) {
  if (key == nullptr || count == nullptr) return RegistryStatus::failed;
  *count = static_cast<uint32_t>(key->key->values.size());
  return RegistryStatus::ok;
}

RegistryStatus enumValueName(RegistryKey* key, uint32_t index, char* buffer, uint32_t* size) {
  if (key == nullptr || buffer == nullptr || size == nullptr) return RegistryStatus::failed;
  if (index >= key->key->values.size()) return RegistryStatus::notFound;
  const std::string name = toModifiedUtf8(key->key->values[index].name);
  if (name.size() >= *size) return RegistryStatus::moreData;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<uint32_t>(name.size());
  return RegistryStatus::ok;
}

std::vector<RegistrySource> registrySources() {
  std::vector<RegistrySource> sources;
  // Held for the loop: another thread may replace the cached registry, and
  // a temporary would let it free these reports under the loop.
  const std::shared_ptr<const regfile::Snapshot> snapshot = regfile::currentSnapshot();
  for (const regfile::FileReport& file : snapshot->files) {
    sources.push_back(RegistrySource{file.path, file.line, file.problem});
  }
  return sources;
}

}  // namespace platform
