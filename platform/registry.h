// SPDX-License-Identifier: Apache-2.0
// Read-only access to HKEY_LOCAL_MACHINE.
//
// Win32: the registry itself.  POSIX: files in the Windows registry export
// format (see posix/reg_file.h), looked at afresh whenever a key is opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class RegistryStatus {
  ok,
  notFound,  // no such key, value or index (ERROR_FILE_NOT_FOUND, ERROR_NO_MORE_ITEMS)
  moreData,  // the buffer is too small (ERROR_MORE_DATA); nothing usable in it
  failed,    // anything else
};

class RegistryKey;

// The two views of a 64-bit Windows registry: the one of this process's
// bitness, and the other (KEY_WOW64_32KEY from a 64-bit process,
// KEY_WOW64_64KEY from a 32-bit one).  POSIX has one view: the other one
// holds nothing.
enum class RegistryView { own, other };

// Whether the other view is a view of its own: on 64-bit Windows, from a
// 64-bit process or a 32-bit one that WOW64 runs.
bool hasOtherRegistryView();

// Opens a subkey of HKEY_LOCAL_MACHINE for reading; null when it cannot be opened.
RegistryKey* openLocalMachineKey(const char* subkey, RegistryView view = RegistryView::own);
void closeKey(RegistryKey* key);

// As RegQueryValueExA: *size is the buffer's size in bytes on entry and the
// size of the data on success.  Text comes with its terminator.
RegistryStatus queryValue(RegistryKey* key, const char* name, char* buffer, uint32_t* size);

// As RegQueryInfoKeyA asked for the number of values only.
RegistryStatus countValues(RegistryKey* key, uint32_t* count);

// As RegEnumValueA asked for the name only: *size is the buffer's size in
// characters on entry and the name's length without terminator on success.
RegistryStatus enumValueName(RegistryKey* key, uint32_t index, char* buffer, uint32_t* size);

// A file the registry is read from, for diagnostics: what the lookups return
// does not depend on asking.
struct RegistrySource {
  std::string path;
  int line = 0;         // where the problem is; 0 when it concerns the whole file
  std::string problem;  // why the file was left out whole; empty when it was used
};

// Whether the registry is made of files (POSIX) rather than the system's own.
bool registryIsFiles();
// Where the registry comes from, in words: "the Windows registry", or the
// REVBRIDGE_REGISTRY setting or the folder read without one.
std::string registryOrigin();

// The files the registry is made of now, in the order they are read, each
// with the reason it was ignored.  Win32: none (the registry is no file).
std::vector<RegistrySource> registrySources();

// Closes the key when it goes out of scope.
class ScopedRegistryKey {
 public:
  explicit ScopedRegistryKey(const char* subkey, RegistryView view = RegistryView::own)
      : key_(openLocalMachineKey(subkey, view)) {}
  ~ScopedRegistryKey() {
    if (key_ != nullptr) closeKey(key_);
  }
  ScopedRegistryKey(const ScopedRegistryKey&) = delete;
  ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;
  RegistryKey* get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  RegistryKey* key_;
};

}  // namespace platform
