// SPDX-License-Identifier: Apache-2.0
// Loading shared libraries and finding their entry points.
#pragma once

#include <string>

namespace platform {

class Module;
using Symbol = void (*)();

// LoadLibraryA / dlopen(RTLD_NOW | RTLD_LOCAL); null when it fails.  POSIX:
// the path is UTF-8, standard or the JVM's modified form, as the registry
// hands it out.
Module* loadModule(const char* path);
// GetProcAddress / dlsym; null when the module does not export the name.
Symbol findSymbol(Module* module, const char* name);
// FreeLibrary / dlclose.
void freeModule(Module* module);

enum class Machine { unknown, x86, x64, other };

// The machine this code was built for.
Machine ownMachine();
// The machine a provider library was built for, from its PE header on
// Win32; unknown where it cannot be read, and always unknown on POSIX, where
// one host serves every library.
Machine libraryMachine(const char* path);

// The system whose loader loadModule uses: "Windows" or "Linux".
const char* systemName();

// Why the last loadModule on the calling thread failed, in the loader's own
// words (dlerror; GetLastError's code and its FormatMessage text); empty
// after a load that succeeded.
std::string lastLoadError();

}  // namespace platform
