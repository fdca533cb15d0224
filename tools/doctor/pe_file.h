// The machine a Windows executable or DLL is built for, read from its PE
// header, so that a DLL of the wrong bitness is named as such rather than
// reported as a load failure.
#pragma once

#include <cstdint>
#include <string>

namespace doctor {

struct PeMachine {
  bool isPe = false;
  std::uint16_t machine = 0;  // IMAGE_FILE_MACHINE_*
  int bits = 0;               // 32 or 64; 0 for a machine of neither kind we know
  std::string name;           // "x86", "x64", "ARM64", ... or "machine 0x...."
};

PeMachine readPeMachine(const std::string& path);

}  // namespace doctor
