#include "platform/module.h"

#include <dlfcn.h>

#include <cstdio>

namespace platform {
namespace {

// Per thread, as dlerror is; a plain array needs no destructor at thread exit.
thread_local char loadError[512];

void keepLoadError(const char* text) {
  std::snprintf(loadError, sizeof loadError, "%s", text != nullptr ? text : "");
}

}  // namespace

Module* loadModule(const char* path) {
  // dlopen("") would hand back the main program; LoadLibraryA("") fails.
  if (path == nullptr || path[0] == '\0') {
    keepLoadError("no library path");
    return nullptr;
  }
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  keepLoadError(handle == nullptr ? dlerror() : "");
  return static_cast<Module*>(handle);
}

Symbol findSymbol(Module* module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Symbol>(dlsym(module, name));
}

void freeModule(Module* module) {
  if (module != nullptr) dlclose(module);
}

std::string lastLoadError() { return loadError; }

}  // namespace platform
