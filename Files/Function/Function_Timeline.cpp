/*
 * Implements the script builtins that query and edit timelines and object types, and exposes them
 * as two function tables. Handlers mostly resolve their first argument through TimelineArg or
 * ObjectArg, then read or change the record found; a null record yields a fallback value or makes
 * a setter do nothing. The object getters and setters are largely templates, instantiated in the
 * table with the member or flag bit they serve. Changes are made directly in the shared timeline
 * and object type records.
 */
#include <iterator>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Method.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace {

CTimeLine* TimelineArg(RValue* args, int index) {
  // The reference is read against the kind and the current table size, then looked up. The result
  // can be null, so callers test it before use.
  return TimeLine_Get(QVGRefChecked(args, index, RefKind::Timeline, TimelineTable.count, nullptr));
}

void F_TimelineExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // A missing timeline is a regular answer here, so the index comes from Resource_ExistsIndex and
  // not from the checked reader the other handlers use.
  SetRValueReal(result, TimeLine_Exists(Resource_ExistsIndex(args, 0, RefKind::Timeline)) ? 1.0 : 0.0);
}

void F_TimelineGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* name = Timeline_GetName(QVGRef(args, 0, RefKind::Timeline));
  // A null name is replaced by a fixed text, so the script receives a string either way.
  SetRValueString(result, name != nullptr ? name : "<undefined>");
}

void F_TimelineAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  // The new index is returned as a timeline reference, the form the other timeline builtins read.
  SetRValueRef(result, RefKind::Timeline, TimeLine_Add());
}

void F_TimelineDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = QVGRefChecked(args, 0, RefKind::Timeline, TimelineTable.count, nullptr);
  // Set before the attempt, so the result is already 0 when the error is raised.
  SetRValueReal(result, 0.0);
  if (!TimeLine_Delete(index)) {
    QVError("Trying to delete non-existing timeline.");
    return;
  }
  SetRValueReal(result, 1.0);
}

void F_TimelineMomentClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CTimeLine* timeline = TimelineArg(args, 0);
  if (timeline != nullptr) timeline->DeleteMoment(QVGI32(args, 1));
}

void F_TimelineClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CTimeLine* timeline = TimelineArg(args, 0);
  if (timeline != nullptr) timeline->Clear();
}

void F_TimelineMomentAddScript(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CTimeLine* timeline = TimelineArg(args, 0);
  if (timeline == nullptr) return;
  const int32_t time = QVGI32(args, 1);
  int32_t id;
  // The script may be given as a method value or as a number. The kind is tested along with
  // callability because the cast below is only valid for an object. Only the function id of a
  // method reaches the timeline, not what the method is bound to.
  if (JS_IsCallable(&args[2]) && GetRValueKind(&args[2]) == VALUE_OBJECT)
    id = GetMethodFunctionId(static_cast<FunctionObject*>(args[2].pObj));
  else id = QVGI32(args, 2);
  timeline->AddScript(time, id);
}

void F_TimelineSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CTimeLine* timeline = TimelineArg(args, 0);
  // Counts moments, not time steps: a timeline with moments at 0, 30 and 90 gives 3, and a missing
  // one gives -1.
  SetRValueReal(result, timeline != nullptr ? timeline->momentCount : -1.0);
}

void F_TimelineMaxMoment(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CTimeLine* timeline = TimelineArg(args, 0);
  if (timeline == nullptr) SetRValueReal(result, -1.0);
  else SetRValueReal(result, timeline->momentCount == 0 ? 0.0 : timeline->times[timeline->momentCount - 1]);
}

CObjectType* ObjectArg(RValue* args, int index) {
  // The counterpart of TimelineArg for object types; the result can be null here as well.
  return Object_FindByIndex(QVGRefChecked(args, index, RefKind::Object, ObjectTypeTable.count, nullptr));
}

void F_ObjectExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueBool(result, Object_FindByIndex(Resource_ExistsIndex(args, 0, RefKind::Object)) != nullptr);
}

void F_ObjectGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CObjectType* type = Object_FindByIndex(QVGRef(args, 0, RefKind::Object));
  // Both a missing type and a type without a name give the fixed text.
  SetRValueString(result, type != nullptr && type->m_name != nullptr ? type->m_name : "<undefined>");
}

template <RefKind Kind, int32_t CObjectType::*Field>
void ObjectGetIndex(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Field selects the member at compile time and Kind the sort of reference handed back, so one
  // body serves sprite, mask and parent. An object that does not exist gives a reference with
  // index -1.
  const CObjectType* type = ObjectArg(args, 0);
  SetRValueRef(result, Kind, type != nullptr ? type->*Field : -1);
}

