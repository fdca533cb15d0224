// SPDX-License-Identifier: Apache-2.0
#include "platform/posix/reg_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>

#include "platform/ascii.h"
#include "platform/utf16.h"

namespace platform {
namespace regfile {
namespace {

// Reads Windows registry export files into an in-memory hive for HKEY_LOCAL_MACHINE. registryFiles
// lists the files, readFile loads each one under a size limit, parse turns its bytes into
// sections, and Hive::apply lays these over what earlier files left, so the order of the files
// decides which value wins. The result is a snapshot with a report for each file; a file that
// fails adds a problem and no keys. currentSnapshot keeps the last snapshot under a mutex and
// returns it while the file stamps stay equal; loadSnapshot reads afresh.
const char kVersion5[] = "Windows Registry Editor Version 5.00";
// Under this header the hex data of expandable and multi-string values is kept byte for byte;
// under version 5 it is UTF-16LE.
const char kVersion4[] = "REGEDIT4";
const char kLocalMachine[] = "HKEY_LOCAL_MACHINE";
// Sections under these roots are parsed, so their mistakes are reported, but Hive::apply skips
// them.
const char* const kOtherHives[] = {"HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS",
                                   "HKEY_CURRENT_CONFIG"};

// UTF-16LE bytes to UTF-8; false for an odd length or an unpaired surrogate.
bool utf16leToUtf8(const std::string& bytes, std::string* out) {
  if (bytes.size() % 2 != 0) return false;
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    // Low byte first: the bytes 41 00 give 0x0041. Without the casts to unsigned char, a byte from
    // 0x80 up could be sign-extended into the other half.
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return utf16ToUtf8(units.data(), units.size(), out);
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string trim(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// -1 for anything else, which ends a number in hexNumber and is an error in hexBytes.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A cursor over one logical line. pos_ never passes the end of the text; compare in takeWord would
// throw beyond it. A method that fails leaves the cursor where it stopped, so the caller gives up
// on the line.
class LineParser {
 public:
  LineParser(const std::string& text, std::size_t pos) : text_(&text), pos_(pos) {}

  std::size_t pos() const { return pos_; }
  bool atEnd() const { return pos_ >= (*text_).size(); }
  void skipBlanks() {
    while (!atEnd() && ((*text_)[pos_] == ' ' || (*text_)[pos_] == '\t')) ++pos_;
  }
  bool take(char c) {
    if (atEnd() || (*text_)[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // Moves only on a full match, so the caller can try one word after another from the same place.
  bool takeWord(const char* word) {
    if ((*text_).compare(pos_, std::char_traits<char>::length(word), word) != 0) return false;
    pos_ += std::char_traits<char>::length(word);
    return true;
  }

  // A quoted text with the escapes \\ and \".
  bool quoted(std::string* out, std::string* error) {
    if (!take('"')) {
      *error = "expected '\"'";
      return false;
    }
    out->clear();
    while (!atEnd()) {
      char c = (*text_)[pos_++];
      if (c == '"') return true;
      if (c == '\\') {
        // The end is tested first, so a backslash as the last character is an error and not a read
        // past the text.
        if (atEnd() || ((*text_)[pos_] != '\\' && (*text_)[pos_] != '"')) {
          *error = "unknown escape in quoted text (write \\\\ for a backslash)";
          return false;
        }
        c = (*text_)[pos_++];
      }
      out->push_back(c);
    }
    *error = "unterminated quoted text";
    return false;
  }

  // Comma-separated two-digit hex bytes, possibly empty.
  bool hexBytes(std::string* out, std::string* error) {
    out->clear();
    skipBlanks();
    if (atEnd()) return true;
    for (;;) {
      skipBlanks();
      if (atEnd()) {
        *error = "expected a hex byte";
        return false;
      }
      int high = hexDigit((*text_)[pos_]);
      // A lone last digit gives -1 and so the same error as a bad one: "0" fails where "00"
      // passes.
      int low = pos_ + 1 < (*text_).size() ? hexDigit((*text_)[pos_ + 1]) : -1;
      if (high < 0 || low < 0) {
        *error = "expected a hex byte";
        return false;
      }
      // The digits 4 and 1 give 4 * 16 + 1 = 65, the byte 0x41.
      out->push_back(static_cast<char>(high * 16 + low));
      pos_ += 2;
      skipBlanks();
      if (atEnd()) return true;
      if (!take(',')) {
        *error = "expected ',' between hex bytes";
        return false;
      }
      skipBlanks();
      if (atEnd()) return true;  // a trailing comma is allowed
    }
  }

  bool hexNumber(std::uint32_t* value, int maxDigits, std::string* error) {
    int digits = 0;
    std::uint32_t result = 0;
    while (!atEnd() && hexDigit((*text_)[pos_]) >= 0) {
      // With a limit of 8 digits the value stays within FFFFFFFF, so the multiplication loses no
      // bits. Leading zeros count as digits too.
      if (++digits > maxDigits) {
        *error = "hex number too long";
        return false;
      }
      result = result * 16 + static_cast<std::uint32_t>(hexDigit((*text_)[pos_++]));
    }
    if (digits == 0) {
      *error = "expected a hex number";
      return false;
    }
    *value = result;
    return true;
  }

 private:
  // A pointer and not a reference, so that parseValueLine can assign one parser to another. The
  // text must outlive the parser.
  const std::string* text_;
  std::size_t pos_;
};

// Splits into logical lines: CR LF or LF ends a line, and a value line of
// hex data ending in a backslash continues on the next one.  Each piece is
// appended as it comes, so a long list costs no more than its length.
struct Line {
  // Counted from 1, the first physical line of the logical one; an error anywhere in a continued
  // value is reported there.
  int number;
  std::string text;
};

std::vector<Line> logicalLines(const std::string& text) {
  std::vector<Line> lines;
  int number = 0;
  bool continuing = false;
  bool hexValue = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::size_t length = end - pos;
    if (length > 0 && text[end - 1] == '\r') --length;
    std::size_t begin = pos;
    pos = end + 1;
    ++number;
    if (continuing) {
      std::size_t first = text.find_first_not_of(" \t", begin);
      // The search runs on past the line end, so on a blank continuation line it would find text
      // of a later one; the clamp makes such a line append nothing.
      if (first == std::string::npos || first > begin + length) first = begin + length;
      lines.back().text.append(text, first, begin + length - first);
    } else {
      lines.push_back(Line{number, text.substr(begin, length)});
      // Only value lines of hex data continue; a backslash at the end of a
      // comment, a quoted text or a section name does not.
      const std::string& line = lines.back().text;
      std::size_t first = line.find_first_not_of(" \t");
      // Decided on the first physical line and kept for those that continue it, as they hold bytes
      // without a "=hex" of their own.
      hexValue = first != std::string::npos && line[first] != ';' && line[first] != '[' &&
                 line.find("=hex") != std::string::npos;
    }
    std::string& current = lines.back().text;
    std::size_t last = current.find_last_not_of(" \t");
    continuing = hexValue && last != std::string::npos && current[last] == '\\';
    if (continuing) current.resize(last);
  }
  return lines;
}

// Reads a quoted name, or @ for the unnamed value, and then lets the first characters after '='
// choose the form: a minus deletes, a quote starts a string, then come dword: and hex. On failure
// the value may be half filled, and parse drops it.
bool parseValueLine(const std::string& text, bool unicode, Value* value, std::string* error) {
  LineParser p(text, 0);
  p.skipBlanks();
  if (p.take('@')) {
    value->name.clear();
  } else if (!p.quoted(&value->name, error)) {
    return false;
  }
  p.skipBlanks();
  if (!p.take('=')) {
    *error = "expected '=' after the value name";
    return false;
  }
  p.skipBlanks();
  if (p.take('-')) {
    value->erase = true;
  } else if (p.take('"')) {
    // take has consumed the opening quote, which quoted expects to find, so a second parser starts
    // one character back and p then continues from its place.
    LineParser q(text, p.pos() - 1);
    if (!q.quoted(&value->data, error)) return false;
    // The terminator is part of the data: "ab" is stored as three bytes.
    value->data.push_back('\0');
    value->type = kTypeString;
    p = q;
  } else if (p.takeWord("dword:")) {
    std::uint32_t number = 0;
    if (!p.hexNumber(&number, 8, error)) return false;
    value->type = kTypeDword;
    value->data.clear();
    // Least significant byte first: dword:00000102 becomes the bytes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
      value->data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
  } else if (p.takeWord("hex")) {
    // Binary unless a number in parentheses, itself in hex, names another type; that number is not
    // checked against the known types.
    std::uint32_t type = kTypeBinary;
    if (p.take('(')) {
      if (!p.hexNumber(&type, 8, error)) return false;
      if (!p.take(')')) {
        *error = "expected ')' after the value type";
        return false;
      }
    }
    if (!p.take(':')) {
      *error = "expected ':' after hex";
      return false;
    }
    std::string bytes;
    if (!p.hexBytes(&bytes, error)) return false;
    value->type = type;
    // Only these two types are converted, and no terminator is added, unlike in the quoted form;
    // the data has to bring its own.
    if (unicode && (type == kTypeExpandString || type == kTypeMultiString)) {
      if (!utf16leToUtf8(bytes, &value->data)) {
        *error = "text value is not valid UTF-16LE";
        return false;
      }
    } else {
      value->data = bytes;
    }
  } else {
    *error = "unknown value type";
    return false;
  }
  p.skipBlanks();
  if (!p.atEnd() && !p.take(';')) {
    *error = "unexpected text after the value";
    return false;
  }
  return true;
}

// Splits a bracketed name into root key and path: [-HKEY_LOCAL_MACHINE\Software\A] sets erase and
// gives the path Software\A. The caller has already seen the '['. The path keeps its spelling, as
// apply does the folding.
bool parseSection(const std::string& text, Section* section, std::string* error) {
  std::string inner = trim(text);
  if (inner.size() < 2 || inner.back() != ']') {
    *error = "expected ']' at the end of the key name";
    return false;
  }
  inner = inner.substr(1, inner.size() - 2);
  if (!inner.empty() && inner[0] == '-') {
    section->erase = true;
    inner.erase(0, 1);
  }
  std::string hive = inner.substr(0, inner.find('\\'));
  // Without a backslash the name is the root key alone and the path is empty; with erase set,
  // apply then clears the whole hive.
  std::string rest = hive.size() < inner.size() ? inner.substr(hive.size() + 1) : std::string();
  // Root keys are compared exactly, case included, unlike the path below them.
  if (hive == kLocalMachine) {
    section->localMachine = true;
  } else if (std::find(std::begin(kOtherHives), std::end(kOtherHives), hive) ==
             std::end(kOtherHives)) {
    *error = "unknown root key '" + hive + "'";
    return false;
  }
  while (!rest.empty() && rest.back() == '\\') rest.pop_back();
  if (rest.find("\\\\") != std::string::npos) {
    *error = "empty key name in path";
    return false;
  }
  section->path = rest;
  return true;
}

}  // namespace

// Key paths and value names go through this one folding both when stored and when looked up; a
// name folded in another way would miss its entry.
std::string foldCase(const std::string& text) { return foldAscii(text); }

// Fills sections in file order and stops at the first error, leaving the earlier sections in
// place, so a caller must ignore them on false. A byte order mark selects UTF-16LE or UTF-8 and is
// cut off; without one the bytes are taken as they are.
bool parse(const std::string& raw, std::vector<Section>* sections, ParseError* error) {
  std::string text;
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
      static_cast<unsigned char>(raw[1]) == 0xFE) {
    if (!utf16leToUtf8(raw.substr(2), &text)) {
      *error = ParseError{0, "file is not valid UTF-16LE"};
      return false;
    }
  } else if (startsWith(raw, "\xEF\xBB\xBF")) {
    text = raw.substr(3);
  } else {
    text = raw;
  }

  sections->clear();
  bool sawHeader = false;
  bool unicode = false;
  for (const Line& line : logicalLines(text)) {
    std::string content = trim(line.text);
    if (content.empty() || content[0] == ';') continue;
    std::string message;
    // The first line that is neither blank nor a comment has to be a header, so comments may stand
    // above it.
    if (!sawHeader) {
      if (content == kVersion5) {
        unicode = true;
      } else if (content != kVersion4) {
        *error = ParseError{line.number,
                            "expected \"" + std::string(kVersion5) + "\" or \"" + kVersion4 + "\""};
        return false;
      }
      sawHeader = true;
      continue;
    }
    if (content[0] == '[') {
      Section section;
      if (!parseSection(content, &section, &message)) {
        *error = ParseError{line.number, message};
        return false;
      }
      sections->push_back(std::move(section));
      continue;
    }
    if (sections->empty()) {
      *error = ParseError{line.number, "value outside a key section"};
      return false;
    }
    Value value;
    if (!parseValueLine(content, unicode, &value, &message)) {
      *error = ParseError{line.number, message};
      return false;
    }
    // apply never looks at the values of a deleting section, so one given there is refused and not
    // lost in silence.
    if (sections->back().erase) {
      *error = ParseError{line.number, "value in a section that deletes its key"};
      return false;
    }
    sections->back().values.push_back(std::move(value));
  }
  // Reached without a header only when each line was blank or a comment, hence the message.
  if (!sawHeader) {
    *error = ParseError{1, "empty file"};
    return false;
  }
  return true;
}

// Null when the key has no such value. The pointer goes into values, so it holds only while the
// key is neither changed nor destroyed.
const Value* Key::value(const std::string& name) const {
  auto found = positions.find(foldCase(name));
  return found != positions.end() ? &values[found->second] : nullptr;
}

namespace {

// Drops the values marked erased and renumbers the rest, keeping their order.
void compact(Key* key) {
  std::vector<Value> kept;
  kept.reserve(key->values.size() - key->erased);
  key->positions.clear();
  for (Value& value : key->values) {
    if (value.erase) continue;
    // kept.size() is the index the value is about to get, and its name is still needed here, so
    // this comes before the move.
    key->positions.emplace(foldCase(value.name), kept.size());
    kept.push_back(std::move(value));
  }
  key->values = std::move(kept);
  key->erased = 0;
}

}  // namespace

// Sections take effect in file order, so a key deleted and then named again starts out empty.
// keys_ is sorted by folded path, which the range deletion here and the search in find depend on.
// In each key, positions maps a folded name to its index in values; a value marked as erased has
// no entry there.
void Hive::apply(const std::vector<Section>& sections) {
  std::vector<std::string> withErased;  // paths, as an erased key's node goes away
  for (const Section& section : sections) {
    if (!section.localMachine) continue;
    std::string folded = foldCase(section.path);
    if (section.erase) {
      if (folded.empty()) {
        keys_.clear();
      } else {
        // The key itself, then the keys below it: "a\b\..." sorts from
        // "a\b\" up to "a\b]", as ']' follows '\'.
        keys_.erase(folded);
        keys_.erase(keys_.lower_bound(folded + "\\"), keys_.lower_bound(folded + "]"));
      }
      continue;
    }
    // Creates the key even for a section without values, so find reports it as existing.
    Key& key = keys_[folded];
    for (const Value& value : section.values) {
      std::string name = foldCase(value.name);
      auto existing = key.positions.find(name);
      if (value.erase) {
        if (existing == key.positions.end()) continue;
        // Marked now and dropped once the file is applied, so that many
        // deletions cost no more than one pass.
        key.values[existing->second].erase = true;
        key.positions.erase(existing);
        // Listed as the count leaves zero, so once for each key, unless the key is deleted and
        // made again in the same file; the test for erased > 0 below passes over the second entry.
        if (key.erased++ == 0) withErased.push_back(folded);
      } else if (existing != key.positions.end()) {
        // New type and data take the old place in the list under the first spelling: "Path"
        // followed by "PATH" leaves one value, named "Path".
        Value& kept = key.values[existing->second];
        std::string spelling = std::move(kept.name);
        kept = value;
        kept.name = std::move(spelling);
      } else {
        // The index is the size before push_back. A value deleted and set again in one file also
        // lands here, behind its marked old entry, which compact then drops.
        key.positions.emplace(std::move(name), key.values.size());
        key.values.push_back(value);
      }
    }
  }
  for (const std::string& path : withErased) {
    // A later section may have deleted the key since it was listed.
    auto found = keys_.find(path);
    if (found != keys_.end() && found->second.erased > 0) compact(&found->second);
  }
}
const Key* Hive::find(const std::string& path) const {
  // One empty key shared by all callers, so the address says nothing about which key was asked
  // for.
  static const Key kImplied;
  std::string folded = foldCase(path);
  auto exact = keys_.find(folded);
  if (exact != keys_.end()) return &exact->second;
  // A parent of a named key exists without values of its own, as the keys
  // that an import creates on the way do.
  std::string prefix = folded.empty() ? folded : folded + "\\";
  // The first path not sorted before the prefix settles it: for "a" the prefix is "a\", which
  // "a\b" begins with and "ab" does not.
  auto below = keys_.lower_bound(prefix);
  if (below != keys_.end() && below->first.compare(0, prefix.size(), prefix) == 0) return &kImplied;
  // The root exists even in an empty hive.
  return folded.empty() ? &kImplied : nullptr;
}

const char kDefaultRegistryFolder[] = "/etc/revbridge/registry.d";

// Expands a colon-separated list of files and folders. An unset variable means the default folder,
// while one set to nothing gives no files. Entries that cannot be found are passed over without a
// report, and folders are not searched deeper.
std::vector<std::string> registryFiles() {
  const char* setting = std::getenv("REVBRIDGE_REGISTRY");
  std::string paths = setting != nullptr ? setting : kDefaultRegistryFolder;
  std::vector<std::string> files;
  std::size_t start = 0;
  while (start <= paths.size()) {
    std::size_t end = paths.find(':', start);
    if (end == std::string::npos) end = paths.size();
    std::string path = paths.substr(start, end - start);
    start = end + 1;
    if (path.empty()) continue;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) continue;
    if (!S_ISDIR(info.st_mode)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::string> inFolder;
    // Closed on every path, a failed allocation of a name too.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), &closedir);
    if (dir != nullptr) {
      while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        // Longer than four characters, so a file named just ".reg" is left out.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".reg") == 0) {
          inFolder.push_back(path + "/" + name);
        }
      }
    }
    // readdir promises no order. Sorting makes 20-b.reg apply after 10-a.reg and so win over it;
    // the entries of the list itself keep the order they were given in.
    std::sort(inFolder.begin(), inFolder.end());
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }
  return files;
}

namespace {

// What a registry file was when it was read: a file of the same name with
// the same stamp holds the same bytes.
struct Stamp {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
};

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Device and inode tell apart a file that was replaced by renaming another over it, even at the
// same size and modification time.
bool operator==(const Stamp& a, const Stamp& b) {
  return a.path == b.path && a.device == b.device && a.inode == b.inode && a.mode == b.mode &&
         a.size == b.size && sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed);
}

Stamp stampOf(const std::string& path, const struct stat& info) {
  Stamp stamp;
  stamp.path = path;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.mode = info.st_mode;
  stamp.size = info.st_size;
  stamp.modified = info.st_mtim;
  stamp.changed = info.st_ctim;
  return stamp;
}

// Stamps of the files as they are now; a file gone since it was listed
// gets an empty stamp.
std::vector<Stamp> stampsOf(const std::vector<std::string>& files) {
  std::vector<Stamp> stamps;
  stamps.reserve(files.size());
  for (const std::string& file : files) {
    struct stat info {};
    if (stat(file.c_str(), &info) == 0) {
      stamps.push_back(stampOf(file, info));
    } else {
      // Each file keeps its stamp, in the order of the list, so that the comparison with the
      // cached stamps lines up.
      stamps.emplace_back();
      stamps.back().path = file;
    }
  }
  return stamps;
}

// Closes the descriptor on every return from readFile. Copying is off, as two owners would close
// the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads one regular file of at most kMaxFileSize bytes.  Anything else (a
// FIFO, a device, a folder) is not opened for reading at all, so it can
// neither block nor run on without end.
bool readFile(const std::string& path, std::string* bytes, Stamp* stamp, std::string* problem) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    *problem = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  *stamp = stampOf(path, info);
  if (!S_ISREG(info.st_mode)) {
    *problem = "not a regular file";
    return false;
  }
  // O_NONBLOCK: should the name have become a FIFO since, open does not wait for a writer.
  Descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // Looked at again through the descriptor: the name may lead to another file by now, and the
  // stamp must describe the one that is read.
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0) {
    *problem = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  *stamp = stampOf(path, info);
  if (!S_ISREG(info.st_mode)) {
    *problem = "not a regular file";
    return false;
  }
  const std::string tooLarge = "larger than " + std::to_string(kMaxFileSize >> 20) + " MiB";
  // Refuses a large file before memory is reserved for it.
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxFileSize) {
    *problem = tooLarge;
    return false;
  }
  bytes->clear();
  bytes->reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *problem = std::string("cannot be read: ") + std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    // The file may grow while it is read.
    if (bytes->size() + static_cast<std::size_t>(got) > kMaxFileSize) {
      *problem = tooLarge;
      return false;
    }
    bytes->append(buffer, static_cast<std::size_t>(got));
  }
}

