#include "Files/Function/Function_Json.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/ScriptObject/StructText.h"

namespace {

// Nesting beyond this is a value that contains itself.
constexpr int kMaxDepth = 128;
thread_local int t_Depth = 0;

struct DepthScope {
  DepthScope() { ++t_Depth; }
  ~DepthScope() { --t_Depth; }
};

json_object* NumberToJson(double d) {
  if (std::isinf(d)) return json_object_new_string(d > 0 ? "@@infinity$$" : "@@-infinity$$");
  return json_object_new_double(d);
}

}  // namespace

json_object* RValueToJson(const char* key, const RValue* value) {
  if (value == nullptr) return nullptr;
  if (t_Depth >= kMaxDepth) {
    QVError("json encode: value of \"%s\" nests too deeply", key != nullptr ? key : "");
    return nullptr;
  }
  DepthScope depth;
  switch (GetRValueKind(value)) {
    case VALUE_REAL:
      return NumberToJson(value->val);
    case VALUE_INT32:
      return json_object_new_int(value->v32);
    case VALUE_INT64: {
      char text[48];
      std::snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(value->v64));
      return json_object_new_string(text);
    }
    case VALUE_BOOL:
      return json_object_new_boolean(value->val != 0.0);
    case VALUE_STRING: {
      const char* text = value->pRefString != nullptr ? value->pRefString->Text() : nullptr;
      return json_object_new_string(text != nullptr ? text : "");
    }
    case VALUE_REF: {
      const uint32_t type = static_cast<uint32_t>(static_cast<uint64_t>(value->v64) >> 32);
      const int32_t index = static_cast<int32_t>(value->v64 & 0xFFFFFFFF);
      const char* name = GetRefTypeName(type);
      char text[96];
      std::snprintf(text, sizeof text, "@ref %s(%d)", name != nullptr ? name : "unknown", index);
      return json_object_new_string(text);
    }
    case VALUE_ARRAY: {
      json_object* array = json_object_new_array();
      const ScriptArray* items = value->pArray;
      if (items != nullptr) {
        for (int32_t i = 0; i < items->length; ++i) json_object_array_add(array, RValueToJson(key, &items->items[i]));
      }
      return array;
    }
    case VALUE_OBJECT: {
      QVObjectBase* object = value->pObj;
      if (object == nullptr) return nullptr;
      return JS_ObjectToJson(object, json_object_new_object());
    }
    default:
      return nullptr;
  }
}
