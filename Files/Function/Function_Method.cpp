// Method values, the shared method prototype and weak references.
#include "Files/Function/Function_Method.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Function/Function_Core.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "Files/ScriptObject/WeakRef.h"

namespace {

// The shared dispatch of method_get_index and method_get_self: the method
// object, or null (reported for kinds that cannot be asked).
FunctionObject* MethodArgument(const RValue* v) {
  switch (JS_CallableKind(v)) {
    case CallableKind::Method: return static_cast<FunctionObject*>(v->pObj);
    case CallableKind::Unhandled:
      QVError("unhandled type for JS_IsCallable %d", static_cast<int>(GetRValueKind(v)));
      return nullptr;
    // Other kinds give null with no report, and both callers then leave their result as they found
    // it.
    default: return nullptr;
  }
}

// Packs the reference kind into the high 32 bits and the index into the low 32, so kind 2 with
// index 5 becomes 0x0000000200000005. The index goes through uint32_t first because a negative one
// would otherwise sign-extend: -1 must fill only the low word and leave the kind readable.
void SetReference(RValue* result, RefKind refType, int32_t index) {
  result->v64 = static_cast<int64_t>((static_cast<uint64_t>(refType) << 32) | static_cast<uint32_t>(index));
  result->flags = 0;
  result->kind = VALUE_REF;
}

}  // namespace

// A function object with neither a script nor a native method is looked up by handler address in
// the builtin table, any other in the script table. Both scans run from the last entry down, so
// when two entries share a handler the higher index is the one returned.
int32_t GetMethodFunctionId(const FunctionObject* function) {
  if (function->m_script == nullptr && function->m_nativeMethod == nullptr) {
    for (int32_t i = g_BuiltinCount - 1; i >= 0; --i)
      if (reinterpret_cast<void*>(g_BuiltinTable[i].handler) == function->m_builtin) return i;
    return -1;
  }
  for (int32_t i = ScriptTable.count - 1; i >= 0; --i) {
    CScript* script = ScriptTable.items[i];
    if (script == nullptr) continue;
    // An entry with code is matched by script identity, one without by its native entry. The null
    // test on nativeEntry matters: without it, an entry that has neither would match any function
    // whose m_nativeMethod is null.
    const bool match = script->code != nullptr
                           ? script == function->m_script
                           : script->nativeEntry != nullptr && script->nativeEntry == function->m_nativeMethod;
    // Script ids start after a fixed base, so the script at index 7 gives 100007 and cannot be
    // confused with builtin index 7.
    if (match) return FUNCTION_ID_SCRIPT_BASE + i;
  }
  return -1;
}

void F_MethodGetIndex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  FunctionObject* function = MethodArgument(&args[0]);
  // A method found in neither table still yields a script reference, holding index -1.
  if (function != nullptr) SetReference(result, RefKind::Script, GetMethodFunctionId(function));
}

void F_MethodGetSelf(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  FunctionObject* function = MethodArgument(&args[0]);
  // An unbound method, or one bound to something other than an object, leaves the result
  // untouched.
  if (function == nullptr || GetRValueKind(&function->m_boundSelf) != VALUE_OBJECT) return;
  QVObjectBase* bound = function->m_boundSelf.pObj;
  if (bound == nullptr) return;
  // An instance is handed back as a reference to its id, while any other bound object, such as a
  // struct, is returned below as the object itself.
  if (bound->m_kind == OBJECT_KIND_INSTANCE) {
    SetReference(result, RefKind::Instance, reinterpret_cast<CInstance*>(bound)->i_id);
    return;
  }
  result->pObj = bound;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}

