#include "platform/module.h"

#include <dlfcn.h>

namespace platform {

Module* loadModule(const char* path) {
  // dlopen("") would hand back the main program; LoadLibraryA("") fails.
  if (path == nullptr || path[0] == '\0') return nullptr;
  return static_cast<Module*>(dlopen(path, RTLD_NOW | RTLD_LOCAL));
}

Symbol findSymbol(Module* module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Symbol>(dlsym(module, name));
}

void freeModule(Module* module) {
  if (module != nullptr) dlclose(module);
}

}  // namespace platform