// lock guards the other three members, which are replaced together.
struct Cache {
  std::mutex lock;
  std::shared_ptr<const Snapshot> snapshot;
  std::vector<Stamp> stamps;  // of the files the snapshot was read from
  bool reusable = false;      // no file was changed shortly before it was read
};

// Built on the first call, and only once even when several threads make it together.
Cache& cache() {
  static Cache instance;
  return instance;
}

// A file modified within this many seconds of its reading may be modified
// again without its time moving (the file system's clock is coarse); the
// change time, also compared, covers a modification time set back by hand.
constexpr time_t kSettleSeconds = 2;

// Reads the files in order into one new hive. A file is applied only after all of it has parsed,
// so a broken one changes nothing and the others still count. Failed files get a stamp too, so
// that a later repair shows up as a difference.
std::shared_ptr<const Snapshot> readSnapshot(const std::vector<std::string>& files,
                                             std::vector<Stamp>* stamps, bool* settled) {
  auto snapshot = std::make_shared<Snapshot>();
  stamps->clear();
  *settled = true;
  timespec now{};
  // Taken before the first read, so a file written while the reading goes on counts as recent too.
  clock_gettime(CLOCK_REALTIME, &now);
  for (const std::string& file : files) {
    FileReport report;
    report.path = file;
    Stamp stamp;
    stamp.path = file;
    std::string bytes;
    std::vector<Section> sections;
    ParseError error;
    if (!readFile(file, &bytes, &stamp, &report.problem)) {
      // reported below
    } else if (!parse(bytes, &sections, &error)) {
      report.line = error.line;
      report.problem = error.message;
    } else {
      snapshot->hive.apply(sections);
    }
    // With now at 100, a file modified at 99 is unsettled and one at 98 is settled. A file that
    // could not be found keeps time 0 and does not prevent reuse.
    if (stamp.modified.tv_sec > now.tv_sec - kSettleSeconds) *settled = false;
    stamps->push_back(stamp);
    snapshot->files.push_back(std::move(report));
  }
  return snapshot;
}

}  // namespace

std::shared_ptr<const Snapshot> loadSnapshot() {
  std::vector<Stamp> stamps;
  bool settled = false;
  return readSnapshot(registryFiles(), &stamps, &settled);
}

// The lock is held while the files are read, so threads arriving meanwhile wait and may then share
// the result. Replacing the snapshot leaves the old one alive for callers that still hold it.
std::shared_ptr<const Snapshot> currentSnapshot() {
  std::vector<std::string> files = registryFiles();
  std::vector<Stamp> now = stampsOf(files);
  Cache& shared = cache();
  std::lock_guard<std::mutex> guard(shared.lock);
  // An unsettled snapshot is not reused: the next call reads again, even when the stamps are
  // equal.
  if (shared.snapshot != nullptr && shared.reusable && shared.stamps == now) {
    return shared.snapshot;
  }
  bool settled = false;
  std::vector<Stamp> stamps;
  std::shared_ptr<const Snapshot> fresh = readSnapshot(files, &stamps, &settled);
  shared.snapshot = fresh;
  // These stamps come from the reading itself and not from now, so they describe the bytes in the
  // snapshot even if a file changed in between.
  shared.stamps = std::move(stamps);
  shared.reusable = settled;
  return fresh;
}

}  // namespace regfile
}  // namespace platform
