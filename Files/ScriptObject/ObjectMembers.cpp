// Typed member setters and finders of script objects.
#include "Files/ScriptObject/ObjectMembers.h"

#include "Files/Code/RefString.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace {

// The slot of id, its old value released, ready for a new one; null when the
// object refuses new values.
RValue* TakeSlot(QVObjectBase* obj, int32_t id) {
  // A negative id is refused here, so the setters by name can pass on what ResolveMemberId gives
  // without a check. Refusal comes before the slot is allocated, so it leaves no empty member
  // behind.
  if (obj == nullptr || id < 0 || (obj->m_flags & OBJFLAG_EXTENSIBLE) == 0) return nullptr;
  RValue* slot = obj->FindOrAllocSlot(id);
  if (slot == nullptr) return nullptr;
  // From here on the slot holds a released value, so the caller must write a new kind and payload
  // before anything reads it.
  FreeRValue(slot);
  return slot;
}

// Passes a null slot through, so a refusal by TakeSlot reaches the setter's caller as null. It
// overwrites without releasing; the old value must be gone already.
RValue* SetRaw(RValue* slot, uint32_t kind, uint32_t flags, uint64_t bits) {
  if (slot == nullptr) return nullptr;
  slot->v64 = static_cast<int64_t>(bits);
  slot->flags = flags;
  slot->kind = kind;
  return slot;
}

// Serves each kind whose payload is a double: numbers, and booleans as 1.0 or 0.0.
RValue* SetRValueReal(RValue* slot, uint32_t kind, uint32_t flags, double value) {
  if (slot == nullptr) return nullptr;
  slot->val = value;
  slot->flags = flags;
  slot->kind = kind;
  return slot;
}

// Slot lookup for the finders: known ids only.
RValue* OwnSlot(QVObjectBase* obj, const char* name) {
  if (obj == nullptr || obj->m_members == nullptr) return nullptr;
  const int32_t id = FindMemberId(name);
  return id >= 0 ? obj->m_members->Find(id) : nullptr;
}

}  // namespace

bool QVObjectBase::HasMember(QVObjectBase* obj, const char* name) {
  RValue* slot = OwnSlot(obj, name);
  // A slot can exist and still be unset, which counts as no member here. FindMember returns such a
  // slot as it is, so its callers have to look at the kind.
  return slot != nullptr && slot->kind != VALUE_UNSET;
}

RValue* QVObjectBase::FindMember(QVObjectBase* obj, const char* name) { return OwnSlot(obj, name); }

RValue* QVObjectBase::FindOrAllocMember(QVObjectBase* obj, const char* name) {
  // Unlike the setters, this neither tests the extensible flag nor releases the old value: the
  // caller gets the slot with its current content.
  const int32_t id = ResolveMemberId(name);
  return obj != nullptr && id >= 0 ? obj->FindOrAllocSlot(id) : nullptr;
}

RValue* QVObjectBase::AddObjectById(QVObjectBase* obj, int32_t id, QVObjectBase* value, uint32_t flags) {
  RValue* slot = TakeSlot(obj, id);
  if (slot == nullptr) return nullptr;
  slot->pObj = value;
  slot->flags = flags;
  slot->kind = VALUE_OBJECT;
  // The barrier is told of the pair once the slot holds the new object.
  GC_WriteBarrier(obj, value);
  return slot;
}
RValue* QVObjectBase::AddObject(QVObjectBase* obj, const char* name, QVObjectBase* value, uint32_t flags) {
  return AddObjectById(obj, ResolveMemberId(name), value, flags);
}

RValue* QVObjectBase::AddBoolById(QVObjectBase* obj, int32_t id, bool value) {
  return SetRValueReal(TakeSlot(obj, id), VALUE_BOOL, 0, value ? 1.0 : 0.0);
}
RValue* QVObjectBase::AddBool(QVObjectBase* obj, const char* name, bool value) {
  return AddBoolById(obj, ResolveMemberId(name), value);
}

RValue* QVObjectBase::AddIntById(QVObjectBase* obj, int32_t id, int32_t value, uint32_t flags) {
  // Stored as a double, which holds every 32-bit integer exactly.
  return SetRValueReal(TakeSlot(obj, id), VALUE_REAL, flags, static_cast<double>(value));
}
RValue* QVObjectBase::AddInt(QVObjectBase* obj, const char* name, int32_t value) {
  return AddIntById(obj, ResolveMemberId(name), value, 0);
}

RValue* QVObjectBase::AddRealById(QVObjectBase* obj, int32_t id, double value) {
  return SetRValueReal(TakeSlot(obj, id), VALUE_REAL, 0, value);
}
RValue* QVObjectBase::AddReal(QVObjectBase* obj, const char* name, double value) {
  return AddRealById(obj, ResolveMemberId(name), value);
}

