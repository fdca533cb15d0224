// SPDX-License-Identifier: Apache-2.0
// Registry files in the Windows registry export format, the POSIX stand-in
// for HKEY_LOCAL_MACHINE.
//
// A file begins with "Windows Registry Editor Version 5.00" or "REGEDIT4"
// and holds sections "[HKEY_LOCAL_MACHINE\Some\Key]" (or "[-...]" to delete
// a key with its subkeys), each followed by value lines:
//   "Name"="text"          text value (escapes \\ and \")
//   @="text"               the key's default value
//   "Name"=dword:0000002a  32-bit number, read as its four bytes
//   "Name"=hex:01,02,...   bytes; a trailing backslash continues the line
//   "Name"=hex(2):...      expandable text (UTF-16LE bytes in version 5 files)
//   "Name"=-               deletes the value
// Lines starting with ';' are comments; they never continue.  Files are UTF-8
// (with or without a byte-order mark) or UTF-16LE with its byte-order mark,
// as regedit writes them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
namespace regfile {

constexpr std::uint32_t kTypeString = 1;
constexpr std::uint32_t kTypeExpandString = 2;
constexpr std::uint32_t kTypeBinary = 3;
constexpr std::uint32_t kTypeDword = 4;
constexpr std::uint32_t kTypeMultiString = 7;

// A file larger than this is left out (a registry export is far smaller).
constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

struct Value {
  std::string name;
  std::uint32_t type = kTypeString;
  std::string data;  // as RegQueryValueExA returns it
  bool erase = false;
};

struct Section {
  std::string path;  // below HKEY_LOCAL_MACHINE, components joined by '\'
  bool localMachine = false;
  bool erase = false;
  std::vector<Value> values;
};

struct ParseError {
  int line = 0;
  std::string message;
};

// Parses the bytes of one file.  On failure nothing of the file is usable.
bool parse(const std::string& bytes, std::vector<Section>* sections, ParseError* error);

struct Key {
  std::vector<Value> values;  // in the order of first appearance
  // The value of that name in any letter case, or null.
  const Value* value(const std::string& name) const;

  std::unordered_map<std::string, std::size_t> positions;  // folded name -> index in values
  std::size_t erased = 0;  // values marked erased while a file is applied
};

// The merged view of several files: later files override earlier ones value by value.
class Hive {
 public:
  void apply(const std::vector<Section>& sections);
  // Null when no such key exists; a key exists when it, or a key below it, was named.
  const Key* find(const std::string& path) const;

 private:
  std::map<std::string, Key> keys_;  // by path in lower case
};

// The files named by REVBRIDGE_REGISTRY (colon-separated files or folders of
// *.reg files), or the folder /etc/revbridge/registry.d when it is unset.
std::vector<std::string> registryFiles();
extern const char kDefaultRegistryFolder[];

// One registry file as it was read.
struct FileReport {
  std::string path;
  int line = 0;         // where the problem is; 0 when it concerns the whole file
  std::string problem;  // why the file was left out; empty when it was used
};

// The registry made of every file: a file that cannot be read or parsed is
// left out whole, and its report says why.
struct Snapshot {
  Hive hive;
  std::vector<FileReport> files;
};

// Reads and merges every registry file now.
std::shared_ptr<const Snapshot> loadSnapshot();

// The registry as the files are now.  While every file keeps its identity
// (device, inode), size and times, the snapshot read before is handed out
// again without parsing; a file changed in the last seconds before it was
// read is read again at the next call, as the file system's clock may not
// have moved for a second change.  Safe to call from several threads.
std::shared_ptr<const Snapshot> currentSnapshot();

// Lower-cases ASCII letters, the way key paths and value names compare.
std::string foldCase(const std::string& text);

}  // namespace regfile
}  // namespace platform
