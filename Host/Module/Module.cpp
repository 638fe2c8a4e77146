#include "Host/Module/Module.h"

#include <dlfcn.h>

#include <string>

namespace host::module {

namespace {
// dlerror() forgets its text once read; the caller may ask after other calls.
thread_local std::string t_LastError;
}  // namespace

void* Open(const char* path) {
  if (path == nullptr) return nullptr;
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    t_LastError = why != nullptr ? why : "";
  }
  return library;
}

void* Symbol(void* library, const char* name) { return library != nullptr ? dlsym(library, name) : nullptr; }

void Close(void* library) {
  if (library != nullptr) dlclose(library);
}

const char* LastError() { return t_LastError.c_str(); }

}  // namespace host::module
