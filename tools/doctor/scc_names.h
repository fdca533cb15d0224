// SPDX-License-Identifier: Apache-2.0
// The SCC API's names of result codes and capability bits, for reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace doctor {

// SCC_OK, SCC_I_..., SCC_E_..., or "SCC code N".
std::string resultName(std::int32_t code);
// SCC_CAP_... of one bit.
std::string capabilityName(std::uint32_t bit);
// The names of every bit set, lowest first.
std::vector<std::string> capabilityNames(std::uint32_t bits);

}  // namespace doctor
