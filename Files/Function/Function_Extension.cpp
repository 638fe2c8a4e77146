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

// The extension an one-argument query names; -1 (the result untouched,
// after the report) on a wrong count, -1 (undefined) for no such name.
int32_t Named(RValue* result, int32_t argc, RValue* args, const char* builtin) {
  if (argc != 1) {
    QVError("%s() - requires one argument to be passed in", builtin);
    return -1;
  }
  const int32_t index = Extension_FindByName(QVGS(args, 0));
  FreeRValue(result);
  SetRValueUndefined(result);
  return index;
}

}  // namespace

void F_ExtensionExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 1) {
    QVError("extension_exists() - requires one argument to be passed in");
    return;
  }
  SetRValueReal(result, Extension_FindByName(QVGS(args, 0)) >= 0 ? 1.0 : 0.0);
}

void F_ExtensionGetVersion(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const CExtension* e = Extension_Get(Named(result, argc, args, "extension_get_version")))
    SetRValueString(result, e->version != nullptr ? e->version : "");
}

void F_ExtensionGetOptionValue(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 2) {
    QVError("extension_get_option_value() - requires two arguments to be passed in");
    return;
  }
  const int32_t index = Extension_FindByName(QVGS(args, 0));
  FreeRValue(result);
  Extension_GetOptionValue(index, QVGS(args, 1), result);
}

void F_ExtensionGetOptions(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 1) {
    Named(result, argc, args, "extension_get_options");
    return;
  }
  const int32_t index = Named(result, argc, args, "extension_get_options");
  Extension_GetOptions(index, result);
}

void F_ExtensionGetOptionCount(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (const CExtension* e = Extension_Get(Named(result, argc, args, "extension_get_option_count")))
    SetRValueReal(result, e->optionCount);
}

void F_ExtensionGetOptionNames(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc != 1) {
    Named(result, argc, args, "extension_get_option_names");
    return;
  }
  Extension_GetOptionNames(Named(result, argc, args, "extension_get_option_names"), result);
}