template <uint32_t Bit>
void ObjectGetFlag(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CObjectType* type = ObjectArg(args, 0);
  // Bit is a mask and not a position; the test turns it into exactly 1 or 0.
  SetRValueReal(result, type != nullptr && (type->m_flags & Bit) != 0 ? 1.0 : 0.0);
}

void F_ObjectGetPhysics(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const CObjectType* type = ObjectArg(args, 0);
  // Physics use is a member of its own and not a bit of m_flags, hence the separate handler.
  SetRValueReal(result, type != nullptr && type->m_usesPhysics ? 1.0 : 0.0);
}

void F_ObjectIsAncestor(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The default for the early returns below, among them the end of the parent chain.
  SetRValueReal(result, 0.0);
  const CObjectType* type = ObjectArg(args, 0);
  if (type == nullptr) return;
  const int32_t ancestor = QVGRefChecked(args, 1, RefKind::Object, ObjectTypeTable.count, nullptr);
  // A parent cycle would never end the walk: no chain is longer than the table.
  for (int32_t steps = 0; steps <= ObjectTypeTable.count; ++steps) {
    // The walk starts at the parent, so an object does not count as its own ancestor. If C has
    // parent B and B has parent A, asking C for A compares B in the first step and finds A in the
    // second.
    const int32_t parent = type->m_parentIndex;
    if (parent == ancestor) {
      SetRValueReal(result, 1.0);
      return;
    }
    type = Object_FindByIndex(parent);
    // The parent index led to no type, so the top of the chain is reached and the 0 set at the
    // start stands.
    if (type == nullptr) return;
  }
}

template <int32_t CObjectType::*Field>
void ObjectSetIndex(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CObjectType* type = ObjectArg(args, 0);
  // Writes to the object type itself; the new index is read as a plain number, without a reference
  // kind.
  if (type != nullptr) type->*Field = QVGI32(args, 1);
}

template <uint32_t Bit>
void ObjectSetFlag(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CObjectType* type = ObjectArg(args, 0);
  if (type == nullptr) return;
  // Sets or clears only the given bit, so the other flags in the same word survive.
  if (QVGB(args, 1)) type->m_flags |= Bit;
  else type->m_flags &= ~Bit;
}

// The number in an entry is the count of arguments its handler reads, so the two must be changed
// together.
constexpr FunctionEntry kTimelineFunctions[] = {
    {"timeline_exists", F_TimelineExists, 1},
    {"timeline_get_name", F_TimelineGetName, 1},
    {"timeline_add", F_TimelineAdd, 0},
    {"timeline_delete", F_TimelineDelete, 1},
    {"timeline_moment_clear", F_TimelineMomentClear, 2},
    {"timeline_clear", F_TimelineClear, 1},
    {"timeline_moment_add_script", F_TimelineMomentAddScript, 3},
    {"timeline_size", F_TimelineSize, 1},
    {"timeline_max_moment", F_TimelineMaxMoment, 1},
};

// The mask is a sprite as well, so its getter returns a sprite reference. Parent and physics have
// getters but no setters in this table.
constexpr FunctionEntry kObjectFunctions[] = {
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", ObjectGetIndex<RefKind::Sprite, &CObjectType::m_spriteIndex>, 1},
    {"object_get_solid", ObjectGetFlag<OBJECT_TYPE_SOLID>, 1},
    {"object_get_visible", ObjectGetFlag<OBJECT_TYPE_VISIBLE>, 1},
    {"object_get_persistent", ObjectGetFlag<OBJECT_TYPE_PERSISTENT>, 1},
    {"object_get_mask", ObjectGetIndex<RefKind::Sprite, &CObjectType::m_maskIndex>, 1},
    {"object_get_parent", ObjectGetIndex<RefKind::Object, &CObjectType::m_parentIndex>, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", ObjectSetIndex<&CObjectType::m_spriteIndex>, 2},
    {"object_set_solid", ObjectSetFlag<OBJECT_TYPE_SOLID>, 2},
    {"object_set_visible", ObjectSetFlag<OBJECT_TYPE_VISIBLE>, 2},
    {"object_set_persistent", ObjectSetFlag<OBJECT_TYPE_PERSISTENT>, 2},
    {"object_set_mask", ObjectSetIndex<&CObjectType::m_maskIndex>, 2},
};

}  // namespace

// The block refers to the table and takes its length from std::size, so an added entry is counted
// without further edits.
FunctionBlock Timeline_Functions() { return {kTimelineFunctions, static_cast<int32_t>(std::size(kTimelineFunctions))}; }
FunctionBlock Object_Functions() { return {kObjectFunctions, static_cast<int32_t>(std::size(kObjectFunctions))}; }