RValue* QVObjectBase::AddInt64(QVObjectBase* obj, const char* name, int64_t value) {
  // Kept as a 64-bit integer because a double is exact only up to 2^53: 9007199254740993 would
  // turn into 9007199254740992.
  return SetRaw(TakeSlot(obj, ResolveMemberId(name)), VALUE_INT64, 0, static_cast<uint64_t>(value));
}

RValue* QVObjectBase::AddStringById(QVObjectBase* obj, int32_t id, const char* text) {
  // The slot becomes a plain undefined first, so the string is created over a valid value and not
  // over the remains of the released one.
  RValue* slot = SetRaw(TakeSlot(obj, id), VALUE_UNDEFINED, 0, 0);
  if (slot != nullptr) CreateRValueString(slot, text);
  return slot;
}
RValue* QVObjectBase::AddString(QVObjectBase* obj, const char* name, const char* text) {
  return AddStringById(obj, ResolveMemberId(name), text);
}

RValue* QVObjectBase::AddPtrById(QVObjectBase* obj, int32_t id, void* ptr, uint32_t flags) {
  // All 64 bits are cleared before the pointer is stored, so no old bits remain where a pointer is
  // narrower than that.
  RValue* slot = SetRaw(TakeSlot(obj, id), VALUE_PTR, flags, 0);
  if (slot != nullptr) slot->ptr = ptr;
  return slot;
}
RValue* QVObjectBase::AddPtr(QVObjectBase* obj, const char* name, void* ptr) {
  return AddPtrById(obj, ResolveMemberId(name), ptr, 0);
}

static RValue* StoreCopy(QVObjectBase* obj, RValue* slot, const RValue* value, uint32_t flags) {
  if (slot == nullptr) return nullptr;
  // Gives AssignRValue a valid destination in place of the value TakeSlot released. As that
  // release comes before the copy, value must not point to the very slot being replaced.
  SetRaw(slot, VALUE_UNDEFINED, 0, 0);
  // The object is the container the barrier charges stored objects to.
  PushContextStack(obj);
  AssignRValue(slot, value);
  PopContextStack();
  // Set last, so the requested flags hold whatever the assignment did to them.
  slot->flags = flags;
  return slot;
}
RValue* QVObjectBase::AddRValueById(QVObjectBase* obj, int32_t id, const RValue* value) {
  return StoreCopy(obj, TakeSlot(obj, id), value, 0);
}
RValue* QVObjectBase::AddRValue(QVObjectBase* obj, const char* name, const RValue* value, uint32_t flags) {
  return StoreCopy(obj, TakeSlot(obj, ResolveMemberId(name)), value, flags);
}

RValue* QVObjectBase::AddNullById(QVObjectBase* obj, int32_t id, uint32_t flags) {
  return SetRaw(TakeSlot(obj, id), VALUE_NULL, flags, 0);
}
RValue* QVObjectBase::AddNull(QVObjectBase* obj, const char* name, uint32_t flags) {
  return AddNullById(obj, ResolveMemberId(name), flags);
}

RValue* QVObjectBase::AddReferenceById(QVObjectBase* obj, int32_t id, int64_t reference) {
  // The bits are stored unchanged, so a packed reference such as AssetRefByName builds keeps its
  // type in the upper half and its index in the lower.
  return SetRaw(TakeSlot(obj, id), VALUE_REF, 0, static_cast<uint64_t>(reference));
}
RValue* QVObjectBase::AddReference(QVObjectBase* obj, const char* name, int64_t reference) {
  return AddReferenceById(obj, ResolveMemberId(name), reference);
}

RValue* AddAccessor(QVObjectBase* obj, const char* name, NativeMethodFn getter, NativeMethodFn setter) {
  if (obj == nullptr || name == nullptr) return nullptr;
  // The id of a builtin variable takes precedence; only a name that is none of those gets an
  // ordinary member id.
  int32_t id = BuiltinVariable_Find(name);
  if (id < 0) id = ResolveMemberId(name);
  if (id < 0) return nullptr;
  // Goes to the slot directly and not through TakeSlot, so the extensible flag is not tested here.
  RValue* slot = obj->FindOrAllocSlot(id);
  if (slot == nullptr) return nullptr;
  FreeRValue(slot);
  // The slot is a valid undefined while the accessor object is being allocated, and stays so if
  // that fails.
  SetRaw(slot, VALUE_UNDEFINED, 0, 0);
  QVObjectBase* accessor = AllocPropertyObject(nullptr, getter, setter);
  // The slot is returned even without an accessor, so a result that is not null does not prove one
  // was installed; its kind tells.
  if (accessor == nullptr) return slot;
  slot->pObj = accessor;
  slot->kind = VALUE_OBJECT;
  GC_WriteBarrier(obj, accessor);
  return slot;
}
