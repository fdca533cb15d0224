// SPDX-License-Identifier: Apache-2.0
// The registry file reader: any bytes are parsed, and what parses is merged
// (twice, as a file overriding itself) and looked up again.  Besides the
// sanitizers' findings, a value the index cannot find again, or a name whose
// JVM form does not convert back, stops the run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/reg_file.h"
#include "platform/utf16.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool isUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    if (!platform::decodeUtf8(text, &i, &c)) return false;
  }
  return true;
}

void checkKey(const platform::regfile::Key& key) {
  check(key.positions.size() == key.values.size());
  for (const platform::regfile::Value& value : key.values) {
    check(!value.erase);
    check(key.value(value.name) == &value);
    if (isUtf8(value.name)) {
      check(platform::fromModifiedUtf8(platform::toModifiedUtf8(value.name)) == value.name);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<platform::regfile::Section> sections;
  platform::regfile::ParseError error;
  if (!platform::regfile::parse(bytes, &sections, &error)) {
    check(error.line >= 0 && static_cast<std::size_t>(error.line) <= size + 1);
    check(!error.message.empty());
    return 0;
  }
  platform::regfile::Hive hive;
  hive.apply(sections);
  hive.apply(sections);
  for (const platform::regfile::Section& section : sections) {
    // A later section may have deleted the key again.
    const platform::regfile::Key* key = hive.find(section.path);
    if (key != nullptr) checkKey(*key);
  }
  return 0;
}
