// HKEY_LOCAL_MACHINE from registry files.  Opening a key looks at the files
// again, so an installation made while the process runs is seen by the next
// lookup, as with the live registry; files that did not change are not
// parsed again.  An open key holds on to the registry it was found in.
#include <cstring>
#include <memory>

#include "platform/posix/reg_file.h"
#include "platform/registry.h"

namespace platform {

class RegistryKey {
 public:
  RegistryKey(std::shared_ptr<const regfile::Snapshot> from, const regfile::Key* found)
      : snapshot(std::move(from)), key(found) {}
  std::shared_ptr<const regfile::Snapshot> snapshot;
  const regfile::Key* key;
};

RegistryKey* openLocalMachineKey(const char* subkey) {
  if (subkey == nullptr) return nullptr;
  std::shared_ptr<const regfile::Snapshot> snapshot = regfile::currentSnapshot();
  const regfile::Key* key = snapshot->hive.find(subkey);
  if (key == nullptr) return nullptr;
  return new RegistryKey(std::move(snapshot), key);
}

void closeKey(RegistryKey* key) { delete key; }

RegistryStatus queryValue(RegistryKey* key, const char* name, char* buffer, uint32_t* size) {
  if (key == nullptr || size == nullptr) return RegistryStatus::failed;
  const regfile::Value* value = key->key->value(name != nullptr ? name : "");
  if (value == nullptr) return RegistryStatus::notFound;
  if (value->data.size() > *size) {
    *size = static_cast<uint32_t>(value->data.size());
    return RegistryStatus::moreData;
  }
  if (buffer != nullptr) std::memcpy(buffer, value->data.data(), value->data.size());
  *size = static_cast<uint32_t>(value->data.size());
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
  const std::string& name = key->key->values[index].name;
  if (name.size() >= *size) return RegistryStatus::moreData;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<uint32_t>(name.size());
  return RegistryStatus::ok;
}

std::vector<RegistrySource> registrySources() {
  std::vector<RegistrySource> sources;
  for (const regfile::FileReport& file : regfile::currentSnapshot()->files) {
    sources.push_back(RegistrySource{file.path, file.line, file.problem});
  }
  return sources;
}

}  // namespace platform
