// Weak stand-ins for routines of subsystems not yet in the tree; see
// Function_Interim.h. Each one is replaced by a strong definition when its
// subsystem lands.
#include "Files/Function/Function_Interim.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Core.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/Script/Script_Class.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Variable/Variable_BuiltIn.h"

#define KOVRA_INTERIM __attribute__((weak))

// No root set yet: rooting does nothing, as it does before the package
// makes the root set.
KOVRA_INTERIM void GC_AddRoot(QVObjectBase*) {}
// No name can be added yet: only names the variable tables know resolve.
KOVRA_INTERIM int32_t ResolveMemberId(const char* name) { return name != nullptr ? Variable_GetId(name) : -1; }
// Without function names every function reads as "function".
KOVRA_INTERIM void FunctionToString(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueString(result, "function");
}

// No variable-name tables yet.
KOVRA_INTERIM int32_t Variable_GetId(const char*) { return -1; }
KOVRA_INTERIM const char* Variable_GetName(int32_t id) {
  return id < 100000 ? "<unknown built-in variable>" : "<unknown variable>";
}

// No asset tables yet: no asset has a name.
KOVRA_INTERIM const char* GetAssetName(int32_t, int32_t) { return nullptr; }

// Language layer number conversion, as far as it holds without objects'
// default-value calls: a struct that is no instance does not convert.
KOVRA_INTERIM int JS_ToNumber(RValue* result, const RValue* value, uint8_t preferInt64) {
  auto setReal = [result](double d) {
    result->val = d;
    result->flags = 0;
    result->kind = VALUE_REAL;
  };
  switch (value->kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      setReal(value->val);
      return 0;
    case VALUE_INT32:
    case VALUE_REF:
      setReal(value->v32);
      return 0;
    case VALUE_INT64:
      setReal(static_cast<double>(value->v64));
      return 0;
    case VALUE_NULL:
      setReal(0.0);
      return 0;
    case VALUE_UNDEFINED:
      result->v64 = 0;
      result->flags = 0;
      result->kind = 0;
      return 0;
    case VALUE_OBJECT:
      if (RValueIsInstance(value)) {
        setReal(RValueInstanceId(value));
        return 0;
      }
      return 1;
    case VALUE_STRING:
      break;
    default:
      return 0;
  }
  const double kStringNaN = std::bit_cast<double>(0x7FFFFFFFFFFFFFFFull);
  const char* p = RValueStringText(value);
  auto isSpace = [](const char* s, int* len) {
    unsigned char c = static_cast<unsigned char>(*s);
    *len = 1;
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return true;
    if (c == 0xC2 && static_cast<unsigned char>(s[1]) == 0xA0) return *len = 2, true;
    if (c == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80 && static_cast<unsigned char>(s[2]) == 0xA8)
      return *len = 3, true;
    return false;
  };
  int len = 0;
  if (p == nullptr) {
    setReal(0.0);
    return 0;
  }
  while (*p && isSpace(p, &len)) p += len;
  if (*p == '\0') {
    setReal(0.0);
    return 0;
  }
  double d = kStringNaN;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    if (!std::isxdigit(static_cast<unsigned char>(*p))) {
      setReal(kStringNaN);
      return 0;
    }
    uint64_t bits = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
      char c = *p;
      bits = bits * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    while (*p && isSpace(p, &len)) p += len;
    if (*p != '\0') {
      setReal(kStringNaN);
      return 0;
    }
    int64_t v = static_cast<int64_t>(bits);
    if (preferInt64 == 0 && v >= INT32_MIN && v <= INT32_MAX) {
      setReal(static_cast<double>(v));
    } else {
      result->v64 = v;
      result->flags = 0;
      result->kind = VALUE_INT64;
    }
    return 0;
  } else if (std::strncmp(p, "Infinity", 8) == 0 || std::strncmp(p, "+Infinity", 9) == 0) {
    p += (*p == '+') ? 9 : 8;
    d = HUGE_VAL;
  } else if (std::strncmp(p, "-Infinity", 9) == 0) {
    p += 9;
    d = -HUGE_VAL;
  } else if ((*p >= '0' && *p <= '9') || *p == '.' || *p == '+' || *p == '-') {
    char* end = nullptr;
    d = std::strtod(p, &end);
    p = end;
  }
  while (*p && isSpace(p, &len)) p += len;
  setReal(*p == '\0' ? d : kStringNaN);
  return 0;
}

KOVRA_INTERIM bool JS_IsCallable(const RValue* value) {
  uint32_t kind = value->kind;
  switch (kind) {
    case VALUE_OBJECT:
      return value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_FUNCTION;
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_REF:
    case VALUE_UNSET:
      return false;
    default:
      QVError("unhandled type for JS_IsCallable %d", static_cast<int>(kind));
      return false;
  }
}

// No function objects can be made yet, so no method can be called.
KOVRA_INTERIM int CallBoundMethod(QVObjectBase*, QVObjectBase*, RValue*, const RValue*, int32_t, RValue*) { return 1; }


