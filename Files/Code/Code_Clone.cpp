/*
 * Makes deep copies of script values in two passes. CloneValue copies a value recursively through
 * CloneArray and CloneStruct, then Fixup_Scriptrefs walks the copy and rebinds methods whose bound
 * object was copied too. Each pass has its own map: g_ClonedContainers lets the first pass reuse
 * clones and end cycles, and the caller's copies map tells the second which object replaces which.
 * VariableClone runs both passes for one value, CopyMembers for the members of one object. The
 * global map and the too-deep flag are shared, so one copy must end before the next begins.
 */
#include "Files/Code/Code_Clone.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_WalkRoom.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Option/Option_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace {

// Source container (array record or object) -> its clone, for the copy that
// runs now. The clones are held by the result tree, so the map keeps plain
// pointers and is emptied before that tree can be released.
PtrHashMap g_ClonedContainers;

// Whether a copy nested deeper than the native stack holds (its deeper part
// is then shared, or left unbound, and the copy refused).
bool g_CloneTooDeep = false;

// Gives null for a plain value and also for an array or object value whose pointer is null, so a
// null container is never looked up or recorded.
void* ContainerOf(const RValue* v) {
  const uint32_t kind = GetRValueKind(v);
  if (kind == VALUE_ARRAY) return v->pArray;
  if (kind == VALUE_OBJECT) return v->pObj;
  return nullptr;
}

// Runs at both ends of a copy, because an entry left behind would make CloneValue hand out an
// earlier copy's clone for the same source.
void ForgetClones() { g_ClonedContainers.Clear(false, true); }

void NoteClone(void* source, void* copy) {
  if (g_ClonedContainers.Find(source) == nullptr) g_ClonedContainers.Insert(source, copy);
}

void NoteCopy(PtrHashMap* copies, void* source, void* copy) {
  if (copies != nullptr && copies->Find(source) == nullptr) copies->Insert(source, copy);
}

// Replaces result with a new array whose elements are cloned one depth lower. If the allocation
// fails, result is left undefined.
void CloneArray(RValue* result, CInstance* self, CInstance* other, const RValue* source, int32_t depth,
                PtrHashMap* copies) {
  ScriptArray* from = source->pArray;
  ScriptArray* to = AllocScriptArray();
  FreeRValue(result);
  SetRValueUndefined(result);
  if (to == nullptr) return;
  if (g_ArrayCopyOnWrite) to->owner = g_CurrentArrayOwner;
  result->pArray = to;
  result->kind = VALUE_ARRAY;
  // A null source record still yields a valid empty array.
  if (from == nullptr) return;
  // Recorded before the elements are cloned, so an element that leads back to this array finds the
  // clone and the recursion ends.
  NoteClone(from, to);
  // This map is keyed by the holder and not by the array record, matching the key Fixup_Scriptrefs
  // uses for arrays it has visited.
  NoteCopy(copies, from->holder, to->holder);
  // Runs downwards, so the first store uses the highest index and later stores stay below it.
  for (int32_t i = from->length - 1; i >= 0; --i) {
    RValue element;
    SetRValueUndefined(&element);
    CloneValue(&element, self, other, &from->items[i], depth - 1, copies);
    SetArrayElement(result, &element, nullptr, i);
    FreeRValue(&element);
  }
}

// Builds a new struct or function object, then clones the members into it. A failed allocation
// returns before result is touched.
void CloneStruct(RValue* result, CInstance* self, CInstance* other, const RValue* source, int32_t depth,
                 PtrHashMap* copies) {
  QVObjectBase* from = source->pObj;
  QVObjectBase* to = nullptr;
  if (from->m_kind == OBJECT_KIND_STRUCT) {
    to = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
    if (to == nullptr) return;
    RValue made;
    made.pObj = to;
    made.flags = 0;
    made.kind = VALUE_OBJECT;
    JS_InitStructObject(&made);
  } else {
    auto* src = static_cast<FunctionObject*>(from);
    auto* fn = new FunctionObject();
    if (fn == nullptr) return;
    fn->m_script = src->m_script;
    fn->m_builtin = src->m_builtin;
    fn->m_nativeMethod = src->m_nativeMethod;
    // Scope and bound self are assigned, not cloned. A clone may therefore still be bound to the
    // source struct until FixElement rebinds it.
    AssignRValue(&fn->m_scope, &src->m_scope);
    AssignRValue(&fn->m_boundSelf, &src->m_boundSelf);
    fn->m_instancePrototype = src->m_instancePrototype;
    fn->m_hasInstance = src->m_hasInstance;
    fn->m_construct = src->m_construct;
    fn->m_reserved = src->m_reserved;
    fn->m_builtinLeast = src->m_builtinLeast;
    fn->m_flags = OBJFLAG_EXTENSIBLE;  // a copy is never a constructor
    if (fn->m_instancePrototype != nullptr) GC_WriteBarrier(fn, fn->m_instancePrototype);
    to = fn;
  }
  to->m_class = from->m_class;
  // The prototype is shared with the source and is not cloned, for structs and functions alike.
  SetPrototype(to, from->m_prototype);
  if (to->m_prototype != nullptr) GC_WriteBarrier(to, to->m_prototype);
  FreeRValue(result);
  result->pObj = to;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
  // As with arrays, this comes before the members, so a struct that holds itself ends up holding
  // its clone.
  NoteClone(from, to);
  NoteCopy(copies, from, to);
  if (from->m_members == nullptr) return;
  from->m_members->ForEach([&](int32_t id, RValue* slot) {
    // Unset slots are skipped because CloneValue reports an unset value as an error.
    if (slot == nullptr || GetRValueKind(slot) == VALUE_UNSET) return;
    RValue member;
    SetRValueUndefined(&member);
    CloneValue(&member, self, other, slot, depth - 1, copies);
    Variable_SetValue(to, id, ARRAY_INDEX_NONE, &member);
    FreeRValue(&member);
  });
}

