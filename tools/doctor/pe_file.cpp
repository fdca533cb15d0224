/*
 * Reads just enough of a file to tell which machine a Windows binary is built for: the DOS header
 * leads to the PE signature, and the two bytes after that hold the machine code.
 */
#include "tools/doctor/pe_file.h"

#include <cstdio>
#include <fstream>

namespace doctor {
namespace {

// Works from the last byte down, so the bytes 4c 01 give 0x014c whatever the byte order of the
// host.
std::uint32_t littleEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

PeMachine readPeMachine(const std::string& path) {
  PeMachine result;
  std::ifstream in(path, std::ios::binary);
  unsigned char dos[64] = {};
  if (!in.read(reinterpret_cast<char*>(dos), sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') {
    return result;
  }
  // e_lfanew: where the "PE\0\0" signature and the file header start.
  std::uint32_t offset = littleEndian(dos + 0x3c, 4);
  unsigned char header[6] = {};
  // An offset past the end of the file makes the read below fail, which gives the same isPe =
  // false as a missing signature.
  in.seekg(static_cast<std::streamoff>(offset));
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'P' ||
      header[1] != 'E' || header[2] != 0 || header[3] != 0) {
    return result;
  }
  // From here on the file counts as PE, even when the machine is one the switch does not list;
  // bits then stays 0.
  result.isPe = true;
  result.machine = static_cast<std::uint16_t>(littleEndian(header + 4, 2));
  switch (result.machine) {
    case 0x014c:
      result.bits = 32;
      result.name = "x86";
      break;
    case 0x8664:
      result.bits = 64;
      result.name = "x64";
      break;
    case 0xaa64:
      result.bits = 64;
      result.name = "ARM64";
      break;
    case 0x01c4:
      result.bits = 32;
      result.name = "ARM";
      break;
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "machine 0x%04x", result.machine);
      result.name = text;
    }
  }
  return result;
}

}  // namespace doctor