// The built-in variables register through the table once their groups
// exist; until then the table holds only what callers add themselves.
KOVRA_INTERIM void BuiltinVariable_RegisterInstanceVariables() {}
KOVRA_INTERIM void BuiltinVariable_RegisterGlobals() { g_BuiltinVariableFirstGlobal = g_BuiltinVariableCount; }

// Method values need function objects, which do not exist yet: the result
// stays undefined.
KOVRA_INTERIM void F_Method(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNDEFINED;
}

// Without error structs a reference error is an ordinary runtime error.
KOVRA_INTERIM void ThrowReferenceError(const char* message) { QVError("%s", message != nullptr ? message : ""); }

// Text form without objects' own toString methods.
KOVRA_INTERIM int JS_ToString(RValue* result, const RValue* value) {
  StringBuilder text;
  text.FromRValue(value);
  FreeRValue(result);
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNSET;
  SetRValueString(result, text.Text());
  return 0;
}

// Without the language layer's name-to-id mapping only names the variable
// tables know can be found; no getter is run.
KOVRA_INTERIM void JS_GetProperty(QVObjectBase* object, RValue* result, const char* name) {
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNSET;
  int32_t id = name != nullptr ? Variable_GetId(name) : -1;
  int32_t guard = 10000;
  for (QVObjectBase* o = object; o != nullptr && id >= 0 && guard-- > 0; o = o->m_prototype) {
    RValue* slot = o->m_members != nullptr ? o->m_members->Find(id) : nullptr;
    if (slot != nullptr && slot->kind != VALUE_UNSET) {
      *result = *slot;
      return;
    }
  }
}
KOVRA_INTERIM void JS_Get(QVObjectBase* object, RValue* result, const char* name) {
  JS_GetProperty(object, result, name);
  if (result->kind != VALUE_UNSET) {
    RValue copy = *result;
    CopyRValue(result, &copy);
  }
}
KOVRA_INTERIM void JS_CallSetter(QVObjectBase*, RValue*, RValue*) {}
KOVRA_INTERIM uint32_t JS_DefineOwnProperty(QVObjectBase* object, const char* name, RValue* descriptor, bool) {
  int32_t id = name != nullptr ? Variable_GetId(name) : -1;
  if (object == nullptr || id < 0) return 0;
  RValue* slot = object->FindOrAllocSlot(id);
  if (slot == nullptr) return 0;
  PushContextStack(object);
  AssignRValue(slot, descriptor);
  PopContextStack();
  return 1;
}

// A bare function object: no method prototype until the language layer exists.
KOVRA_INTERIM FunctionObject::FunctionObject()
    : QVObjectBase(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_FUNCTION),
      m_script(nullptr),
      m_builtin(nullptr),
      m_nativeMethod(nullptr),
      m_instancePrototype(nullptr),
      m_hasInstance(nullptr),
      m_construct(nullptr),
      m_reserved(0) {
  m_scope.v64 = 0;
  m_scope.flags = 0;
  m_scope.kind = VALUE_UNSET;
  m_boundSelf = m_scope;
}
// A plain method-kind object kept in the record (not rooted until the
// collector's root set exists).
KOVRA_INTERIM QVObjectBase* Code_GetStaticStruct(CCode* code) {
  if (code == nullptr) return nullptr;
  if (code->staticStruct == nullptr) {
    QVObjectBase* obj = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
    if (obj != nullptr) obj->m_class = "[[Method]]";
    code->staticStruct = obj;
  }
  return code->staticStruct;
}

// The package reader fills the string tables; until it exists there are none.
KOVRA_INTERIM const uint32_t* GameStringTable = nullptr;
KOVRA_INTERIM int32_t GameStringCount = 0;
KOVRA_INTERIM const char* const* DebugStringTable = nullptr;
KOVRA_INTERIM int32_t DebugStringCount = 0;

KOVRA_INTERIM void CreateRValueFunctionObject(RValue* value) {
  value->pObj = new FunctionObject();
  value->flags = 0;
  value->kind = VALUE_OBJECT;
}

// Without the language layer's activation objects: builtin and native
// entries are called directly, scripts run without locals.
KOVRA_INTERIM int CallMethod(QVObjectBase* self, QVObjectBase* other, RValue* result, FunctionObject* function,
                             int32_t argc, RValue* args) {
  if (function == nullptr) return 0;
  auto* s = reinterpret_cast<CInstance*>(self);
  auto* o = reinterpret_cast<CInstance*>(other);
  if (function->m_script != nullptr) {
    if (function->m_script->code != nullptr) VM_Execute(function->m_script->code, s, o, result, nullptr, argc, args);
  } else if (function->m_builtin != nullptr) {
    PushContextStack(self);
    reinterpret_cast<TRoutine>(function->m_builtin)(result, s, o, argc, args);
    PopContextStack();
  }
  return g_ExceptionPending ? 2 : 0;
}

// Without the struct prototype and the managed-object root: a plain struct of
// the method class. Nothing roots it; its holder keeps it.
KOVRA_INTERIM QVObjectBase* AllocMethodObject() {
  QVObjectBase* object = QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (object != nullptr) object->m_class = "[[Method]]";
  return object;
}
