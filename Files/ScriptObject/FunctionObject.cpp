// Function objects.
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/Code/RValue.h"

#include "Files/ScriptObject/GC_State.h"

// Sets up and tears down function objects. Both value fields start unset, so the destructor can
// release them even if nothing was ever stored there.
FunctionObject::FunctionObject()
    : SelfDeletingObject(g_DefaultSlotCapacity, DEFAULT_KIND_UNSET, OBJECT_KIND_FUNCTION),
      m_script(nullptr),
      m_builtin(nullptr),
      m_nativeMethod(nullptr),
      m_instancePrototype(nullptr),
      m_hasInstance(nullptr),
      m_construct(nullptr),
      m_reserved(0),
      m_builtinLeast(0) {
  SetRValueUnset(&m_scope);
  SetRValueUnset(&m_boundSelf);
  SetPrototype(this, GetMethodPrototype());
}

FunctionObject::~FunctionObject() {
  FreeRValue(&m_scope);
  FreeRValue(&m_boundSelf);
}

void FunctionObject::Free(bool pooled) {
  // The base call may end the object's life, so its weak references are let go first.
  ReleaseWeakRefs();
  SelfDeletingObject::Free(pooled);
}

void CreateRValueFunctionObject(RValue* value) {
  auto* fn = new FunctionObject();
  SetRValueUndefined(value);
  if (fn == nullptr) return;
  value->pObj = fn;
  value->kind = VALUE_OBJECT;
}
