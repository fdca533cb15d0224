// SPDX-License-Identifier: Apache-2.0
// The reader of svn's XML on any input, whole and cut in two at a point the
// input's first byte chooses: it reads or refuses, within its bounds, and
// both ways give the same events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "providers/common/xml_reader.h"

namespace {

class Trace : public providers::XmlHandler {
 public:
  void start(const std::string& name, const providers::XmlAttributes& attributes) override {
    events += '<' + name;
    for (const auto& attribute : attributes)
      events += ' ' + attribute.first + '=' + attribute.second;
  }
  void end(const std::string& name, const std::string& text) override {
    if (text.size() > providers::XmlReader::kMaxText) std::abort();
    events += '>' + text + "</" + name;
  }
  std::string events;
};

bool read(const std::uint8_t* data, std::size_t size, std::size_t cut, std::string* events) {
  Trace trace;
  providers::XmlReader reader(trace);
  const char* text = reinterpret_cast<const char*>(data);
  bool ok = reader.feed(text, cut) && reader.feed(text + cut, size - cut) && reader.finish();
  *events = trace.events;
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t cut = data[0] % size;
  std::string whole, pieces;
  bool a = read(data + 1, size - 1, 0, &whole);
  bool b = read(data + 1, size - 1, cut > 0 ? cut - 1 : 0, &pieces);
  if (a != b || whole != pieces) std::abort();
  return 0;
}