bool IsFunctionValue(const RValue* v) {
  return v->kind == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_FUNCTION;
}

// Rebinds a function value, or descends into any other value. For a struct s whose member f is
// bound to s, the cloned f still points at s; copies maps s to its clone, so f is bound to the
// clone. A method bound to an object outside the copy has no entry and keeps its binding.
void FixElement(RValue* element, int32_t depth, PtrHashMap* copies, PtrHashMap* visited) {
  if (IsFunctionValue(element)) {
    auto* fn = static_cast<FunctionObject*>(element->pObj);
    if (visited->Find(fn) == nullptr) visited->Insert(fn, fn);
    if (GetRValueKind(&fn->m_boundSelf) == VALUE_OBJECT && fn->m_boundSelf.pObj != nullptr) {
      if (auto* hit = copies->Find(fn->m_boundSelf.pObj)) {
        fn->m_boundSelf.pObj = static_cast<QVObjectBase*>(hit->value);
        GC_WriteBarrier(fn, fn->m_boundSelf.pObj);
      }
    }
    // A function held as an element is only rebound; its own members are not walked.
    return;
  }
  Fixup_Scriptrefs(element, depth - 1, copies, visited);
}

}  // namespace

int32_t Clone_PendingCount() { return g_ClonedContainers.count; }

void CloneValue(RValue* result, CInstance* self, CInstance* other, const RValue* source, int32_t depth,
                PtrHashMap* copies) {
  if (source == nullptr) return;
  // The lookup comes before the depth test. With depth 0 and an array that contains itself, the
  // element arrives with depth -1 but still becomes the clone and not the source array.
  if (void* container = ContainerOf(source)) {
    if (auto* hit = g_ClonedContainers.Find(container)) {
      RValue recorded;
      recorded.flags = 0;
      if (GetRValueKind(source) == VALUE_ARRAY) {
        recorded.pArray = static_cast<ScriptArray*>(hit->value);
        recorded.kind = VALUE_ARRAY;
      } else {
        recorded.pObj = static_cast<QVObjectBase*>(hit->value);
        recorded.kind = VALUE_OBJECT;
      }
      AssignRValue(result, &recorded);
      return;
    }
  }
  // Below the depth limit the value is assigned as it is, so containers there stay shared with the
  // source.
  if (depth < 0) {
    AssignRValue(result, source);
    return;
  }
  // Only containers recurse, so only they need the stack check. The plain assignment keeps result
  // valid while the flag tells VariableClone to discard it.
  if (ContainerOf(source) != nullptr && !ValueWalkHasRoom()) {
    g_CloneTooDeep = true;
    AssignRValue(result, source);
    return;
  }
  switch (GetRValueKind(source)) {
    case VALUE_UNSET: QVError("variable_clone :: argument is unset"); return;
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
    case VALUE_NULL: AssignRValue(result, source); return;
    case VALUE_ARRAY: CloneArray(result, self, other, source, depth, copies); return;
    case VALUE_OBJECT: {
      QVObjectBase* obj = source->pObj;
      if (obj == nullptr) {
        QVError("variable_clone(): Trying to clone variable of object type but object pointer is null");
      } else if (obj->m_kind == OBJECT_KIND_STRUCT || obj->m_kind == OBJECT_KIND_FUNCTION) {
        CloneStruct(result, self, other, source, depth, copies);
        return;
      } else if (obj->m_kind == OBJECT_KIND_NATIVE_PROTOTYPE) {
        // A static struct is shared by its function: the copy shares it too.
        QVError("variable_clone(): Unable to clone a static structure");
        AssignRValue(result, source);
        return;
      }
      // Object kinds with no copy of their own, such as instances, end here and are shared with
      // the source.
      if (ErrorConsole != nullptr)
        ErrorConsole->Output(
            "variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n");
      AssignRValue(result, source);
      return;
    }
    default: return;  // vectors, accessors and iterators are left as they were
  }
}

