/*
 * Walks the shared objects loaded in the process, collects those whose path contains a known Mesa
 * or LLVM driver part, then pins each by name. It finds only what is loaded already, so it must
 * run after a GL context exists.
 */
#include "Host/Gpu/DriverPin.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace host::gpu {

void KeepDriverLoaded() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const char* name = info->dlpi_name;
        // The main program is listed with an empty name.
        if (name == nullptr || name[0] == '\0') return 0;
        static const char* const kParts[] = {"_dri.so", "libEGL_mesa", "libGLX_mesa",
                                             "libLLVM", "libgallium",  "libglapi"};
        for (const char* part : kParts) {
          if (strstr(name, part) != nullptr) {
            static_cast<std::vector<std::string>*>(data)->emplace_back(name);
            break;
          }
        }
        return 0;
      },
      &names);
  // RTLD_NOLOAD loads nothing new: an object gone since the walk gives null and is skipped.
  for (const std::string& name : names) {
    // Marks the loaded object as never unloaded; the extra reference goes again.
    if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
  }
}

}  // namespace host::gpu
