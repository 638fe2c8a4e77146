#pragma once
// Pieces shared by the push and pop handlers: value makers, the targets that
// stack values name, and the texts their messages print.
#include <cstdint>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/RValue.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Code/Code_Runner.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace vmvar {

// Releases a popped value and leaves its slot harmless.
inline void Release(RValue* v) {
  FreeRValue(v);
  SetRValueUndefined(v);
}

inline RValue* Slot(uint8_t* p) { return reinterpret_cast<RValue*>(p); }

// Numbers, integers, bools and references name an instance target.
inline bool IsNumericTarget(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF;
}

// The first instance a target number names that is neither deactivated nor
// marked for destruction; null when there is none.
inline CInstance* FirstLiveInstance(VMExecContext* ctx, int32_t target) {
  WithIterator it;
  WithIterator_Init(&it, target, ctx != nullptr ? ctx->self : nullptr, ctx != nullptr ? ctx->other : nullptr, 0);
  while (CInstance* instance = WithIterator_Next(&it)) {
    if ((instance->i_flags & (INSTANCE_DEACTIVATED | INSTANCE_DESTROYED)) == 0) return instance;
  }
  return nullptr;
}

// The object a pointer-kind target stands for: the global object for an
// address inside a live buffer in wallpaper mode, a live object, or null
// (a refused pointer is reported by the check).
inline QVObjectBase* PointerObject(VMExecContext* ctx, const RValue* value, const char* handler) {
  if (value->ptr == nullptr) return nullptr;
  if (LiveWallpaperMode && Buffer_ContainsAddress(value->ptr)) return GlobalObject;
  return VM_PointerTargetObject(ctx, value, handler, nullptr);
}

inline const char* TargetName(VMExecContext* ctx, int32_t target) {
  const char* name =
      Variable_TargetName(ctx != nullptr ? ctx->self : nullptr, ctx != nullptr ? ctx->other : nullptr, target);
  return name != nullptr ? name : "<unknown_object>";
}

inline const char* VariableName(int32_t id) {
  const char* name = Variable_GetName(id);
  return name != nullptr ? name : "<unknown variable>";
}

// The element store of an object of class "Array" or "Arguments" (member 1),
// null when it has none.
inline QVObjectBase* ElementStore(QVObjectBase* obj) {
  if (obj == nullptr || obj->m_members == nullptr) return nullptr;
  RValue* store = obj->m_members->Find(1);
  if (store == nullptr || GetRValueKind(store) != VALUE_OBJECT) return nullptr;
  return store->pObj;
}

inline bool HasClass(const QVObjectBase* obj, const char* name) {
  return obj != nullptr && obj->m_class != nullptr && strcmp(obj->m_class, name) == 0;
}

// Locals objects keep the scope they close over in the previous link.
inline QVObjectBase* OuterScope(QVObjectBase* locals) { return locals != nullptr ? locals->m_prev : nullptr; }

// The argument a built-in argument variable names: `argument[i]` (the index
// picks the argument) or `argumentN` (the index applies to its value). False
// for ids below the argument variables.
inline bool DecodeArgumentVariable(const VMVarAccess& a, int32_t* number, int32_t* index) {
  const int32_t first = g_BuiltinVariableFirstGlobal;
  if (a.id <= first) return false;
  if (a.id == first + 1) {
    *number = a.index;
    *index = VM_NO_ARRAY_INDEX;
  } else {
    *number = a.id - (first + 2);
    *index = a.index;
  }
  return true;
}

// The object holding the arguments of the function `levels` scopes out
// (member 1 of member 0 of that scope), or null.
inline QVObjectBase* EnclosingArgumentStore(QVObjectBase* locals, int32_t levels) {
  QVObjectBase* scope = locals;
  for (int32_t i = 0; i < levels && scope != nullptr; ++i) scope = OuterScope(scope);
  RValue* m0 = scope != nullptr && scope->m_members != nullptr ? scope->m_members->Find(0) : nullptr;
  QVObjectBase* o0 = m0 != nullptr && GetRValueKind(m0) == VALUE_OBJECT ? m0->pObj : nullptr;
  RValue* m1 = o0 != nullptr && o0->m_members != nullptr ? o0->m_members->Find(1) : nullptr;
  return m1 != nullptr && GetRValueKind(m1) == VALUE_OBJECT ? m1->pObj : nullptr;
}

}  // namespace vmvar
