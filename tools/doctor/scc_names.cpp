// SPDX-License-Identifier: Apache-2.0
#include "tools/doctor/scc_names.h"

// The names, made by the build from revbridge/scc_api.h.
#include "scc_name_tables.h"

namespace doctor {

// Turns SCC result codes and capability bits into text by searching the generated tables from the
// front. A value with no entry comes back as its decimal number behind a fixed phrase, so a report
// can still show it.
std::string resultName(std::int32_t code) {
  for (const scc_names::Named& result : scc_names::kResults) {
    if (result.value == code) return result.name;
  }
  return "SCC code " + std::to_string(code);
}

std::string capabilityName(std::uint32_t bit) {
  for (const scc_names::Named& capability : scc_names::kCapabilities) {
    if (static_cast<std::uint32_t>(capability.value) == bit) return capability.name;
  }
  return "capability bits " + std::to_string(bit);
}

std::vector<std::string> capabilityNames(std::uint32_t bits) {
  std::vector<std::string> names;
  // Bits 5 give the names of 1 and 4, in that order; 0 gives an empty list.
  for (unsigned i = 0; i < 32; ++i) {
    if ((bits & (1u << i)) != 0) names.push_back(capabilityName(1u << i));
  }
  return names;
}

}  // namespace doctor
