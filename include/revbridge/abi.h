// SPDX-License-Identifier: Apache-2.0
// Calling conventions and export attributes that code above the platform
// layer needs to name without knowing the operating system.
#pragma once

#if defined(_WIN32)
// The C calling convention, spelled out: the SCC API and its callbacks use it
// even where a compiler default might say otherwise.
#define PLATFORM_CDECL __cdecl
#define PLATFORM_EXPORT __declspec(dllexport)
#else
#define PLATFORM_CDECL
#define PLATFORM_EXPORT __attribute__((visibility("default")))
#endif
