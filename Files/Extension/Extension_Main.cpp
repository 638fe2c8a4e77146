#include "Files/Extension/Extension_Main.h"

#include <cstring>

#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"

ExtensionFunctionTable g_ExtensionFunctionTable = {0, nullptr, nullptr};
ExtensionList g_ExtensionList = {nullptr, 0};

bool Extension_FindFunction(const char* name, int32_t* outId) {
  if (name == nullptr) return false;
  for (int32_t e = 0; e < g_ExtensionList.count; ++e) {
    const Extension& ext = g_ExtensionList.items[e];
    for (int32_t f = 0; f < ext.fileCount; ++f) {
      const ExtensionFile& file = ext.files[f];
      for (int32_t i = 0; i < file.functionCount; ++i) {
        const ExtensionFunction& fn = file.functions[i];
        if (fn.name != nullptr && std::strcmp(fn.name, name) == 0) {
          *outId = fn.id;
          return true;
        }
      }
    }
  }
  return false;
}

// The function table sits below the extensions; it finds their functions through this.
[[maybe_unused]] const bool g_ExtensionFinderInstalled = (Function_SetExtensionFinder(&Extension_FindFunction), true);

// Extension_Call, over the declared external functions: Extension_External.cpp.

void Extension_CallFunction(CInstance*, CInstance*, int32_t, int32_t, RValue*, RValue* result) {
  result->kind = VALUE_UNDEFINED;
  result->flags = 0;
  result->v64 = 0;
}
