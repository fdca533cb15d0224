#include <windows.h>

#include "platform/module.h"

namespace platform {

Module* loadModule(const char* path) {
  if (path == nullptr) return nullptr;
  return reinterpret_cast<Module*>(LoadLibraryA(path));
}

Symbol findSymbol(Module* module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Symbol>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

void freeModule(Module* module) {
  if (module != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(module));
}

}  // namespace platform
