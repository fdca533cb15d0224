// Loading shared libraries and finding their entry points.
#pragma once

namespace platform {

class Module;
using Symbol = void (*)();

// LoadLibraryA / dlopen(RTLD_NOW | RTLD_LOCAL); null when it fails.
Module* loadModule(const char* path);
// GetProcAddress / dlsym; null when the module does not export the name.
Symbol findSymbol(Module* module, const char* name);
// FreeLibrary / dlclose.
void freeModule(Module* module);

}  // namespace platform
