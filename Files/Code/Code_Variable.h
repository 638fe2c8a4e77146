#pragma once
// Variable access through instance targets: a number (self, other, all,
// noone, global, an object index or an instance id) or a struct/instance
// value turned into the object or objects whose variable is read or
// written, with the runtime errors for targets that name nothing. Also the
// guard for pointer-kind values that reach the interpreter as targets or
// element references.
#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Code/VM_State.h"

// The count when the global built-in variables started to register; ids
// below it are instance variables, the argument variables sit just above it.
// The global registration writes it first.
extern int32_t g_BuiltinVariableFirstGlobal;

class CInstance;
struct QVObjectBase;
struct VMExecContext;

// An instance that target walks may use: none of destroyed, deactivated or
// excluded set.
inline constexpr uint32_t INSTANCE_UNUSABLE_FLAGS = 0x100003;

// Reads: flags and extra go on to Variable_GetValue.
bool Variable_GetValueForTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, int32_t flags,
                                int32_t extra);
bool Variable_GetValueForTargetReport(int32_t target, int32_t id, int32_t arrayIndex, RValue* out, int32_t flags,
                                      int32_t extra);
bool Variable_GetValueForTargetValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, int32_t flags,
                                     int32_t extra);
void Variable_GetValueForTargetSelfOther(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out,
                                         CInstance* self, CInstance* other);

// Writes through built-in setters and the managed-object guard.
bool Variable_SetValueForTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_SetValueForTargetValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* value);
// Writes of the game's own variables straight into property slots.
bool Variable_SetSlotForTarget(int32_t target, int32_t id, int32_t arrayIndex, RValue* value);
bool Variable_SetSlotForTargetValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* value);

// The instance a number names (the first usable instance of an object, or
// the instance of an id whatever its flags); reports and gives null when none.
CInstance* ResolveInstanceId(int32_t target);

// What a target names, for messages ("<unknown_object>" when nothing).
const char* Variable_TargetName(CInstance* self, CInstance* other, int32_t target);

// Pointer-kind values (kind 3) on the VM stack are trusted only when the
// interpreter made them or they name a live object; a crafted value must
// never be dereferenced.
//
// A pointer the interpreter makes to a value slot (an element or variable
// read for writing) carries ERV_SlotReference. No builtin sets the mark and
// no copy keeps it (ERV_Uncopied), so a plain pointer to the same address is
// refused however it was made.
void VM_MakeSlotReference(RValue* out, RValue* slot);
inline bool VM_IsSlotReference(const RValue* v) {
  return GetRValueKind(v) == VALUE_PTR && (v->flags & ERV_SlotReference) != 0 && v->ptr != nullptr;
}
// True when p is a live object of the global object table. p is compared,
// never read.
bool VM_IsLiveObject(const void* p);

// The object a pointer-kind value stands for as a target: null for a null
// pointer; for any pointer that is no live object, reports "%s :: invalid
// pointer target %p" (handler name, address) through VMError and gives null.
// `valid` (may be null) is false only for the refused pointer.
QVObjectBase* VM_PointerTargetObject(VMExecContext* ctx, const RValue* value, const char* handler, bool* valid);
// The value slot a pointer-kind value refers to: the slot for a slot
// reference; otherwise reports "%s :: invalid pointer value %p" through
// VMError and gives null.
RValue* VM_PointerSlot(VMExecContext* ctx, const RValue* value, const char* handler);
