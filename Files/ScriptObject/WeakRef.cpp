// Weak references.
#include "Files/ScriptObject/WeakRef.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "Files/ScriptObject/PropertyAccessor.h"

WeakRef::WeakRef()
    : SelfDeletingObject(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_WEAKREF), m_target(nullptr) {
  InitStruct(this);
}

void WeakRef::InitStruct(QVObjectBase* obj) {
  if (obj == nullptr) return;
  RValue holder;
  // A borrowed wrapper that lets the object be passed as a value; it is not released here.
  holder.v64 = 0;
  holder.pObj = obj;
  holder.flags = 0;
  holder.kind = VALUE_OBJECT;
  JS_InitStructObject(&holder);
  obj->m_class = "WeakRef";
  QVObjectBase* accessor = AllocPropertyObject(obj, &WeakRef_GetRef, nullptr);
  if (accessor != nullptr) QVObjectBase::AddObject(obj, "ref", accessor, 0);
}

// The target's list must drop this reference before the record is deleted, or it would keep a
// pointer to freed memory.
void WeakRef::Free(bool pooled) {
  ReleaseWeakRefs();
  SelfDeletingObject::Free(pooled);
}

void WeakRef::ReleaseWeakRefs() {
  if (QVObjectBase* target = m_target) {
    for (uint32_t i = 0; i < target->m_weakRefCount; ++i) {
      if (target->m_weakRefs[i] != this) continue;
      // The last entry fills the gap, so order is not kept: [A, this, B] becomes [A, B] with a
      // count of 2.
      target->m_weakRefs[i] = target->m_weakRefs[target->m_weakRefCount - 1];
      target->m_weakRefCount -= 1;
      break;
    }
    // With the target cleared, a second call skips the list search.
    m_target = nullptr;
  }
  QVObjectBase::ReleaseWeakRefs();
}

RValue* WeakRef_GetRef(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Any value but a number counts as an index here, and is refused.
  const int64_t index = argc > 0 && args != nullptr ? PropertyArgumentIndex(args[0], 0) : ARRAY_INDEX_NONE;
  if (index != ARRAY_INDEX_NONE) {
    QVError("trying to index a property which is not an array");
    return result;
  }
  QVObjectBase* target = nullptr;
  // The kind is checked before the cast because a getter can be handed another sort of object;
  // that case reads undefined, like a cleared reference.
  if (self != nullptr && self->m_kind == OBJECT_KIND_WEAKREF) target = static_cast<WeakRef*>(self)->m_target;
  ReplaceRValueUndefined(result);
  if (target != nullptr) {
    result->pObj = target;
    result->kind = VALUE_OBJECT;
  }
  return result;
}
