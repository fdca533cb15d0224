// SPDX-License-Identifier: Apache-2.0
// The entry routine of revicons.dll.  The library is only its resources:
// loading and unloading do nothing but report success.
#include <windows.h>

extern "C" BOOL WINAPI revicons_entry(HINSTANCE, DWORD, LPVOID) { return TRUE; }
