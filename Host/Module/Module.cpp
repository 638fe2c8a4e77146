#include "Host/Module/Module.h"

#include <dlfcn.h>

namespace host::module {

void* Open(const char* path) { return path != nullptr ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr; }

void* Symbol(void* library, const char* name) { return library != nullptr ? dlsym(library, name) : nullptr; }

void Close(void* library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace host::module
