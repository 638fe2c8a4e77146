/*
 * Answers questions about the kind and class of script values, and about the targets of weak
 * references. ObjectOf and WeakRefOf narrow a value to an object or a weak reference and give null
 * otherwise, so the handlers test one pointer instead of repeating kind checks. The two instance
 * tests then switch on the object's m_kind: structs are judged by class names along their
 * prototypes, other kinds by a fixed word or the object's name. Handlers store a default result
 * early and overwrite it once an answer is known.
 */
#include "Files/Function/Function_TypeName.h"

#include <algorithm>
#include <cstring>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/WeakRef.h"

namespace {

constexpr char kScriptPrefix[] = "krl_Script_";
// sizeof counts the terminator, so one is taken off: the prefix is 11 characters long.
constexpr size_t kScriptPrefixLength = sizeof kScriptPrefix - 1;
constexpr char kStructClass[] = "___struct___";
constexpr int32_t kFirstScriptId = 100000;

inline QVObjectBase* ObjectOf(const RValue* v) { return GetRValueKind(v) == VALUE_OBJECT ? v->pObj : nullptr; }

// The class a struct reports: its prototype's (or its own without one),
// the script prefix dropped.
const char* StructClassName(const QVObjectBase* obj) {
  // The name is read from the prototype when there is one. For example "krl_Script_Enemy" is
  // reported as "Enemy", and "krl_Script____struct___7" loses its prefix and then becomes plain
  // "struct", since the second test compares just the start of the name.
  const QVObjectBase* from = obj->m_prototype != nullptr ? obj->m_prototype : obj;
  const char* name = from->m_class;
  if (name == nullptr) return from == GlobalObject ? "global" : "<unknown>";
  if (strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0) name += kScriptPrefixLength;
  return strncmp(name, kStructClass, sizeof kStructClass - 1) == 0 ? "struct" : name;
}

// The script name a constructor argument names, or null.
const char* ConstructorName(RValue* args) {
  QVObjectBase* obj = ObjectOf(&args[1]);
  // Two forms are accepted. A function object gives its script directly, or through a lookup by
  // native method when it has no script; anything else is read as a number.
  if (obj != nullptr && obj->m_kind == OBJECT_KIND_FUNCTION) {
    auto* function = static_cast<FunctionObject*>(obj);
    CScript* script = function->m_script;
    if (script == nullptr && function->m_nativeMethod != nullptr)
      script = Script_FindByFunction(function->m_nativeMethod);
    return script != nullptr ? script->name : nullptr;
  }
  const int32_t id = QVGI32(args, 1);
  if (id == -1) return nullptr;
  // The ranges are tested from low to high: builtin table first, then code indexes below 100000,
  // then script numbers. For example 100005 asks for script 5.
  if (id >= 0 && id < g_BuiltinCount) return g_BuiltinTable[id].name;
  if ((id & 0x1000000) != 0) return nullptr;
  CScript* script = id < kFirstScriptId ? Script_FindByCodeIndex(id) : Script_Get(id - kFirstScriptId);
  return script != nullptr ? script->name : nullptr;
}

// A null on either side counts as different, so classes and objects without a name never match.
inline bool Same(const char* a, const char* b) { return a != nullptr && b != nullptr && strcmp(a, b) == 0; }

inline WeakRef* WeakRefOf(const RValue* v) {
  QVObjectBase* obj = ObjectOf(v);
  return obj != nullptr && obj->m_kind == OBJECT_KIND_WEAKREF ? static_cast<WeakRef*>(obj) : nullptr;
}

}  // namespace

void F_Typeof(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  if (GetRValueKind(&args[0]) == VALUE_UNSET) {
    QVError("typeof : argument is unset");
    return;
  }
  SetRValueString(result, GetRValueKindName(&args[0]));
}

