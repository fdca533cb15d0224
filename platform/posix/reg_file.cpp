#include "platform/posix/reg_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace platform {
namespace regfile {
namespace {

const char kVersion5[] = "Windows Registry Editor Version 5.00";
const char kVersion4[] = "REGEDIT4";
const char kLocalMachine[] = "HKEY_LOCAL_MACHINE";
const char* const kOtherHives[] = {"HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS",
                                   "HKEY_CURRENT_CONFIG"};

void appendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// UTF-16LE bytes to UTF-8; false for an odd length or an unpaired surrogate.
bool utf16leToUtf8(const std::string& bytes, std::string* out) {
  if (bytes.size() % 2 != 0) return false;
  out->clear();
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t unit = static_cast<unsigned char>(bytes[i]) |
                    static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 3 >= bytes.size()) return false;
      char32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                     static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 3])) << 8;
      if (low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
    appendUtf8(out, unit);
  }
  return true;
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

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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
      int low = pos_ + 1 < (*text_).size() ? hexDigit((*text_)[pos_ + 1]) : -1;
      if (high < 0 || low < 0) {
        *error = "expected a hex byte";
        return false;
      }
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
  const std::string* text_;
  std::size_t pos_;
};

// Splits into logical lines: CR LF or LF ends a line, and a line ending in a
// backslash outside quotes (hex lists) continues on the next one.
struct Line {
  int number;
  std::string text;
};

std::vector<Line> logicalLines(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  // A failed allocation is thrown on, not taken for the end of the text.
  in.exceptions(std::ios::badbit);
  std::string raw;
  int number = 0;
  bool continuing = false;
  while (std::getline(in, raw)) {
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string piece = continuing ? trim(raw) : raw;
    if (continuing) {
      lines.back().text += piece;
    } else {
      lines.push_back(Line{number, piece});
    }
    std::string& current = lines.back().text;
    std::string trimmed = trim(current);
    // Only value lines of hex data continue; a backslash at the end of a
    // quoted text or a section name does not.
    continuing =
        !trimmed.empty() && trimmed.back() == '\\' && trimmed.find("=hex") != std::string::npos;
    if (continuing) {
      current = trimmed.substr(0, trimmed.size() - 1);
    }
  }
  return lines;
}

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
    LineParser q(text, p.pos() - 1);
    if (!q.quoted(&value->data, error)) return false;
    value->data.push_back('\0');
    value->type = kTypeString;
    p = q;
  } else if (p.takeWord("dword:")) {
    std::uint32_t number = 0;
    if (!p.hexNumber(&number, 8, error)) return false;
    value->type = kTypeDword;
    value->data.clear();
    for (int i = 0; i < 4; ++i)
      value->data.push_back(static_cast<char>((number >> (8 * i)) & 0xFF));
  } else if (p.takeWord("hex")) {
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
  std::string rest = hive.size() < inner.size() ? inner.substr(hive.size() + 1) : std::string();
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

std::string foldCase(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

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
      sections->push_back(section);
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
    if (sections->back().erase) {
      *error = ParseError{line.number, "value in a section that deletes its key"};
      return false;
    }
    sections->back().values.push_back(value);
  }
  if (!sawHeader) {
    *error = ParseError{1, "empty file"};
    return false;
  }
  return true;
}

void Hive::apply(const std::vector<Section>& sections) {
  for (const Section& section : sections) {
    if (!section.localMachine) continue;
    std::string folded = foldCase(section.path);
    if (section.erase) {
      for (auto it = keys_.begin(); it != keys_.end();) {
        const std::string& path = it->first;
        bool below =
            folded.empty() || (path.compare(0, folded.size(), folded) == 0 &&
                               (path.size() == folded.size() || path[folded.size()] == '\\'));
        it = below ? keys_.erase(it) : std::next(it);
      }
      continue;
    }
    Key& key = keys_[folded];
    for (const Value& value : section.values) {
      std::string name = foldCase(value.name);
      auto same = [&name](const Value& v) { return foldCase(v.name) == name; };
      auto existing = std::find_if(key.values.begin(), key.values.end(), same);
      if (value.erase) {
        if (existing != key.values.end()) key.values.erase(existing);
      } else if (existing != key.values.end()) {
        std::string spelling = existing->name;
        *existing = value;
        existing->name = spelling;
      } else {
        key.values.push_back(value);
      }
    }
  }
}

const Key* Hive::find(const std::string& path) const {
  static const Key kImplied;
  std::string folded = foldCase(path);
  auto exact = keys_.find(folded);
  if (exact != keys_.end()) return &exact->second;
  // A parent of a named key exists without values of its own, as the keys
  // that an import creates on the way do.
  std::string prefix = folded.empty() ? folded : folded + "\\";
  auto below = keys_.lower_bound(prefix);
  if (below != keys_.end() && below->first.compare(0, prefix.size(), prefix) == 0) return &kImplied;
  return folded.empty() ? &kImplied : nullptr;
}

std::vector<std::string> registryFiles() {
  const char* setting = std::getenv("REVBRIDGE_REGISTRY");
  std::string paths = setting != nullptr ? setting : "/etc/revbridge/registry.d";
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
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".reg") == 0) {
          inFolder.push_back(path + "/" + name);
        }
      }
    }
    std::sort(inFolder.begin(), inFolder.end());
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }
  return files;
}

Hive loadHive(std::vector<std::string>* errors) {
  Hive hive;
  for (const std::string& file : registryFiles()) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      if (errors != nullptr) errors->push_back(file + ":0: cannot be read");
      continue;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Section> sections;
    ParseError error;
    if (!parse(bytes, &sections, &error)) {
      if (errors != nullptr)
        errors->push_back(file + ":" + std::to_string(error.line) + ": " + error.message);
      continue;
    }
    hive.apply(sections);
  }
  return hive;
}

}  // namespace regfile
}  // namespace platform
