#pragma once
// Weak references: objects that point at a target without keeping it alive.
// The target keeps a list of the weak references aimed at it and clears
// their target field when it dies; the member "ref" then reads undefined.
#include "Files/ScriptObject/QVObjectBase.h"

class WeakRef : public SelfDeletingObject {
 public:
  // A struct of class "WeakRef" with no target and the "ref" accessor.
  WeakRef();
  void Free(bool pooled) override;
  // Leaves the target's list, then clears references aimed at itself.
  void ReleaseWeakRefs() override;

  // Makes an existing weak reference a struct with its "ref" member.
  static void InitStruct(QVObjectBase* obj);

  QVObjectBase* m_target;  // null once cleared
};

// The getter of "ref" (native method shape).
RValue* WeakRef_GetRef(QVObjectBase* self, QVObjectBase* other, RValue* result, int32_t argc, RValue** args);
