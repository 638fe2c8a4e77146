#include "Files/Extension/Extension_External.h"

#include <dlfcn.h>
#include <ffi.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/IO/Win32/LoadSave.h"

namespace {

struct Library {
  std::string name;
  void* handle;
};

struct Declaration {
  std::string library;
  std::string function;
  void* address;  // null once the library is unloaded
  int32_t callType;
  int32_t argc;
  int32_t kinds[EXTERNAL_MAX_ARGS];
  bool resultIsString;
};

std::vector<Library> g_Libraries;
std::vector<Declaration> g_Declarations;

using BuiltinShape = void (*)(RValue*, CInstance*, CInstance*, int32_t, RValue*);

void SetZero(RValue* result) { SetRValueReal(result, 0.0); }

}  // namespace

void* ExternalLibrary_Load(const char* name, char* pathBuffer) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  for (const Library& l : g_Libraries)
    if (l.name == name) return l.handle;
  char path[kLoadSavePathSize];
  if (LoadSave_ResolveReadPath(path, name) != 0 || path[0] == '\0' || !LoadSave_FileExists(path)) {
    ErrorConsole->Output("External library not found: %s\n", name);
    return nullptr;
  }
  if (pathBuffer != nullptr) {
    strncpy(pathBuffer, path, 1023);
    pathBuffer[1023] = '\0';
  }
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    ErrorConsole->Output("Unable to load external library %s: %s\n", path, why != nullptr ? why : "unknown");
    return nullptr;
  }
  g_Libraries.push_back(Library{name, handle});
  return handle;
}

void ExternalLibrary_Free(const char* name) {
  if (name == nullptr) return;
  for (size_t k = 0; k < g_Libraries.size(); ++k) {
    if (g_Libraries[k].name != name) continue;
    for (Declaration& d : g_Declarations)
      if (d.library == name) d.address = nullptr;
    dlclose(g_Libraries[k].handle);
    g_Libraries.erase(g_Libraries.begin() + static_cast<std::ptrdiff_t>(k));
    return;
  }
}

void ExternalLibrary_FreeAll() {
  for (const Library& l : g_Libraries) dlclose(l.handle);
  g_Libraries.clear();
  g_Declarations.clear();
}

int32_t ExternalFunction_Define(void* library, const char* libraryName, const char* functionName, int32_t callType,
                                int32_t argc, const int32_t* kinds, bool resultIsString) {
  if (library == nullptr || functionName == nullptr || libraryName == nullptr) return -1;
  if (argc < 0 || argc > EXTERNAL_MAX_ARGS) {
    ErrorConsole->Output("ERROR :: Extension function %s has too many parameters (limit 16) - has %d\n", functionName,
                         argc);
    return -1;
  }
  if (argc > 4) {
    for (int32_t k = 0; k < argc; ++k) {
      if (kinds[k] != EXTERNAL_KIND_REAL) {
        ErrorConsole->Output("ERROR :: Extension function %s has more than 4 parameters and they are not all numbers\n",
                             functionName);
        return -1;
      }
    }
  }
  for (size_t k = 0; k < g_Declarations.size(); ++k) {
    const Declaration& d = g_Declarations[k];
    if (d.library == libraryName && d.function == functionName && d.address != nullptr)
      return static_cast<int32_t>(k);
  }
  void* address = dlsym(library, functionName);
  if (address == nullptr) {
    ErrorConsole->Output("External function %s not found in %s\n", functionName, libraryName);
    return -1;
  }
  Declaration d{libraryName, functionName, address, callType, argc, {}, resultIsString};
  for (int32_t k = 0; k < argc; ++k) d.kinds[k] = kinds[k] == EXTERNAL_KIND_STRING ? EXTERNAL_KIND_STRING : 0;
  g_Declarations.push_back(std::move(d));
  return static_cast<int32_t>(g_Declarations.size() - 1);
}

void Extension_Call(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result) {
  SetZero(result);
  if (index < 0 || static_cast<size_t>(index) >= g_Declarations.size()) return;
  const Declaration& d = g_Declarations[static_cast<size_t>(index)];
  if (d.address == nullptr) return;
  if (d.callType == EXTERNAL_CALL_BUILTIN) {
    reinterpret_cast<BuiltinShape>(d.address)(result, self, other, argc, args);
    return;
  }
  if (argc != d.argc) return;
  ffi_type* types[EXTERNAL_MAX_ARGS];
  void* values[EXTERNAL_MAX_ARGS];
  double numbers[EXTERNAL_MAX_ARGS];
  const char* texts[EXTERNAL_MAX_ARGS];
  for (int32_t k = 0; k < argc; ++k) {
    const uint32_t kind = GetRValueKind(&args[k]);
    if (d.kinds[k] == EXTERNAL_KIND_STRING) {
      texts[k] = kind == VALUE_STRING ? RValueStringText(&args[k]) : nullptr;
      types[k] = &ffi_type_pointer;
      values[k] = &texts[k];
    } else {
      const bool numeric = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
      numbers[k] = numeric ? RValueToReal(&args[k]) : 0.0;
      types[k] = &ffi_type_double;
      values[k] = &numbers[k];
    }
  }
  ffi_cif cif;
  ffi_type* returns = d.resultIsString ? &ffi_type_pointer : &ffi_type_double;
  if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(argc), returns, types) != FFI_OK) return;
  if (d.resultIsString) {
    const char* text = nullptr;
    ffi_call(&cif, FFI_FN(d.address), &text, values);
    SetRValueString(result, text != nullptr ? text : "");
  } else {
    double value = 0.0;
    ffi_call(&cif, FFI_FN(d.address), &value, values);
    SetRValueReal(result, value);
  }
}
