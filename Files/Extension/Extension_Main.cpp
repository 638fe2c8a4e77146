#include "Files/Extension/Extension_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Platform/Random.h"

ExtensionFunctionTable g_ExtensionFunctionTable;

const ExtensionBinding* ExtensionFunctionTable::Find(int32_t id) const {
  if (id < 0 || id >= count) return nullptr;
  const auto it = bindings.find(id);
  return it != bindings.end() ? &it->second : nullptr;
}
ExtensionTable g_Extensions = {0, nullptr};

namespace {

void FreeText(char*& text) {
  QVFree(text);
  text = nullptr;
}

// Positions n and above are destroyed, new positions get fresh records.
template <typename T>
void Resize(T**& items, int32_t& count, int32_t n) {
  if (n < 0) n = 0;
  for (int32_t k = n; k < count; ++k) delete items[k];
  T** grown = n > 0 ? new T*[static_cast<size_t>(n)] : nullptr;
  for (int32_t k = 0; k < n; ++k) grown[k] = k < count ? items[k] : new T();
  delete[] items;
  items = grown;
  count = n;
}

}  // namespace

CExtensionFunction::~CExtensionFunction() {
  FreeText(name);
  FreeText(externalName);
}

CExtensionFile::~CExtensionFile() {
  FreeText(fileName);
  FreeText(initName);
  FreeText(finalName);
  ResizeFunctions(0);
}

void CExtensionFile::ResizeFunctions(int32_t n) { Resize(functions, functionCount, n); }

CExtensionOption::~CExtensionOption() {
  FreeText(name);
  FreeText(value);
}

CExtension::~CExtension() {
  Clear();
  FreeText(internalName);
}

void CExtension::Clear() {
  FreeText(name);
  FreeText(version);
  FreeText(extra);
  FreeText(internalName);
  ResizeFiles(0);
  ResizeOptions(0);
  char temp[16];
  snprintf(temp, sizeof temp, "temp%u", Random_NextInt(999));
  internalName = DuplicateString(temp);
}

void CExtension::ResizeFiles(int32_t n) { Resize(files, fileCount, n); }
void CExtension::ResizeOptions(int32_t n) { Resize(options, optionCount, n); }

void Extension_FreeTable() {
  for (int32_t k = 0; k < g_Extensions.count; ++k) delete g_Extensions.items[k];
  delete[] g_Extensions.items;
  g_Extensions = {0, nullptr};
}

CExtension* Extension_Get(int32_t index) {
  if (index < 0 || index >= g_Extensions.count || g_Extensions.items == nullptr) return nullptr;
  return g_Extensions.items[index];
}

int32_t Extension_FindFunctionId(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t e = 0; e < g_Extensions.count; ++e) {
    const CExtension* ext = g_Extensions.items[e];
    if (ext == nullptr) continue;
    for (int32_t f = 0; f < ext->fileCount; ++f) {
      const CExtensionFile* file = ext->files[f];
      for (int32_t i = 0; i < file->functionCount; ++i) {
        const CExtensionFunction* fn = file->functions[i];
        if (fn->name != nullptr && std::strcmp(fn->name, name) == 0) return fn->id;
      }
    }
  }
  return -1;
}

namespace {

bool FindFunctionForTable(const char* name, int32_t* outId) {
  const int32_t id = Extension_FindFunctionId(name);
  if (id < 0) return false;
  *outId = id;
  return true;
}

}  // namespace

// The function table sits below the extensions; it finds their functions through this.
[[maybe_unused]] const bool g_ExtensionFinderInstalled = (Function_SetExtensionFinder(&FindFunctionForTable), true);

bool Extension_CallFunction(CInstance* self, CInstance* other, int32_t id, int32_t argc, RValue* args,
                            RValue* result) {
  const ExtensionBinding* b = g_ExtensionFunctionTable.Find(id);
  if (b == nullptr || b->kind != EXTENSION_KIND_LIBRARY) return false;
  Extension_Call(self, other, b->libraryIndex, argc, args, result);
  return true;
}
