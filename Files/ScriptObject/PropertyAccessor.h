#pragma once
// Reads and writes through a value that may hold a native property accessor
// (object kind 4: members 0 bound self, 1 getter, 2 setter, each a ptr
// value). Any other value reads and writes as a plain value.
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/ScriptObject/QVObjectBase.h"

// Native method shape: self, other, result, argument count, argument pointers.
using NativeMethodFn = RValue* (*)(QVObjectBase* self, QVObjectBase* other, RValue* result, int32_t argc,
                                   RValue** args);

constexpr int32_t PROPERTY_MEMBER_SELF = 0;
constexpr int32_t PROPERTY_MEMBER_GETTER = 1;
constexpr int32_t PROPERTY_MEMBER_SETTER = 2;

// True when the whole kind word is struct and the object is a native accessor.
inline bool IsPropertyAccessorValue(const RValue* value) {
  return value->kind == VALUE_OBJECT && value->pObj != nullptr && value->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

// A new accessor (object kind 4, class "Property", recycled through the kind-4
// free list); null when memory runs out.
QVObjectBase* AllocPropertyObject(QVObjectBase* boundSelf, NativeMethodFn getter, NativeMethodFn setter);
// out becomes a struct value (flags 0) holding a new accessor; undefined
// when none can be made. What out held is not released.
void AllocPropertyValue(RValue* out, QVObjectBase* boundSelf, NativeMethodFn getter, NativeMethodFn setter);

// Makes the object a plain struct: extensible, class "Object", the language
// layer's hooks and the shared "___struct___" prototype (made on first use,
// rooted).
void JS_InitStructObject(RValue* value);
// value (released by nobody: what it held is overwritten) becomes a new
// empty plain struct; the object, or null with value undefined when none can
// be made.
QVObjectBase* JS_NewEmptyStruct(RValue* value);
// The shared "___struct___" prototype, null before first use.
extern QVObjectBase* g_pStructObjectPrototype;

// The array index an accessor was called with: a number's whole part, the
// whole-variable mark (ARRAY_INDEX_NONE) for no argument, `notNumber` for any
// other value.
int64_t PropertyArgumentIndex(const RValue* arg, int64_t notNumber);

void GetAccessorProperty(RValue* out, RValue* value, QVObjectBase* self, int32_t index);
void SetAccessorProperty(RValue* dest, RValue* value, QVObjectBase* self, int32_t index);

// A scratch value (valid until the next frame) holding the accessor's
// current value, read with the whole-variable index.
RValue* ReadPropertyIntoScratch(RValue* accessorValue, QVObjectBase* self);
