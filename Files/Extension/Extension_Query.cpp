#include "Files/Extension/Extension_Query.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Extension/Extension_Main.h"

namespace {

const Extension* At(int32_t index) {
  if (index < 0 || index >= g_ExtensionList.count || g_ExtensionList.items == nullptr) return nullptr;
  return &g_ExtensionList.items[index];
}

// The text QVGS gives for a value, kept until the next call.
const char* TextOf(RValue* value) {
  static thread_local std::string kept;
  const char* text = QVGS(value, 0);
  kept = text != nullptr ? text : "";
  return kept.c_str();
}

}  // namespace

int32_t Extension_FindIndex(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t k = 0; k < g_ExtensionList.count; ++k) {
    const Extension* e = At(k);
    if (e != nullptr && e->name != nullptr && strcmp(e->name, name) == 0) return k;
  }
  return -1;
}

void Extension_GetOptionValue(int32_t index, const char* option, RValue* result) {
  SetRValueUndefined(result);
  const Extension* e = At(index);
  if (e == nullptr || option == nullptr) return;
  for (int32_t k = 0; k < e->optionCount; ++k) {
    const ExtensionOption& o = e->options[k];
    if (o.name == nullptr || strcmp(o.name, option) != 0) continue;
    const char* value = o.value != nullptr ? o.value : "";
    switch (o.kind) {
      case EXTENSION_OPTION_BOOL: SetRValueBool(result, strcmp(value, "True") == 0); break;
      case EXTENSION_OPTION_NUMBER: SetRValueReal(result, strtod(value, nullptr)); break;
      case EXTENSION_OPTION_STRING: SetRValueString(result, value); break;
      default: break;
    }
    return;
  }
}

void Extension_GetOptionValueByName(RValue* result, const char* extension, const char* option) {
  Extension_GetOptionValue(Extension_FindIndex(extension), option, result);
}

const char* Extension_GetOptionString(const char* extension, const char* option) {
  RValue value;
  SetRValueUndefined(&value);
  Extension_GetOptionValueByName(&value, extension, option);
  const char* text = TextOf(&value);
  FreeRValue(&value);
  return text;
}

double Extension_GetOptionNumber(const char* extension, const char* option) {
  RValue value;
  SetRValueUndefined(&value);
  Extension_GetOptionValueByName(&value, extension, option);
  const uint32_t kind = GetRValueKind(&value);
  const double d = kind == VALUE_REAL || kind == VALUE_BOOL ? value.val : 0.0;
  FreeRValue(&value);
  return d;
}

void Extension_GetVersion(RValue* result, const char* extension) {
  SetRValueUndefined(result);
  const Extension* e = At(Extension_FindIndex(extension));
  if (e != nullptr) SetRValueString(result, e->version != nullptr ? e->version : "");
}

const char* Extension_GetVersionString(const char* extension) {
  RValue value;
  SetRValueUndefined(&value);
  Extension_GetVersion(&value, extension);
  const char* text = TextOf(&value);
  FreeRValue(&value);
  return text;
}
