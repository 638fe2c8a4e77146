// Native property accessors: values whose reads and writes call native code.
#include "Files/ScriptObject/PropertyAccessor.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/QVObjectBase.h"

bool IsPropertyAccessorValue(const RValue* value) {
  return value->kind == VALUE_OBJECT && value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

static void* AccessorMember(QVObjectBase* accessor, int32_t id) {
  if (accessor->m_members == nullptr) return nullptr;
  RValue* slot = accessor->m_members->Find(id);
  if (slot == nullptr || GetRValueKind(slot) != VALUE_PTR) return nullptr;
  return slot->ptr;
}

// The self a bound or dynamically bound accessor is called with; null after
// the report when there is none.
static QVObjectBase* AccessorSelf(QVObjectBase* accessor, QVObjectBase* self) {
  QVObjectBase* bound = static_cast<QVObjectBase*>(AccessorMember(accessor, PROPERTY_MEMBER_SELF));
  QVObjectBase* callSelf = bound != nullptr ? bound : self;
  if (callSelf == nullptr) QVError("Dynamically bound property called with NULL self");
  return callSelf;
}

void GetAccessorProperty(RValue* out, RValue* value, QVObjectBase* self, int32_t index) {
  if (!IsPropertyAccessorValue(value)) {
    AssignRValue(out, value);
    return;
  }
  QVObjectBase* accessor = value->pObj;
  auto getter = reinterpret_cast<NativeMethodFn>(AccessorMember(accessor, PROPERTY_MEMBER_GETTER));
  if (getter == nullptr) {
    QVError("Unable to get property");
    return;
  }
  QVObjectBase* callSelf = AccessorSelf(accessor, self);
  if (callSelf == nullptr) return;
  // Prototypes of native structs hold the accessors but no fields to read.
  if (callSelf->m_kind == OBJECT_KIND_NATIVE_PROTOTYPE) return;
  RValue arg;
  arg.v64 = static_cast<int64_t>(index);
  arg.flags = 0;
  arg.kind = VALUE_INT64;
  RValue* args[1] = {&arg};
  getter(callSelf, callSelf, out, 1, args);
  QVObjectBase* stored = RValueReferencedObject(out);
  if (stored != nullptr) GC_WriteBarrier(GetContextStackTop(), stored);
}

void SetAccessorProperty(RValue* dest, RValue* value, QVObjectBase* self, int32_t index) {
  if (!IsPropertyAccessorValue(dest)) {
    if (dest != value) AssignRValue(dest, value);
    return;
  }
  QVObjectBase* accessor = dest->pObj;
  auto setter = reinterpret_cast<NativeMethodFn>(AccessorMember(accessor, PROPERTY_MEMBER_SETTER));
  if (setter == nullptr) {
    QVError("Unable to set property");
    return;
  }
  QVObjectBase* callSelf = AccessorSelf(accessor, self);
  if (callSelf == nullptr) return;
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_REAL;
  RValue indexValue;
  indexValue.v64 = static_cast<int64_t>(index);
  indexValue.flags = 0;
  indexValue.kind = VALUE_INT64;
  // The index rides one past the counted arguments.
  RValue* args[2] = {value, &indexValue};
  setter(callSelf, callSelf, &result, 1, args);
  FreeRValue(&result);
}

RValue* ReadPropertyIntoScratch(RValue* accessorValue, QVObjectBase* self) {
  // Scratch text has no alignment; a value needs 8 bytes.
  void* raw = AllocTempString(sizeof(RValue) + alignof(RValue) - 1);
  if (raw == nullptr) return nullptr;
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + alignof(RValue) - 1) & ~uintptr_t(alignof(RValue) - 1);
  RValue* scratch = reinterpret_cast<RValue*>(aligned);
  scratch->v64 = 0;
  scratch->flags = 0;
  scratch->kind = VALUE_UNDEFINED;
  GetVariableArrayElement(scratch, accessorValue, self, ARRAY_INDEX_NONE, false, false);
  return scratch;
}
