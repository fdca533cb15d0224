// SPDX-License-Identifier: Apache-2.0
// Our declarations of the Source Code Control Interface as the bridge and
// revgit use it: result codes, capability bits, commands, message types,
// status bits and flags, and the entry points and callbacks with their C
// calling convention.  Every LONG of the interface is a 32-bit integer on
// every platform.
#pragma once

#include <cstdint>

#include "revbridge/abi.h"

namespace scc {

using Long = std::int32_t;
using Bool = std::int32_t;
using Window = void*;
using Options = void*;  // a provider's option block, opaque to the bridge

// Result codes.
constexpr Long SCC_I_SHARESUBPROJOK = 7;
constexpr Long SCC_I_FILEDIFFERS = 6;
constexpr Long SCC_I_RELOADFILE = 5;
constexpr Long SCC_I_FILENOTAFFECTED = 4;
constexpr Long SCC_I_PROJECTCREATED = 3;
constexpr Long SCC_I_OPERATIONCANCELED = 2;
constexpr Long SCC_I_ADV_SUPPORT = 1;
constexpr Long SCC_OK = 0;
constexpr Long SCC_E_INITIALIZEFAILED = -1;
constexpr Long SCC_E_UNKNOWNPROJECT = -2;
constexpr Long SCC_E_COULDNOTCREATEPROJECT = -3;
constexpr Long SCC_E_NOTCHECKEDOUT = -4;
constexpr Long SCC_E_ALREADYCHECKEDOUT = -5;
constexpr Long SCC_E_FILEISLOCKED = -6;
constexpr Long SCC_E_FILEOUTEXCLUSIVE = -7;
constexpr Long SCC_E_ACCESSFAILURE = -8;
constexpr Long SCC_E_CHECKINCONFLICT = -9;
constexpr Long SCC_E_FILEALREADYEXISTS = -10;
constexpr Long SCC_E_FILENOTCONTROLLED = -11;
constexpr Long SCC_E_FILEISCHECKEDOUT = -12;
constexpr Long SCC_E_NOSPECIFIEDVERSION = -13;
constexpr Long SCC_E_OPNOTSUPPORTED = -14;
constexpr Long SCC_E_NONSPECIFICERROR = -15;
constexpr Long SCC_E_OPNOTPERFORMED = -16;
constexpr Long SCC_E_TYPENOTSUPPORTED = -17;
constexpr Long SCC_E_VERIFYMERGE = -18;
constexpr Long SCC_E_FIXMERGE = -19;
constexpr Long SCC_E_SHELLFAILURE = -20;
constexpr Long SCC_E_INVALIDUSER = -21;
constexpr Long SCC_E_PROJECTALREADYOPEN = -22;
constexpr Long SCC_E_PROJSYNTAXERR = -23;
constexpr Long SCC_E_INVALIDFILEPATH = -24;
constexpr Long SCC_E_PROJNOTOPEN = -25;
constexpr Long SCC_E_NOTAUTHORIZED = -26;
constexpr Long SCC_E_FILESYNTAXERR = -27;
constexpr Long SCC_E_FILENOTEXIST = -28;
constexpr Long SCC_E_CONNECTIONFAILURE = -29;
constexpr Long SCC_E_UNKNOWNERROR = -30;
constexpr Long SCC_E_BACKGROUNDGETINPROGRESS = -31;

// Version 1.3: major in the high word, minor in the low word.
constexpr Long SCC_VER_NUM = 0x00010003;

// Capability bits (SccInitialize).
constexpr Long SCC_CAP_REMOVE = 0x00000001;
constexpr Long SCC_CAP_RENAME = 0x00000002;
constexpr Long SCC_CAP_DIFF = 0x00000004;
constexpr Long SCC_CAP_HISTORY = 0x00000008;
constexpr Long SCC_CAP_PROPERTIES = 0x00000010;
constexpr Long SCC_CAP_RUNSCC = 0x00000020;
constexpr Long SCC_CAP_GETCOMMANDOPTIONS = 0x00000040;
constexpr Long SCC_CAP_QUERYINFO = 0x00000080;
constexpr Long SCC_CAP_GETEVENTS = 0x00000100;
constexpr Long SCC_CAP_GETPROJPATH = 0x00000200;
constexpr Long SCC_CAP_ADDFROMSCC = 0x00000400;
constexpr Long SCC_CAP_COMMENTCHECKOUT = 0x00000800;
constexpr Long SCC_CAP_COMMENTCHECKIN = 0x00001000;
constexpr Long SCC_CAP_COMMENTADD = 0x00002000;
constexpr Long SCC_CAP_COMMENTREMOVE = 0x00004000;
constexpr Long SCC_CAP_TEXTOUT = 0x00008000;
constexpr Long SCC_CAP_CREATESUBPROJECT = 0x00010000;
constexpr Long SCC_CAP_GETPARENTPROJECT = 0x00020000;
constexpr Long SCC_CAP_BATCH = 0x00040000;
constexpr Long SCC_CAP_DIRECTORYSTATUS = 0x00080000;
constexpr Long SCC_CAP_DIRECTORYDIFF = 0x00100000;
constexpr Long SCC_CAP_ADD_STORELATEST = 0x00200000;
constexpr Long SCC_CAP_HISTORY_MULTFILE = 0x00400000;
constexpr Long SCC_CAP_IGNORECASE = 0x00800000;
constexpr Long SCC_CAP_IGNORESPACE = 0x01000000;
constexpr Long SCC_CAP_POPULATELIST = 0x02000000;
constexpr Long SCC_CAP_COMMENTPROJECT = 0x04000000;
constexpr Long SCC_CAP_MULTICHECKOUT = 0x08000000;
constexpr Long SCC_CAP_DIFFALWAYS = 0x10000000;
constexpr Long SCC_CAP_GET_NOUI = 0x20000000;
constexpr Long SCC_CAP_REENTRANT = 0x40000000;
constexpr Long SCC_CAP_SCCFILE = static_cast<Long>(0x80000000u);  // negative as a Long

// Command numbers; 0 to 9 index the bridge's option slots.
constexpr Long SCC_COMMAND_GET = 0;
constexpr Long SCC_COMMAND_CHECKOUT = 1;
constexpr Long SCC_COMMAND_CHECKIN = 2;
constexpr Long SCC_COMMAND_UNCHECKOUT = 3;
constexpr Long SCC_COMMAND_ADD = 4;
constexpr Long SCC_COMMAND_REMOVE = 5;
constexpr Long SCC_COMMAND_DIFF = 6;
constexpr Long SCC_COMMAND_HISTORY = 7;
constexpr Long SCC_COMMAND_RENAME = 8;
constexpr Long SCC_COMMAND_PROPERTIES = 9;
constexpr Long SCC_COMMAND_OPTIONS = 10;
constexpr int kCommandSlots = 10;

// Text-out message types: transient status text, which the message list
// leaves out, and the provider's question whether to cancel, with the
// answers of the callback.
constexpr Long SCC_MSG_INFO = 1;
constexpr Long SCC_MSG_WARNING = 2;
constexpr Long SCC_MSG_ERROR = 3;
constexpr Long SCC_MSG_STATUS = 4;
constexpr Long SCC_MSG_DOCANCEL = 5;
constexpr Long SCC_MSG_STARTCANCEL = 6;
constexpr Long SCC_MSG_STOPCANCEL = 7;
constexpr Long SCC_MSG_RTN_OK = 0;
constexpr Long SCC_MSG_RTN_CANCEL = -1;

// File status bits (SccQueryInfo, SccPopulateList), and the status of a
// file whose status could not be obtained.
constexpr Long SCC_STATUS_NOTCONTROLLED = 0x0000;
constexpr Long SCC_STATUS_CONTROLLED = 0x0001;
constexpr Long SCC_STATUS_CHECKEDOUT = 0x0002;
constexpr Long SCC_STATUS_OUTOTHER = 0x0004;
constexpr Long SCC_STATUS_OUTEXCLUSIVE = 0x0008;
constexpr Long SCC_STATUS_OUTMULTIPLE = 0x0010;
constexpr Long SCC_STATUS_OUTOFDATE = 0x0020;
constexpr Long SCC_STATUS_DELETED = 0x0040;
constexpr Long SCC_STATUS_LOCKED = 0x0080;
constexpr Long SCC_STATUS_MERGED = 0x0100;
constexpr Long SCC_STATUS_SHARED = 0x0200;
constexpr Long SCC_STATUS_PINNED = 0x0400;
constexpr Long SCC_STATUS_MODIFIED = 0x0800;
constexpr Long SCC_STATUS_OUTBYUSER = 0x1000;
constexpr Long SCC_STATUS_NOMERGE = 0x2000;
constexpr Long SCC_STATUS_RESERVED_1 = 0x4000;
constexpr Long SCC_STATUS_RESERVED_2 = 0x8000;
constexpr Long SCC_STATUS_INVALID = -1;

// Command flags.  SccOpenProject: create the project when it does not exist.
constexpr Long SCC_OP_CREATEIFNEW = 0x00000001;
constexpr Long SCC_OP_SILENTOPEN = 0x00000002;
constexpr Long SCC_KEEP_CHECKEDOUT = 0x1000;
constexpr Long SCC_FILETYPE_AUTO = 0x00;
constexpr Long SCC_FILETYPE_TEXT = 0x01;
constexpr Long SCC_FILETYPE_BINARY = 0x02;
constexpr Long SCC_ADD_STORELATEST = 0x04;
constexpr Long SCC_DIFF_IGNORECASE = 0x0002;
constexpr Long SCC_DIFF_IGNORESPACE = 0x0004;
constexpr Long SCC_DIFF_QD_CONTENTS = 0x0010;
constexpr Long SCC_DIFF_QD_CHECKSUM = 0x0020;
constexpr Long SCC_DIFF_QD_TIME = 0x0040;
constexpr Long SCC_DIFF_QUICK_DIFF = 0x0070;
constexpr Long SCC_GET_ALL = 0x00000001;
constexpr Long SCC_GET_RECURSIVE = 0x00000002;
constexpr Long SCC_PL_DIR = 0x00000001;

// Text sizes with their terminator (SCC_*_LEN + 1), and the buffer size of
// every text the interface exchanges: the bridge uses the path size for all
// of them.
constexpr int kTextSize = 261;
constexpr int kTextLimit = 260;
constexpr int SCC_NAME_SIZE = 32;
constexpr int SCC_AUXLABEL_SIZE = 32;
constexpr int SCC_USER_SIZE = 32;
constexpr int SCC_PRJPATH_SIZE = 301;

// Callbacks handed to the provider.
using TextOutProc = Long(PLATFORM_CDECL*)(const char* text, Long type);
using PopulateListProc = Bool(PLATFORM_CDECL*)(void* callerData, Bool addKeep, Long status,
                                               const char* fileName);

// Entry points, resolved by name.
using SccInitializeProc = Long(PLATFORM_CDECL*)(void** context, Window window,
                                                const char* callerName, char* sccName,
                                                Long* capabilities, char* auxPathLabel,
                                                Long* checkoutCommentLength, Long* commentLength);
using SccUninitializeProc = Long(PLATFORM_CDECL*)(void* context);
using SccGetVersionProc = Long(PLATFORM_CDECL*)();
using SccOpenProjectProc = Long(PLATFORM_CDECL*)(void* context, Window window, char* user,
                                                 char* projectName, char* localPath,
                                                 char* auxProjPath, const char* comment,
                                                 TextOutProc textOut, Long flags);
using SccCloseProjectProc = Long(PLATFORM_CDECL*)(void* context);
using SccGetProjPathProc = Long(PLATFORM_CDECL*)(void* context, Window window, char* user,
                                                 char* projectName, char* localPath,
                                                 char* auxProjPath, Bool allowChangePath,
                                                 Bool* isNew);
// SccGet, SccUncheckout, SccHistory.
using SccFilesProc = Long(PLATFORM_CDECL*)(void* context, Window window, Long count, char** names,
                                           Long flags, Options options);
// SccCheckout, SccCheckin, SccRemove.
using SccCommentedFilesProc = Long(PLATFORM_CDECL*)(void* context, Window window, Long count,
                                                    char** names, const char* comment, Long flags,
                                                    Options options);
using SccAddProc = Long(PLATFORM_CDECL*)(void* context, Window window, Long count, char** names,
                                         const char* comment, Long* fileFlags, Options options);
using SccDiffProc = Long(PLATFORM_CDECL*)(void* context, Window window, const char* name,
                                          Long flags, Options options);
using SccPropertiesProc = Long(PLATFORM_CDECL*)(void* context, Window window, const char* name);
using SccQueryInfoProc = Long(PLATFORM_CDECL*)(void* context, Long count, char** names,
                                               Long* statuses);
using SccRunSccProc = Long(PLATFORM_CDECL*)(void* context, Window window, Long count, char** names);
using SccGetCommandOptionsProc = Long(PLATFORM_CDECL*)(void* context, Window window, Long command,
                                                       Options* options);
using SccPopulateListProc = Long(PLATFORM_CDECL*)(void* context, Long command, Long count,
                                                  char** names, PopulateListProc callback,
                                                  void* callerData, Long* statuses, Long flags);

// The caller name under which the bridge starts every provider.
constexpr const char* kCallerName = "Sorvella for Java SCM v2";

}  // namespace scc
