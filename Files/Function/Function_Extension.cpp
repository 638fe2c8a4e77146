#include "Files/Function/Function_Extension.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Extension/Extension_Query.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"

namespace {

// The extension an one-argument query names; null (the result untouched,
// after the report) on a wrong count, null (undefined) for no such name.
const Extension* Named(RValue* result, int32_t argc, RValue* args, const char* builtin) {
  if (argc != 1) {
    QVError("%s() - requires one argument to be passed in", builtin);
    return nullptr;
  }
  const int32_t index = Extension_FindIndex(QVGS(args, 0));
  FreeRValue(result);
  SetRValueUndefined(result);
  return index >= 0 ? &g_ExtensionList.items[index] : nullptr;
}

}  // namespace

void F_ExtensionExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 1) {
    QVError("extension_exists() - requires one argument to be passed in");
    return;
  }
  SetRValueReal(result, Extension_FindIndex(QVGS(args, 0)) >= 0 ? 1.0 : 0.0);
}

void F_ExtensionGetVersion(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const Extension* e = Named(result, argc, args, "extension_get_version"))
    SetRValueString(result, e->version != nullptr ? e->version : "");
}

void F_ExtensionGetOptionValue(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 2) {
    QVError("extension_get_option_value() - requires two arguments to be passed in");
    return;
  }
  const int32_t index = Extension_FindIndex(QVGS(args, 0));
  FreeRValue(result);
  Extension_GetOptionValue(index, QVGS(args, 1), result);
}

void F_ExtensionGetOptions(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const Extension* e = Named(result, argc, args, "extension_get_options");
  if (e == nullptr) return;
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (obj == nullptr) return;
  result->pObj = obj;
  result->kind = VALUE_OBJECT;
  JS_InitStructObject(result);
  const int32_t index = Extension_FindIndex(e->name);
  for (int32_t k = 0; k < e->optionCount; ++k) {
    const char* name = e->options[k].name;
    if (name == nullptr) continue;
    RValue value;
    SetRValueUndefined(&value);
    Extension_GetOptionValue(index, name, &value);
    if (RValue* slot = QVObjectBase::FindOrAllocMember(obj, name)) {
      FreeRValue(slot);
      *slot = value;
    } else {
      FreeRValue(&value);
    }
  }
}

void F_ExtensionGetOptionCount(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const Extension* e = Named(result, argc, args, "extension_get_option_count"))
    SetRValueReal(result, e->optionCount);
}

void F_ExtensionGetOptionNames(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const Extension* e = Named(result, argc, args, "extension_get_option_names");
  if (e == nullptr) return;
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return;
  result->v64 = 0;
  result->flags = 0;
  result->pArray = array;
  result->kind = VALUE_ARRAY;
  for (int32_t k = 0; k < e->optionCount; ++k) {
    RValue name;
    SetRValueUndefined(&name);
    SetRValueString(&name, e->options[k].name != nullptr ? e->options[k].name : "");
    SetArrayElement(result, &name, nullptr, k);
    FreeRValue(&name);
  }
}
