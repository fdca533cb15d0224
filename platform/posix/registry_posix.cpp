// HKEY_LOCAL_MACHINE from registry files.  Opening a key reads every file
// again and keeps a copy of that key's values, so an installation made while
// the process runs is seen by the next lookup, as with the live registry.
#include <cstring>

#include "platform/posix/reg_file.h"
#include "platform/registry.h"

namespace platform {

class RegistryKey {
 public:
  explicit RegistryKey(const regfile::Key& key) : values(key.values) {}
  std::vector<regfile::Value> values;
};

RegistryKey* openLocalMachineKey(const char* subkey, RegistryView view) {
  if (subkey == nullptr || view != RegistryView::own) return nullptr;
  regfile::Hive hive = regfile::loadHive();
  const regfile::Key* key = hive.find(subkey);
  if (key == nullptr) return nullptr;
  return new RegistryKey(*key);
}

void closeKey(RegistryKey* key) { delete key; }

RegistryStatus queryValue(RegistryKey* key, const char* name, char* buffer, uint32_t* size) {
  if (key == nullptr || size == nullptr) return RegistryStatus::failed;
  std::string folded = regfile::foldCase(name != nullptr ? name : "");
  for (const regfile::Value& value : key->values) {
    if (regfile::foldCase(value.name) != folded) continue;
    if (value.data.size() > *size) {
      *size = static_cast<uint32_t>(value.data.size());
      return RegistryStatus::moreData;
    }
    if (buffer != nullptr) std::memcpy(buffer, value.data.data(), value.data.size());
    *size = static_cast<uint32_t>(value.data.size());
    return RegistryStatus::ok;
  }
  return RegistryStatus::notFound;
}

RegistryStatus countValues(RegistryKey* key, uint32_t* count) {
  if (key == nullptr || count == nullptr) return RegistryStatus::failed;
  *count = static_cast<uint32_t>(key->values.size());
  return RegistryStatus::ok;
}

RegistryStatus enumValueName(RegistryKey* key, uint32_t index, char* buffer, uint32_t* size) {
  if (key == nullptr || buffer == nullptr || size == nullptr) return RegistryStatus::failed;
  if (index >= key->values.size()) return RegistryStatus::notFound;
  const std::string& name = key->values[index].name;
  if (name.size() >= *size) return RegistryStatus::moreData;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<uint32_t>(name.size());
  return RegistryStatus::ok;
}

}  // namespace platform