void F_MethodCall(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  if (argc < 1) {
    QVError("method_call : wrong number of arguments");
    return;
  }
  ScriptArray* array = nullptr;
  if (argc >= 2) {
    if (args[1].kind == VALUE_ARRAY) array = args[1].pArray;
    else QVError("method_call : argument 1 must be an array");
  }
  // With no array, or with a second argument of the wrong kind, n is 0 and the selection below
  // comes out empty.
  const int32_t n = array != nullptr ? array->length : 0;
  const int32_t offset = argc >= 3 ? QVGI32(args, 2) : 0;
  const int32_t count = argc >= 4 ? QVGI32(args, 3) : n;
  // A negative offset counts from the end, and the next line clamps it into 0..n. With 5 items, -2
  // starts at 3, -9 gives -4 and then 0, and 8 gives 5, which selects nothing going forward.
  int64_t start = offset < 0 ? int64_t(offset) + n : offset;
  start = start < 0 ? 0 : (start > n ? n : start);
  std::vector<RValue*> selected;
  // A forward count is cut at the end of the array: 5 items, offset 3 and count 10 select items 3
  // and 4.
  if (count >= 0) {
    const int64_t take = std::min<int64_t>(count, n - start);
    for (int64_t k = 0; k < take; ++k) selected.push_back(&array->items[start + k]);
  } else if (n > 0) {
    // A negative count walks backwards from start, so 5 items with offset 3 and count -2 pass item
    // 3, then item 2. An offset past the end starts at the last item, and the limit of start + 1
    // stops the walk at item 0. The count is negated in 64 bits because the smallest int32 has no
    // positive counterpart.
    if (start > n - 1) start = n - 1;
    const int64_t take = std::min<int64_t>(-int64_t(count), start + 1);
    for (int64_t k = 0; k < take; ++k) selected.push_back(&array->items[start - k]);
  }
  CallMethodOrFunction(self, other, result, static_cast<int32_t>(selected.size()), &args[0], selected.data());
}

// Where the method prototype was last seen in the global object table.
static int32_t g_FunctionPrototypeSlot = -1;

// Returns the cached prototype while it passes the checks below, and otherwise builds a new one
// and publishes it in the global pointer, together with its slot for the next lookup.
QVObjectBase* GetMethodPrototype() {
  // A registered object is alive, so its class may be read: a recycled record
  // now serving as another prototype does not pass.
  if (g_pFunctionPrototype != nullptr && KRL_ObjectStillRegistered(g_pFunctionPrototype, &g_FunctionPrototypeSlot) &&
      g_pFunctionPrototype->m_class != nullptr && std::strcmp(g_pFunctionPrototype->m_class, "[[Method]]") == 0)
    return g_pFunctionPrototype;
  QVObjectBase* prototype =
      QVObjectBase::Alloc(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_NATIVE_PROTOTYPE);
  if (prototype == nullptr) return nullptr;
  prototype->m_class = "[[Method]]";
  SetPrototype(prototype, nullptr);
  prototype->m_flags |= OBJFLAG_EXTENSIBLE;
  prototype->m_getOwnProperty = JS_GetOwnProperty;
  // Published before its toString exists: that function object takes this
  // prototype as its own.
  g_pFunctionPrototype = prototype;
  g_FunctionPrototypeSlot = prototype->m_slot;
  GC_AddRoot(prototype);
  auto* toString = new FunctionObject();
  if (toString != nullptr) {
    toString->m_builtin = reinterpret_cast<void*>(&FunctionToString);
    QVObjectBase::AddObject(prototype, "toString", toString, ERV_BuiltinMember);
  }
  return prototype;
}

void F_Method(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  SetRValueUndefined(result);
  if (argc < 2 || args == nullptr) {
    QVError("method: expected 2 arguments, got %d", argc);
    return;
  }
  BindMethod(result, self, other, args);
}

void F_WeakRefCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  SetRValueUndefined(result);
  // Exactly one argument is accepted; after any refusal the result stays undefined, as set above.
  if (argc != 1 || args == nullptr) {
    QVError("incorrect number of arguments to weak_ref_create");
    return;
  }
  QVObjectBase* target = nullptr;
  const uint32_t kind = GetRValueKind(&args[0]);
  if (kind == VALUE_OBJECT) {
    target = args[0].pObj;
  } else {
    // self, other, an instance id or the first instance of an object.
    WithIterator it;
    WithIterator_Init(&it, QVGI32(args, 0), self, other, 0);
    target = reinterpret_cast<QVObjectBase*>(WithIterator_NextTakingPart(&it));
  }
  // Reached both by a null object value and by an id for which the iterator finds no instance
  // taking part.
  if (target == nullptr) {
    QVError("invalid argument passed to weak_ref_create");
    return;
  }
  auto* ref = new WeakRef();
  if (ref == nullptr) return;
  ref->m_target = target;
  // The link runs both ways: the reference points at its target, and the target is told about the
  // reference here.
  AddWeakRef(target, ref);
  result->pObj = ref;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}
