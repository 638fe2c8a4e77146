// Weak references.
#include "Files/ScriptObject/WeakRef.h"

#include "Files/Code/Code_Error.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/ObjectMembers.h"

namespace {
constexpr int64_t kWholeVariable = -2147483648LL;

int64_t IndexOfArgument(const RValue* arg) {
  switch (GetRValueKind(arg)) {
    case VALUE_INT64: return arg->v64;
    case VALUE_INT32: return arg->v32;
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<int64_t>(arg->val);
    default: return 0;
  }
}
}  // namespace

WeakRef::WeakRef() : QVObjectBase(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_WEAKREF), m_target(nullptr) {
  InitStruct(this);
}

void WeakRef::InitStruct(QVObjectBase* obj) {
  if (obj == nullptr) return;
  RValue holder;
  holder.v64 = 0;
  holder.pObj = obj;
  holder.flags = 0;
  holder.kind = VALUE_OBJECT;
  JS_InitStructObject(&holder);
  obj->m_class = "WeakRef";
  QVObjectBase* accessor = AllocPropertyObject(obj, &WeakRef_GetRef, nullptr);
  if (accessor != nullptr) QVObjectBase::AddObject(obj, "ref", accessor, 0);
}

void WeakRef::Free(bool pooled) {
  QVObjectBase::Free(pooled);
  delete this;
}

void WeakRef::FreeDeferred(bool pooled, GCFreeBatch* batch) {
  FreeSlots(pooled, batch);
  delete this;
}

void WeakRef::ReleaseWeakRefs() {
  if (QVObjectBase* target = m_target) {
    for (uint32_t i = 0; i < target->m_weakRefCount; ++i) {
      if (target->m_weakRefs[i] != this) continue;
      target->m_weakRefs[i] = target->m_weakRefs[target->m_weakRefCount - 1];
      target->m_weakRefCount -= 1;
      break;
    }
    m_target = nullptr;
  }
  QVObjectBase::ReleaseWeakRefs();
}

RValue* WeakRef_GetRef(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  const int64_t index = argc > 0 && args != nullptr && args[0] != nullptr ? IndexOfArgument(args[0]) : kWholeVariable;
  if (index != kWholeVariable) {
    QVError("trying to index a property which is not an array");
    return result;
  }
  QVObjectBase* target = nullptr;
  if (self != nullptr && self->m_kind == OBJECT_KIND_WEAKREF) target = static_cast<WeakRef*>(self)->m_target;
  FreeRValue(result);
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNDEFINED;
  if (target != nullptr) {
    result->pObj = target;
    result->kind = VALUE_OBJECT;
  }
  return result;
}
