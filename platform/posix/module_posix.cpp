// SPDX-License-Identifier: Apache-2.0
#include "platform/module.h"

#include <dlfcn.h>

#include <cstdio>

#include "platform/utf16.h"

namespace platform {
namespace {

// Per thread, as dlerror is; a plain array needs no destructor at thread exit.
thread_local char loadError[512];

void keepLoadError(const char* text) {
  std::snprintf(loadError, sizeof loadError, "%s", text != nullptr ? text : "");
}

}  // namespace

const char* systemName() { return "Linux"; }

Machine ownMachine() { return sizeof(void*) == 8 ? Machine::x64 : Machine::x86; }

Machine libraryMachine(const char*) { return Machine::unknown; }

Module* loadModule(const char* path) {
  // dlopen("") would hand back the main program; LoadLibraryA("") fails.
  if (path == nullptr || path[0] == '\0') {
    keepLoadError("no library path");
    return nullptr;
  }
  // The registry hands out paths in the JVM's modified UTF-8; the file
  // system holds standard UTF-8, which the conversion leaves as it is.
  std::string file = fromModifiedUtf8(path);
  if (file.find('\0') != std::string::npos) {
    keepLoadError("library path with U+0000 in it");
    return nullptr;
  }
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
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