void F_Instanceof(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Undefined stays the answer for values that are not objects and for object kinds outside the
  // switch.
  SetRValueUndefined(result);
  if (argc != 1) {
    QVError("too many arguments to instanceof");
    return;
  }
  const QVObjectBase* obj = ObjectOf(&args[0]);
  if (obj == nullptr) return;
  const char* name = nullptr;
  switch (obj->m_kind) {
    case OBJECT_KIND_STRUCT: name = StructClassName(obj); break;
    case OBJECT_KIND_INSTANCE: name = "instance"; break;
    case OBJECT_KIND_ACCESSOR_PAIR: name = "accessor"; break;
    case OBJECT_KIND_FUNCTION: name = "function"; break;
    case OBJECT_KIND_WEAKREF: name = "weakref"; break;
    default: return;
  }
  SetRValueString(result, name);
}

void F_IsInstanceof(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueBool(result, false);
  const char* name = ConstructorName(args);
  const QVObjectBase* obj = ObjectOf(&args[0]);
  if (name == nullptr || obj == nullptr) return;
  bool is = false;
  switch (obj->m_kind) {
    case OBJECT_KIND_STRUCT:
      // The walk starts at the prototype, not at the struct itself, and stops at the first match,
      // so a struct also counts as an instance of the constructors its prototypes descend from.
      // Names are compared in full here, with the script prefix still on.
      for (const QVObjectBase* p = obj->m_prototype; p != nullptr && !is; p = p->m_prototype)
        is = Same(p->m_class, name);
      break;
    case OBJECT_KIND_INSTANCE:
      is = Same(Object_GetName(reinterpret_cast<const CInstance*>(obj)->i_objindex), name);
      break;
    case OBJECT_KIND_ACCESSOR_PAIR: is = Same("accessor", name); break;
    case OBJECT_KIND_FUNCTION: is = Same("function", name); break;
    case OBJECT_KIND_WEAKREF: is = Same("weakref", name); break;
    default: break;
  }
  SetRValueBool(result, is);
}

void F_WeakRefAlive(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueUndefined(result);
  if (argc != 1) {
    QVError("incorrect number of arguments to weak_ref_alive");
    return;
  }
  // A value that is not a weak reference leaves undefined, which lets a script tell it from a dead
  // reference (false).
  if (const WeakRef* weak = WeakRefOf(&args[0])) SetRValueBool(result, weak->m_target != nullptr);
}

void F_WeakRefAnyAlive(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueUndefined(result);
  if (argc < 1 || argc > 3) {
    QVError("incorrect number of arguments to weak_ref_any_alive");
    return;
  }
  if (GetRValueKind(&args[0]) != VALUE_ARRAY) {
    QVError("first argument to weak_ref_any_alive is not an array");
    return;
  }
  const ScriptArray* array = args[0].pArray;
  if (array == nullptr || array->items == nullptr) {
    QVError("array passed to weak_ref_any_alive is invalid");
    return;
  }
  // 64-bit arithmetic keeps offset + length from overflowing when both arguments are near the
  // 32-bit limit.
  int64_t offset = argc > 1 ? QVGI32(args, 1) : 0;
  int64_t length = argc > 2 ? QVGI32(args, 2) : array->length;
  // A negative offset shortens the range by the part before the array: offset -2 with length 5
  // becomes offset 0 with length 3.
  if (offset < 0) {
    length += offset;
    offset = 0;
  }
  if (offset >= array->length) return;
  const int64_t end = std::min<int64_t>(offset + length, array->length);
  // An empty or negative range keeps the undefined set at the start, not false.
  if (end - offset < 1) return;
  SetRValueBool(result, false);
  for (int64_t i = offset; i < end; ++i) {
    const WeakRef* weak = WeakRefOf(&array->items[i]);
    if (weak == nullptr) {
      // One element that is not a weak reference makes the whole answer undefined, and the
      // VALUE_BOOL test below keeps a later live one from changing it back. The loop therefore
      // runs to the end even after a live reference was found.
      result->kind = VALUE_UNDEFINED;
    } else if (weak->m_target != nullptr && result->kind == VALUE_BOOL) {
      result->val = 1.0;
    }
  }
}
