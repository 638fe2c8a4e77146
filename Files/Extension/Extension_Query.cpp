#include "Files/Extension/Extension_Query.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/Base64.h"

namespace {

// The text QVGS gives for a value, kept until the next call.
const char* TextOf(RValue* value) {
  static thread_local std::string kept;
  const char* text = QVGS(value, 0);
  kept = text != nullptr ? text : "";
  return kept.c_str();
}

}  // namespace

int32_t Extension_FindByName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t k = 0; k < g_Extensions.count; ++k) {
    const CExtension* e = g_Extensions.items[k];
    if (e != nullptr && e->name != nullptr && strcmp(e->name, name) == 0) return k;
  }
  return -1;
}

void Extension_GetOptionValue(int32_t index, const char* option, RValue* result) {
  SetRValueUndefined(result);
  const CExtension* e = Extension_Get(index);
  if (e == nullptr || option == nullptr) return;
  for (int32_t k = 0; k < e->optionCount; ++k) {
    const CExtensionOption* o = e->options[k];
    if (o->name == nullptr || strcmp(o->name, option) != 0) continue;
    const char* stored = o->value != nullptr ? o->value : "";
    const size_t length = strlen(stored);
    // Zero-filled and a little longer than any decoding: always terminated.
    std::vector<uint8_t> decoded(length * 3 / 4 + 4, 0);
    base64_decode(stored, static_cast<int32_t>(decoded.size()), decoded.data(), true);
    const char* text = reinterpret_cast<const char*>(decoded.data());
    switch (o->kind) {
      case EXTENSION_OPTION_BOOL: SetRValueBool(result, strcmp(text, "True") == 0); break;
      case EXTENSION_OPTION_NUMBER: SetRValueReal(result, static_cast<double>(strtof(text, nullptr))); break;
      case EXTENSION_OPTION_STRING: SetRValueString(result, text); break;
      default: break;
    }
    return;
  }
}

void Extension_GetOptions(int32_t index, RValue* result) {
  const CExtension* e = Extension_Get(index);
  if (e == nullptr) {
    SetRValueUndefined(result);
    return;
  }
  QVObjectBase* obj = JS_NewEmptyStruct(result);
  if (obj == nullptr) return;
  for (int32_t k = 0; k < e->optionCount; ++k) {
    const char* name = e->options[k]->name;
    if (name == nullptr) continue;
    RValue value;
    Extension_GetOptionValue(index, name, &value);
    QVObjectBase::AddRValue(obj, name, &value, ERV_Default);
    FreeRValue(&value);
  }
}

void Extension_GetOptionNames(int32_t index, RValue* result) {
  const CExtension* e = Extension_Get(index);
  SetRValueUndefined(result);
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
    SetRValueString(&name, e->options[k]->name != nullptr ? e->options[k]->name : "");
    SetArrayElement(result, &name, nullptr, k);
    FreeRValue(&name);
  }
}

void Extension_GetOptionValueByName(RValue* result, const char* extension, const char* option) {
  Extension_GetOptionValue(Extension_FindByName(extension), option, result);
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
  const CExtension* e = Extension_Get(Extension_FindByName(extension));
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
