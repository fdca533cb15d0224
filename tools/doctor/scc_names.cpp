// SPDX-License-Identifier: Apache-2.0
#include "tools/doctor/scc_names.h"

namespace doctor {
namespace {

// Index 0 is SCC_E_BACKGROUNDGETINPROGRESS (-31), index 38 SCC_I_SHARESUBPROJOK (7).
const char* const kResults[] = {"SCC_E_BACKGROUNDGETINPROGRESS",
                                "SCC_E_UNKNOWNERROR",
                                "SCC_E_CONNECTIONFAILURE",
                                "SCC_E_FILENOTEXIST",
                                "SCC_E_FILESYNTAXERR",
                                "SCC_E_NOTAUTHORIZED",
                                "SCC_E_PROJNOTOPEN",
                                "SCC_E_INVALIDFILEPATH",
                                "SCC_E_PROJSYNTAXERR",
                                "SCC_E_PROJECTALREADYOPEN",
                                "SCC_E_INVALIDUSER",
                                "SCC_E_SHELLFAILURE",
                                "SCC_E_FIXMERGE",
                                "SCC_E_VERIFYMERGE",
                                "SCC_E_TYPENOTSUPPORTED",
                                "SCC_E_OPNOTPERFORMED",
                                "SCC_E_NONSPECIFICERROR",
                                "SCC_E_OPNOTSUPPORTED",
                                "SCC_E_NOSPECIFIEDVERSION",
                                "SCC_E_FILEISCHECKEDOUT",
                                "SCC_E_FILENOTCONTROLLED",
                                "SCC_E_FILEALREADYEXISTS",
                                "SCC_E_CHECKINCONFLICT",
                                "SCC_E_ACCESSFAILURE",
                                "SCC_E_FILEOUTEXCLUSIVE",
                                "SCC_E_FILEISLOCKED",
                                "SCC_E_ALREADYCHECKEDOUT",
                                "SCC_E_NOTCHECKEDOUT",
                                "SCC_E_COULDNOTCREATEPROJECT",
                                "SCC_E_UNKNOWNPROJECT",
                                "SCC_E_INITIALIZEFAILED",
                                "SCC_OK",
                                "SCC_I_ADV_SUPPORT",
                                "SCC_I_OPERATIONCANCELED",
                                "SCC_I_PROJECTCREATED",
                                "SCC_I_FILENOTAFFECTED",
                                "SCC_I_RELOADFILE",
                                "SCC_I_FILEDIFFERS",
                                "SCC_I_SHARESUBPROJOK"};
// The code that belongs to index 0 of kResults. The table has no gaps, so a name added at the
// front must lower this number, and one inserted in the middle would shift every name after it.
constexpr std::int32_t kFirstResult = -31;

// The position is the bit number: REMOVE is bit 0 (0x00000001) and SCCFILE bit 31 (0x80000000).
// Both functions below index it with 0 to 31 without a bounds check, so it must keep 32 entries in
// this order. The SCC_CAP_ prefix is added on use.
const char* const kCapabilities[] = {"REMOVE",
                                     "RENAME",
                                     "DIFF",
                                     "HISTORY",
                                     "PROPERTIES",
                                     "RUNSCC",
                                     "GETCOMMANDOPTIONS",
                                     "QUERYINFO",
                                     "GETEVENTS",
                                     "GETPROJPATH",
                                     "ADDFROMSCC",
                                     "COMMENTCHECKOUT",
                                     "COMMENTCHECKIN",
                                     "COMMENTADD",
                                     "COMMENTREMOVE",
                                     "TEXTOUT",
                                     "CREATESUBPROJECT",
                                     "GETPARENTPROJECT",
                                     "BATCH",
                                     "DIRECTORYSTATUS",
                                     "DIRECTORYDIFF",
                                     "ADD_STORELATEST",
                                     "HISTORY_MULTFILE",
                                     "IGNORECASE",
                                     "IGNORESPACE",
                                     "POPULATELIST",
                                     "COMMENTPROJECT",
                                     "MULTICHECKOUT",
                                     "DIFFALWAYS",
                                     "GET_NOUI",
                                     "REENTRANT",
                                     "SCCFILE"};

}  // namespace

// Turns a result code into its name by its distance from the first code: 0 gives index 31, SCC_OK,
// and -31 gives index 0. A code outside the table still gets a readable text: 8 gives index 39,
// one past the end, and so "SCC code 8".
std::string resultName(std::int32_t code) {
  // Computed in 64 bits because the code comes from a provider and may be anything: subtracting
  // -31 from the largest 32-bit value would overflow a 32-bit integer.
  std::int64_t index = static_cast<std::int64_t>(code) - kFirstResult;
  if (index >= 0 && index < static_cast<std::int64_t>(sizeof kResults / sizeof kResults[0])) {
    return kResults[index];
  }
  return "SCC code " + std::to_string(code);
}

// Names a single capability. The argument is the mask, not the bit number: 4 gives SCC_CAP_DIFF.
std::string capabilityName(std::uint32_t bit) {
  for (unsigned i = 0; i < 32; ++i) {
    // The comparison is for equality, so 0 or a mask of several bits matches nothing and ends at
    // the fallback: 3 gives "capability bits 3".
    if (bit == (1u << i)) return std::string("SCC_CAP_") + kCapabilities[i];
  }
  return "capability bits " + std::to_string(bit);
}

// Splits a whole mask into names, lowest bit first: 5 gives SCC_CAP_REMOVE and SCC_CAP_DIFF. A
// mask of 0 gives an empty list.
std::vector<std::string> capabilityNames(std::uint32_t bits) {
  std::vector<std::string> names;
  for (unsigned i = 0; i < 32; ++i) {
    // The unsigned 1u keeps the shift well defined up to bit 31. Each of the 32 bits has a name,
    // so no set bit is dropped.
    if ((bits & (1u << i)) != 0) names.push_back(std::string("SCC_CAP_") + kCapabilities[i]);
  }
  return names;
}

}  // namespace doctor
