#include "Files/Extension/Extension_Lifecycle.h"

#include <cstring>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Extension/Extension_External.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/GCRootSet.h"

namespace {

const ExtensionLifecycle* s_Lifecycle = nullptr;

constexpr const char* kInitialisers[] = {
    "?QVExtensionInitialise@@YAXPEBUQVRunnerInterface@@_K@Z",
    "?QVExtensionInitialise@@YA_NPEBUQVRunnerInterface@@_K@Z",
    "?QVExtensionInitialise@@YANPEBUQVRunnerInterface@@_K@Z",
    // What a C++ compiler of this platform exports for
    // void QVExtensionInitialise(const QVRunnerInterface*, unsigned long), and a C library's name.
    "_Z21QVExtensionInitialisePK17QVRunnerInterfacem",
    "QVExtensionInitialise",
};

bool BuiltIn(const CExtension* e) { return e->internalName != nullptr && strcmp(e->internalName, "PellumGames") == 0; }

// Script files ("krl" after the last '.') and names without '.' are no libraries.
bool IsLibrary(const char* name) {
  if (name == nullptr) return false;
  const char* dot = strrchr(name, '.');
  return dot != nullptr && strncmp(dot + 1, "krl", 3) != 0;
}

void FreeBindings() { g_ExtensionFunctionTable = ExtensionFunctionTable{}; }

void PrepareFile(const CExtensionFile* file, int32_t highest) {
  if (!IsLibrary(file->fileName)) return;
  char path[EXTERNAL_PATH_SIZE] = {};
  void* handle = External_LoadLibrary(file->fileName, path);
  for (int32_t k = 0; k < file->functionCount; ++k) {
    const CExtensionFunction* fn = file->functions[k];
    if (fn->id < 0 || fn->id > highest) continue;
    uint32_t kinds[EXTENSION_ARGUMENT_TYPES];
    for (int32_t i = 0; i < EXTENSION_ARGUMENT_TYPES; ++i)
      kinds[i] = fn->argumentTypes[i] == EXTENSION_TYPE_STRING ? EXTERNAL_KIND_STRING : EXTERNAL_KIND_REAL;
    const uint32_t result = fn->resultType == EXTENSION_TYPE_STRING ? EXTERNAL_KIND_STRING : EXTERNAL_KIND_REAL;
    const char* external = fn->externalName != nullptr ? fn->externalName : "";
    g_ExtensionFunctionTable.bindings[fn->id] = {
        EXTENSION_KIND_LIBRARY, External_Define(handle, path, external, fn->argumentCount, kinds, result)};
  }
  for (const char* name : kInitialisers) {
    const int32_t index = External_Define(handle, path, name, 0, nullptr, EXTERNAL_KIND_REAL);
    if (index < 0) continue;
    QVRunnerInterface table;
    InitRunnerInterface(&table);
    using Initialise = void (*)(const QVRunnerInterface*, unsigned long);
    reinterpret_cast<Initialise>(External_Get(index)->address)(&table, sizeof table);
    break;
  }
}

struct Step {
  bool final;  // the finalisation names, else the initialisation names
};

// Runs each file's named function: a "krl_Script_" script, else a function
// of the extension's files.
bool RunNamed(const Step& step) {
  for (int32_t e = 0; e < g_Extensions.count; ++e) {
    const CExtension* ext = g_Extensions.items[e];
    if (ext == nullptr) continue;
    for (int32_t f = 0; f < ext->fileCount; ++f) {
      const char* name = step.final ? ext->files[f]->finalName : ext->files[f]->initName;
      if (name == nullptr || name[0] == '\0') continue;
      CInstance* self = new CInstance(0, step.final ? 0 : ObjectTypeTable.internalIndex, false, 0.0f, 0.0f);
      GC_AddRoot(self);
      struct Unroot {
        CInstance* self;
        ~Unroot() { GC_RemoveRoot(self); }
      } unroot{self};
      const std::string script = std::string("krl_Script_") + name;
      if (const int32_t index = Script_Find(script.c_str()); index >= 0) {
        RValue result;
        SetRValueUndefined(&result);
        const bool ok = Script_Perform(FUNCTION_ID_SCRIPT_BASE + index, self, self, 0, &result, nullptr);
        FreeRValue(&result);
        if (!ok) {
          QVError("%s", g_ErrorLast != nullptr ? g_ErrorLast->Text() : "");
          return false;
        }
        continue;
      }
      const CExtensionFunction* found = nullptr;
      for (int32_t g = 0; g < ext->fileCount && found == nullptr; ++g) {
        const CExtensionFile* file = ext->files[g];
        for (int32_t k = 0; k < file->functionCount && found == nullptr; ++k)
          if (file->functions[k]->name != nullptr && strcmp(file->functions[k]->name, name) == 0)
            found = file->functions[k];
      }
      if (found == nullptr) {
        if (step.final)
          QVError("Could not locate finalization function %s", name);
        else
          QVError("Could not locate initialization function %s", name);
        return false;
      }
      const ExtensionBinding* b = g_ExtensionFunctionTable.Find(found->id);
      if (b != nullptr && b->kind == EXTENSION_KIND_LIBRARY) {
        RValue result;
        SetRValueUndefined(&result);
        Extension_Call(self, self, b->libraryIndex, 0, nullptr, &result);
        FreeRValue(&result);
      }
    }
  }
  return true;
}

}  // namespace

void Extension_Prepare() {
  FreeBindings();
  int32_t highest = 0;
  for (int32_t e = 0; e < g_Extensions.count; ++e) {
    const CExtension* ext = g_Extensions.items[e];
    if (ext == nullptr || BuiltIn(ext)) continue;
    for (int32_t f = 0; f < ext->fileCount; ++f)
      for (int32_t k = 0; k < ext->files[f]->functionCount; ++k)
        if (ext->files[f]->functions[k]->id > highest) highest = ext->files[f]->functions[k]->id;
  }
  // Every id up to the highest starts unbound: no entry.
  g_ExtensionFunctionTable.count = static_cast<int64_t>(highest) + 1;
  for (int32_t e = 0; e < g_Extensions.count; ++e) {
    const CExtension* ext = g_Extensions.items[e];
    if (ext == nullptr || BuiltIn(ext)) continue;
    for (int32_t f = 0; f < ext->fileCount; ++f) PrepareFile(ext->files[f], highest);
  }
}

bool Extension_Initialize() {
  if (s_Lifecycle != nullptr) return s_Lifecycle->initialize == nullptr || s_Lifecycle->initialize();
  return RunNamed({false});
}

bool Extension_Finalize() {
  if (s_Lifecycle != nullptr) return s_Lifecycle->finalize == nullptr || s_Lifecycle->finalize();
  return RunNamed({true});
}

void Extension_FreeAll() {
  FreeBindings();
  Extension_FreeTable();
}

void Extension_SetLifecycle(const ExtensionLifecycle* lifecycle) { s_Lifecycle = lifecycle; }
