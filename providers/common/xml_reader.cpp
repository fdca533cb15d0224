// SPDX-License-Identifier: Apache-2.0
#include "providers/common/xml_reader.h"

#include <cstring>

namespace providers {
namespace {

// Reads XML that arrives in pieces and reports it to a handler as start and end calls. feed() adds
// bytes to pending_ and drain() takes whole tokens from it: tags go to tag(), character data
// through appendText() to decode(), which turns references into UTF-8. open_ and texts_ are stacks
// that grow and shrink together, one entry for each open element. The first failure ends the
// reading for good, and finish() has to follow the last piece to tell whether the document was
// whole.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool nameEnds(char c) { return isSpace(c) || c == '/' || c == '>' || c == '='; }

// Four bytes are enough for the last case, since decode() refuses codes above 0x10FFFF before it
// calls this. U+20AC takes the three-byte case: E2 from its top 4 bits, then 82 and AC from 6 bits
// each.
void appendUtf8(unsigned long code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The end of a tag that starts at `from` ('<'): the '>' outside quotes, or npos.
std::size_t tagEnd(const std::string& text, std::size_t from) {
  char quote = 0;
  for (std::size_t i = from + 1; i < text.size(); ++i) {
    char c = text[i];
    // Inside quotes only the same quote character counts, so the '>' in a value such as "x>y" does
    // not end the tag.
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string::npos;
}

}  // namespace

// The result refers into `attributes` or to `otherwise` itself, so both must outlive its use; a
// temporary passed as `otherwise` is gone after the full expression. Of two attributes with one
// name the first wins.
const std::string& attributeOf(const XmlAttributes& attributes, const char* name,
                               const std::string& otherwise) {
  for (const auto& attribute : attributes) {
    if (attribute.first == name) return attribute.second;
  }
  return otherwise;
}

// Returns false so that callers can fail and return in one statement. The first reason is kept,
// and the unread input is dropped because feed() takes no more.
bool XmlReader::fail(const char* why) {
  if (!failed_) {
    failed_ = true;
    error_ = why;
  }
  pending_.clear();
  return false;
}

// The handler may already have had calls for earlier elements when this returns false; what it
// gathered is then only part of a document.
bool XmlReader::feed(const char* data, std::size_t size) {
  if (failed_) return false;
  pending_.append(data, size);
  return drain();
}

bool XmlReader::finish() {
  if (failed_) return false;
  // Blanks after the root element stay in pending_, as drain() reads text only up to a following
  // '<'; they are no error. Anything else left is a token that never ended.
  if (pending_.find_first_not_of(" \t\r\n") != std::string::npos) return fail("the XML ends early");
  if (!seenRoot_ || !rootClosed_) return fail("the XML ends early");
  return true;
}

// Needs the whole run of text or the whole attribute value: a reference cut in two would be
// refused. On failure `out` may already hold the part before the bad reference.
bool XmlReader::decode(const char* data, std::size_t size, std::string* out) {
  const char* end = data + size;
  while (data < end) {
    const char* amp =
        static_cast<const char*>(std::memchr(data, '&', static_cast<std::size_t>(end - data)));
    if (amp == nullptr) {
      out->append(data, end);
      return true;
    }
    out->append(data, amp);
    const char* semicolon =
        static_cast<const char*>(std::memchr(amp, ';', static_cast<std::size_t>(end - amp)));
    // Counted from '&' to ';', so a name has at most 11 characters. The highest code written as
    // &#x10FFFF; has 9 between the two and fits; more leading zeros than that leaves room for are
    // refused.
    if (semicolon == nullptr || semicolon - amp > 12) return fail("a bad entity reference");
    std::string entity(amp + 1, semicolon);
    if (entity == "amp") {
      out->push_back('&');
    } else if (entity == "lt") {
      out->push_back('<');
    } else if (entity == "gt") {
      out->push_back('>');
    } else if (entity == "quot") {
      out->push_back('"');
    } else if (entity == "apos") {
      out->push_back('\'');
    } else if (entity.size() >= 2 && entity[0] == '#') {
      bool hex = entity[1] == 'x';
      std::size_t digits = hex ? 2 : 1;
      if (digits >= entity.size()) return fail("a bad character reference");
      unsigned long code = 0;
      for (std::size_t i = digits; i < entity.size(); ++i) {
        char c = entity[i];
        int value = c >= '0' && c <= '9'          ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
        if (value < 0) return fail("a bad character reference");
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(value);
        // Checked after each digit, so code is at most 0x10FFFF before the next multiplication and
        // cannot overflow, even in 32 bits.
        if (code > 0x10FFFF) return fail("a bad character reference");
      }
      if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
        return fail("a bad character reference");
      }
      appendUtf8(code, out);
    } else {
      return fail("an unknown entity");
    }
    data = semicolon + 1;
  }
  return true;
}

bool XmlReader::appendText(const char* data, std::size_t size) {
  if (open_.empty()) {
    for (std::size_t i = 0; i < size; ++i) {
      if (!isSpace(data[i])) return fail("text outside the document's element");
    }
    return true;
  }
  // One element's text can come in several runs, split by child elements, comments or CDATA. They
  // are joined here, and kMaxText bounds the sum.
  std::string& text = texts_.back();
  if (!decode(data, size, &text)) return false;
  if (text.size() > kMaxText) return fail("a text longer than the reader takes");
  return true;
}

// Handles one start, end or empty-element tag. An end tag must name the innermost open element;
// its text is moved out and both stacks are popped before the handler is called. A start tag is
// reported only once its attributes have been read and the depth checked.
bool XmlReader::tag(const std::string& token) {
  // token: what lies between '<' and '>'.
  if (!token.empty() && token[0] == '/') {
    std::size_t end = token.size();
    while (end > 1 && isSpace(token[end - 1])) --end;
    std::string name = token.substr(1, end - 1);
    if (open_.empty() || open_.back() != name) return fail("an end tag that closes nothing open");
    std::string text = std::move(texts_.back());
    open_.pop_back();
    texts_.pop_back();
    handler_.end(name, text);
    if (open_.empty()) rootClosed_ = true;
    return true;
  }
  bool empty = !token.empty() && token.back() == '/';
  std::size_t size = empty ? token.size() - 1 : token.size();
  std::size_t i = 0;
  while (i < size && !nameEnds(token[i])) ++i;
  if (i == 0) return fail("a tag without a name");
  std::string name = token.substr(0, i);
  XmlAttributes attributes;
  for (;;) {
    std::size_t before = i;
    while (i < size && isSpace(token[i])) ++i;
    if (i >= size) break;
    // Catches a value followed directly by the next name, as in a="1"b="2", and a stray '/' or '='
    // after the tag's name.
    if (i == before) return fail("attributes without a blank between them");
    std::size_t start = i;
    while (i < size && !nameEnds(token[i])) ++i;
    if (i == start) return fail("a bad attribute");
    std::string key = token.substr(start, i - start);
    while (i < size && isSpace(token[i])) ++i;
    if (i >= size || token[i] != '=') return fail("an attribute without a value");
    ++i;
    while (i < size && isSpace(token[i])) ++i;
    if (i >= size || (token[i] != '"' && token[i] != '\'')) return fail("an unquoted attribute");
    char quote = token[i++];
    std::size_t close = token.find(quote, i);
    if (close == std::string::npos || close >= size) return fail("an unclosed attribute");
    std::string value;
    // Looked for in the raw value, before decoding, so that a '<' written as &lt; is still
    // accepted.
    if (token.find('<', i) < close) return fail("a '<' in an attribute");
    if (!decode(token.data() + i, close - i, &value)) return false;
    attributes.emplace_back(std::move(key), std::move(value));
    i = close + 1;
  }
  if (open_.empty()) {
    if (seenRoot_) return fail("a second document element");
    seenRoot_ = true;
  }
  // With 64 elements open a further one is refused, even an empty one that would never be pushed.
  if (open_.size() >= kMaxDepth) return fail("elements nested deeper than the reader takes");
  handler_.start(name, attributes);
  if (empty) {
    handler_.end(name, std::string());
    if (open_.empty()) rootClosed_ = true;
  } else {
    open_.push_back(std::move(name));
    texts_.emplace_back();
  }
  return true;
}

// Works through pending_ with `at` as the start of the next token and erases what was read only on
// leaving, not after each token. A token without its end stays and is looked at again from its
// start when the next piece comes.
bool XmlReader::drain() {
  std::size_t at = 0;
  // Keeps the unfinished token at the front of pending_ and returns true to ask for more input,
  // unless the token has already outgrown `bound`. This is what stops a token that never ends from
  // filling memory.
  auto waitFor = [&](std::size_t bound, const char* why) {
    pending_.erase(0, at);
    return pending_.size() > bound ? fail(why) : true;
  };
  while (at < pending_.size()) {
    if (pending_[at] != '<') {
      std::size_t next = pending_.find('<', at);
      if (next == std::string::npos) {
        // Text whose end has not come: kept whole so that no entity is cut.
        return waitFor(kMaxText, "a text longer than the reader takes");
      }
      if (rootClosed_ && pending_.find_first_not_of(" \t\r\n", at) < next) {
        return fail("text after the document's element");
      }
      if (!appendText(pending_.data() + at, next - at)) return false;
      at = next;
      continue;
    }
    if (pending_.size() - at < 9) {
      // Too short to tell a comment or CDATA section from a tag.
      if (pending_.compare(at, 2, "<!") == 0 || pending_.compare(at, 2, "<?") == 0 ||
          tagEnd(pending_, at) == std::string::npos) {
        return waitFor(kMaxTag, "a tag longer than the reader takes");
      }
    }
    if (pending_.compare(at, 9, "<![CDATA[") == 0) {
      std::size_t end = pending_.find("]]>", at + 9);
      if (end == std::string::npos) return waitFor(kMaxText, "a CDATA section too long");
      if (open_.empty()) return fail("CDATA outside the document's element");
      // Taken as it stands, without decode(): an '&' in a CDATA section is plain text.
      texts_.back().append(pending_, at + 9, end - at - 9);
      if (texts_.back().size() > kMaxText) return fail("a text longer than the reader takes");
      at = end + 3;
      continue;
    }
    if (pending_.compare(at, 4, "<!--") == 0) {
      std::size_t end = pending_.find("-->", at + 4);
      if (end == std::string::npos) return waitFor(kMaxTag, "a comment too long");
      at = end + 3;
      continue;
    }
    if (pending_.compare(at, 2, "<!") == 0) return fail("a document type, which svn never writes");
    if (pending_.compare(at, 2, "<?") == 0) {
      std::size_t end = pending_.find("?>", at + 2);
      if (end == std::string::npos) return waitFor(kMaxTag, "a declaration too long");
      if (seenRoot_) return fail("a declaration inside the document");
      at = end + 2;
      continue;
    }
    std::size_t end = tagEnd(pending_, at);
    if (end == std::string::npos) return waitFor(kMaxTag, "a tag longer than the reader takes");
    // waitFor() bounds only tags still unfinished; one that arrives whole within a single large
    // piece is caught here.
    if (end - at > kMaxTag) return fail("a tag longer than the reader takes");
    if (rootClosed_) return fail("a tag after the document's element");
    if (!tag(pending_.substr(at + 1, end - at - 1))) return false;
    at = end + 1;
  }
  pending_.erase(0, at);
  return true;
}

}  // namespace providers