void Fixup_Scriptrefs(RValue* value, int32_t depth, PtrHashMap* copies, PtrHashMap* visited) {
  // Stops at the depth where cloning began to share. With depth 1 the top container and the
  // containers in it were cloned, but the elements of those inner ones are the source's own; they
  // would be reached with depth 0, so methods in the source are not rebound.
  if (depth < 1 || value == nullptr) return;
  const uint32_t kind = GetRValueKind(value);
  if ((kind == VALUE_ARRAY || kind == VALUE_OBJECT) && !ValueWalkHasRoom()) {
    g_CloneTooDeep = true;
    return;
  }
  if (kind == VALUE_ARRAY) {
    ScriptArray* array = value->pArray;
    if (array == nullptr) {
      QVError("Fixup_Scriptrefs: NULL array pointer");
      return;
    }
    // Marked before its elements are walked, so cyclic and shared containers are handled once.
    if (visited->Find(array->holder) != nullptr) return;
    visited->Insert(array->holder, array->holder);
    for (int32_t i = array->length - 1; i >= 0; --i) FixElement(&array->items[i], depth, copies, visited);
  } else if (kind == VALUE_OBJECT) {
    QVObjectBase* obj = value->pObj;
    if (obj == nullptr) {
      QVError("Fixup_Scriptrefs: NULL object pointer");
      return;
    }
    if (visited->Find(obj) != nullptr) return;
    visited->Insert(obj, obj);
    if (obj->m_members == nullptr) return;
    obj->m_members->ForEach([&](int32_t, RValue* slot) {
      if (slot != nullptr) FixElement(slot, depth, copies, visited);
    });
  }
}

void VariableClone(RValue* result, CInstance* self, CInstance* other, const RValue* source, int32_t depth) {
  ForgetClones();
  PtrHashMap copies;
  PtrHashMap visited;
  copies.Init();
  visited.Init();
  g_CloneTooDeep = false;
  CloneValue(result, self, other, source, depth, &copies);
  ForgetClones();
  // The fix-up is skipped for a copy that is about to be discarded.
  if (!g_CloneTooDeep) Fixup_Scriptrefs(result, depth, &copies, &visited);
  // Tested again because Fixup_Scriptrefs can run out of stack room as well.
  if (g_CloneTooDeep) {
    g_CloneTooDeep = false;
    // The partial result is released before the report, so the caller sees undefined and not half
    // a copy.
    FreeRValue(result);
    SetRValueUndefined(result);
    QVError("variable_clone :: value nests too deeply");
  }
}

namespace {

void CopyMembers(QVObjectBase* destination, QVObjectBase* source, bool sourceBecomesDestination) {
  if (destination == nullptr || source == nullptr || source->m_members == nullptr) return;
  ForgetClones();
  PtrHashMap copies;
  PtrHashMap visited;
  copies.Init();
  visited.Init();
  // Seeding both maps makes CloneValue turn references to source into destination, and lets
  // FixElement do the same for bound methods.
  if (sourceBecomesDestination) {
    NoteClone(source, destination);
    NoteCopy(&copies, source, destination);
  }
  source->m_members->ForEach([&](int32_t id, RValue* slot) {
    if (slot == nullptr || GetRValueKind(slot) == VALUE_UNSET) return;
    RValue member;
    SetRValueUndefined(&member);
    // Depth 1 copies a container held by the member and the containers directly inside that one;
    // anything deeper is shared.
    CloneValue(&member, nullptr, nullptr, slot, 1, &copies);
    RValue* to = destination->FindOrAllocSlot(id);
    if (to == nullptr) {
      FreeRValue(&member);
      return;
    }
    // The old value must be released first, since the assignment below overwrites the slot without
    // freeing it.
    FreeRValue(to);
    *to = member;  // the copy moves into the slot
    if (QVObjectBase* held = RValueReferencedObject(to)) GC_WriteBarrier(destination, held);
  });
  ForgetClones();
  RValue dest;
  dest.pObj = destination;
  dest.flags = 0;
  dest.kind = VALUE_OBJECT;
  // Depth 1 reaches functions held directly by destination; its member containers would get depth
  // 0 and are not entered.
  Fixup_Scriptrefs(&dest, 1, &copies, &visited);
}

}  // namespace

void CloneMembersInto(QVObjectBase* destination, QVObjectBase* source) { CopyMembers(destination, source, false); }

void CloneMembersAsSelf(QVObjectBase* destination, QVObjectBase* source) { CopyMembers(destination, source, true); }
