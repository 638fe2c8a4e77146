/*
 * Does the out-of-line work of copying, assigning, duplicating and releasing script values; the
 * header's inline wrappers keep plain kinds away from the copy and assign paths. An assignment
 * releases the old value through FreeRValue, writes kind and flags, then goes through CopyRValue
 * to CopyHeldRValue for the payload. Strings are held by an atomic count, arrays by a count kept
 * only while g_ArrayCopyOnWrite is set, and structs by no count at all. Arrays and structs also
 * pass the write barrier when copied, charged to the top of the context stack.
 */
#include "Files/Code/RValue.h"

#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Option/Option_Main.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/QVObjectBase.h"

namespace {

// Indexed by RValueKind, so the order must follow the enum: entry 6 is VALUE_OBJECT, "struct".
const char* const kKindNames[] = {
    "number", "string", "array", "ptr",      "vec3", "undefined", "struct",   "int32",
    "vec4",   "vec44",  "int64", "accessor", "null", "bool",      "iterator", "ref",
};
constexpr uint32_t kNamedKinds = sizeof(kKindNames) / sizeof(kKindNames[0]);

inline bool HoldsReference(uint32_t kind) {
  return kind == VALUE_STRING || kind == VALUE_ARRAY || kind == VALUE_OBJECT;
}

inline bool HoldsOwnedPointer(const RValue* v) {
  return GetRValueKind(v) == VALUE_PTR && (v->flags & ERV_Owned) != 0 && v->ptr != nullptr;
}

// The object whose generation an overwrite by undefined hands to the
// collector's depth hint; null when the old value held none.
inline QVObjectBase* DroppedObject(uint32_t kind, const RValue* old) {
  switch (kind) {
    case VALUE_ARRAY: return old->pArray != nullptr ? old->pArray->holder : nullptr;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR: return old->pObj;
    default: return nullptr;
  }
}

}  // namespace

const char* GetRValueKindName(const RValue* v) {
  const uint32_t kind = GetRValueKind(v);
  // An unset value has the kind 0x00FFFFFF, far past the table, and ends here.
  if (kind >= kNamedKinds) return "unknown";
  if (kind == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_FUNCTION) return "method";
  return kKindNames[kind];
}

void CopyHeldRValue(RValue* dest, const RValue* src) {
  switch (GetRValueKind(src)) {
    case VALUE_STRING: {
      RefCountedString* s = src->pRefString;
      dest->pRefString = s;
      // Relaxed is enough: src already holds a reference, so the record cannot vanish during the
      // increment.
      if (s != nullptr) s->refCount.fetch_add(1, std::memory_order_relaxed);
      break;
    }
    case VALUE_ARRAY: {
      ScriptArray* a = src->pArray;
      dest->pArray = a;
      if (a != nullptr) {
        if (g_ArrayCopyOnWrite) {
          a->refcount += 1;
          // An owner of 0 means unclaimed; the first counted use claims the array.
          if (a->owner == 0) a->owner = g_CurrentArrayOwner;
        }
        GC_WriteBarrier(GetContextStackTop(), a->holder);
      }
      break;
    }
    case VALUE_OBJECT: {
      QVObjectBase* obj = src->pObj;
      dest->pObj = obj;
      if (obj != nullptr) GC_WriteBarrier(GetContextStackTop(), obj);
      break;
    }
    default: break;
  }
}

void AssignHeldRValue(RValue* dest, const RValue* src) {
  // Releasing first would free what src still points to.
  if (dest == src) return;
  // Kept because dest->kind is overwritten before the old payload is looked at again.
  const uint32_t oldKind = GetRValueKind(dest);
  if (HoldsReference(oldKind) || HoldsOwnedPointer(dest)) FreeRValue(dest);
  dest->kind = src->kind;
  // Only the value that made an owned pointer may delete it.
  dest->flags = src->flags & ~ERV_Uncopied;
  const uint32_t kind = GetRValueKind(src);
  if (HoldsReference(kind)) {
    // Fills in the payload alone, which is why kind and flags are set above.
    CopyRValue(dest, src);
    return;
  }
  if (kind == VALUE_UNDEFINED) {
    // The payload is still the old one here, as FreeRValue leaves an array's pointer in place. The
    // hint is only ever raised: a request of 1 becomes 2 for a dropped object of generation 2.
    if (QVObjectBase* dropped = DroppedObject(oldKind, dest)) {
      if (g_GCRequestedGeneration < dropped->m_generation) g_GCRequestedGeneration = dropped->m_generation;
    }
  }
  dest->v64 = src->v64;
}

// Leaves the kind as it was, so the caller must overwrite or drop the value. A string or owned
// pointer is nulled; an array keeps its pointer, and its count reaching zero frees nothing here.
void FreeRValue(RValue* v) {
  switch (GetRValueKind(v)) {
    case VALUE_STRING:
      if (v->pRefString != nullptr) ReleaseRefString(v->pRefString);
      v->pRefString = nullptr;
      break;
    case VALUE_ARRAY: {
      ScriptArray* a = v->pArray;
      if (g_ArrayCopyOnWrite && a != nullptr) {
        a->refcount -= 1;
        if (a->owner == 0) a->owner = g_CurrentArrayOwner;
      }
      break;
    }
    case VALUE_PTR:
      if ((v->flags & ERV_Owned) != 0 && v->pOwned != nullptr) {
        RValueOwned* owned = v->pOwned;
        // Cleared before the delete so a second release finds nothing.
        v->pOwned = nullptr;
        v->flags &= ~ERV_Owned;
        delete owned;
      }
      break;
    default: break;
  }
}

// Releases nothing, so dest must hold nothing. Unlike an assignment it gives an array a copy of
// its own, while strings and structs stay shared.
void DuplicateRValue(RValue* dest, const RValue* src) {
  dest->kind = src->kind;
  dest->flags = src->flags & ~ERV_Uncopied;
  switch (GetRValueKind(src)) {
    case VALUE_STRING:
      dest->pRefString = src->pRefString;
      if (src->pRefString != nullptr) src->pRefString->refCount.fetch_add(1, std::memory_order_relaxed);
      break;
    case VALUE_ARRAY:
      if (src->pArray != nullptr) {
        // The copy takes over a reference to the source; src keeps its own.
        if (g_ArrayCopyOnWrite) src->pArray->refcount += 1;
        dest->pArray = CopyScriptArray(src->pArray, 0, 0, 0x7fffffff);
      } else {
        dest->pArray = nullptr;
      }
      break;
    // Clears the upper half: -1 is stored as 0x00000000FFFFFFFF, the form SetRValueInt32 makes.
    case VALUE_INT32: dest->v64 = static_cast<uint32_t>(src->v32); break;
    default: dest->v64 = src->v64; break;
  }
}
