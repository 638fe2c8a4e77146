#include "Files/Extension/Extension_PreGraphics.h"

#include <string>

#include "Files/Base/Console.h"
#include "Host/Module/Module.h"

void Extension_PreGraphicsInit(const char* libraryName, const char* argument) {
  if (libraryName == nullptr) return;
  std::string tried;
  void* library = nullptr;
  for (const std::string& candidate : {std::string(libraryName), std::string(libraryName) + ".so"}) {
    if (!tried.empty()) tried += ", ";
    tried += candidate;
    library = host::module::Open(candidate.c_str());
    if (library != nullptr) break;
  }
  if (library == nullptr) {
    ReleaseConsole->Output("Failed to initialized extension, tried files: %s.\n", tried.c_str());
    return;
  }
  using PreGraphicsFn = void (*)(const char*);
  auto* function = reinterpret_cast<PreGraphicsFn>(host::module::Symbol(library, "PreGraphicsInitialisation"));
  if (function != nullptr) function(argument != nullptr ? argument : "");
  // The library stays loaded: what it set up before graphics lives on.
}
