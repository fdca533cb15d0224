// SPDX-License-Identifier: Apache-2.0
// A streaming reader of the XML svn writes with --xml: elements, attributes
// in either quote, character data, the five named entities and character
// references, the XML declaration; comments and CDATA sections are read
// and passed over, a document type is refused.  Input arrives in pieces of
// any size; every token is bounded, so a program that writes endless or
// broken XML fails the reader, never the memory.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace providers {

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

// The value of attribute `name`, or `otherwise`.
const std::string& attributeOf(const XmlAttributes& attributes, const char* name,
                               const std::string& otherwise);

class XmlHandler {
 public:
  virtual void start(const std::string& name, const XmlAttributes& attributes) = 0;
  // `text`: the character data directly inside the element, decoded.
  virtual void end(const std::string& name, const std::string& text) = 0;

 protected:
  ~XmlHandler() = default;
};

class XmlReader {
 public:
  // Bounds: one tag, and the text directly inside one element.
  static constexpr std::size_t kMaxTag = 64u << 10;
  static constexpr std::size_t kMaxText = 4u << 20;
  static constexpr std::size_t kMaxDepth = 64;

  explicit XmlReader(XmlHandler& handler) : handler_(handler) {}

  // False once the input is not XML or exceeds a bound; nothing more is read.
  bool feed(const char* data, std::size_t size);
  // True when the input was one whole document.
  bool finish();
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

 private:
  bool fail(const char* why);
  // Reads the tokens that are whole in pending_ from at; false on an error.
  bool drain();
  bool tag(const std::string& token);
  bool appendText(const char* data, std::size_t size);
  bool decode(const char* data, std::size_t size, std::string* out);

  XmlHandler& handler_;
  std::string pending_;             // input not yet read
  std::vector<std::string> open_;   // names of the open elements
  std::vector<std::string> texts_;  // their character data so far
  bool seenRoot_ = false;
  bool rootClosed_ = false;
  bool failed_ = false;
  std::string error_;
};

}  // namespace providers
