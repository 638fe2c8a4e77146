/*
 * Script-callable handlers for maps from key to value. Each one that works on a map takes
 * g_DsLock, resolves the map argument, lets CDsMap do the work and writes any answer into result;
 * a failed lookup leaves result as it was passed in. A stored value can carry a mark, in the bits
 * of kind outside KIND_MASK, saying that the map owns the list or map it names. Values and keys
 * handed to scripts have those bits masked off, so ownership stays with the map.
 */
#include "Files/Function/Function_Data_Structures_Map.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Files/Support/Support_Data_Structures_Dump.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/MemoryManager.h"

namespace {

// Resolves argument i against the map table; callers must be ready for null.
CDsMap* MapArg(RValue* args, int i) { return DsArgument(args, i, RefKind::DsMap, DsTables.maps); }

void SetNumber(RValue* result, double d) {
  FreeRValue(result);
  SetRValueReal(result, d);
}

// Masks a local bitwise copy, so the stored value keeps its marks while result gets none.
void SetPlainCopy(RValue* result, const RValue* value) {
  RValue plain = *value;
  plain.kind &= KIND_MASK;
  AssignRValue(result, &plain);
}

// Marks the value stored under the key as owning the structure it names now.
void MarkPair(CDsMap* m, const RValue* key, uint32_t mark) {
  // The mark and the pair's nested field are passed together, since both describe what the value
  // owns. An absent key is quietly skipped.
  if (DsMapPair* p = m->Find(key)) DsMarkStored(&p->value, &p->nested, mark);
}

}  // namespace

void F_DsMapCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A bucket count is taken only when it is the sole argument; any other count of arguments gives
  // the default.
  const int32_t buckets = argc == 1 ? QVGI32(args, 0) : CDsMap::kDefaultBuckets;
  DsLockScope lock(g_DsLock);
  const int32_t index = DsMap_ReserveIndex();
  // Reserving the index and filling its slot happen under one lock, so no other holder of it sees
  // the slot reserved but empty. A negative index means no slot was had; no map is made and the
  // reference carries that index.
  if (index >= 0) DsTables.maps.slots[index] = new CDsMap(buckets);
  FreeRValue(result);
  SetRValueRef(result, RefKind::DsMap, index);
}

void F_DsMapDestroy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  const int32_t index = QVGRef(args, 0, RefKind::DsMap, true);
  if (index < 0 || index >= DsTables.maps.length) {
    MapArg(args, 0);  // reports the range
    return;
  }
  // An index in range with an empty slot gets a console message, not a QVError.
  if (DsTables.maps.slots[index] == nullptr) {
    ErrorConsole->Output("ds_map_destroy::Attempting to destroy a dsmap that is already null at index %d\n", index);
    return;
  }
  DsMap_Destroy(index);
}

void F_DsMapClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsMap* m = MapArg(args, 0)) m->Clear();
}
void F_DsMapCopy(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsMap* dest = MapArg(args, 0);
  CDsMap* source = MapArg(args, 1);
  // A self-copy would strip the marks from the only owner of the nested structures, so it ends
  // here.
  if (dest == nullptr || source == nullptr || dest == source) return;
  dest->Assign(source);
  // The source stays the one owner of its nested structures.
  for (DsMapEntry* e = dest->FirstEntry(); e != nullptr; e = dest->NextEntry(e)) e->pair.value.kind &= KIND_MASK;
}
void F_DsMapSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsMap* m = MapArg(args, 0)) SetNumber(result, m->Count());
}
void F_DsMapEmpty(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsMap* m = MapArg(args, 0)) SetNumber(result, m->Count() == 0 ? 1 : 0);
}
void F_DsMapAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  // Answers 1 when the pair was added and 0 when Add refused it.
  if (CDsMap* m = MapArg(args, 0)) SetNumber(result, m->Add(&args[1], &args[2]) ? 1 : 0);
}
void F_DsMapSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsMap* m = MapArg(args, 0)) m->Set(&args[1], &args[2], nullptr);
}
void F_DsMapSetPre(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsMap* m = MapArg(args, 0);
  if (m == nullptr) return;
  // The answer is the newly assigned value, so it comes from the argument and Set is asked for
  // nothing back.
  AssignRValue(result, &args[2]);
  m->Set(&args[1], &args[2], nullptr);
}
void F_DsMapSetPost(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  // Here Set fills in the answer through its third argument.
  if (CDsMap* m = MapArg(args, 0)) m->Set(&args[1], &args[2], result);
}

namespace {

// Adds the pair marked as owning the structure the value names; a value
// that names no live structure of the kind is added without the mark.
void AddNested(RValue* result, RValue* args, uint32_t mark) {
  DsLockScope lock(g_DsLock);
  CDsMap* m = MapArg(args, 0);
  if (m == nullptr) return;
  // The value is looked up in the table that fits the mark, before anything is added.
  const bool live = mark == DS_MARK_LIST ? DsArgument(args, 2, RefKind::DsList, DsTables.lists) != nullptr
                                         : MapArg(args, 2) != nullptr;
  const bool added = m->Add(&args[1], &args[2]);
  // Both conditions matter. When Add refuses, a pair already under the key holds some other value,
  // and marking it would claim a structure that was not passed in.
  if (added && live) MarkPair(m, &args[1], mark);
  SetNumber(result, added ? 1 : 0);
}

}  // namespace

void F_DsMapAddList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  AddNested(result, args, DS_MARK_LIST);
}
void F_DsMapAddMap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  AddNested(result, args, DS_MARK_MAP);
}
void F_DsMapReplace(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsMap* m = MapArg(args, 0)) SetNumber(result, m->Replace(&args[1], &args[2]) ? 1 : 0);
}
void F_DsMapReplaceList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsMap* m = MapArg(args, 0);
  if (m == nullptr) return;
  // The answer starts as 0, so the error return below reports failure without further work.
  SetNumber(result, 0);
  // Checked before the replacement, so an index that names no list leaves the existing pair in
  // place.
  if (DsList_Get(QVGI32(args, 2)) == nullptr) {
    QVError("Invalid list index for value");
    return;
  }
  const bool replaced = m->Replace(&args[1], &args[2]);
  // Looks the key up again and does nothing if it is absent, so it can run whatever Replace
  // answered.
  MarkPair(m, &args[1], DS_MARK_LIST);
  SetNumber(result, replaced ? 1 : 0);
}
void F_DsMapReplaceMap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsMap* m = MapArg(args, 0);
  if (m == nullptr) return;
  SetNumber(result, 0);
  const int32_t index = QVGI32(args, 2);
  // A map nested in itself would be its own owner, so this case is refused before the value is
  // looked up.
  if (index == QVGRef(args, 0, RefKind::DsMap, true)) {
    QVError("Unable to use same map for replace");
    return;
  }
  if (DsTables.maps.Find(index) == nullptr) {
    QVError("Invalid map index for value");
    return;
  }
  const bool replaced = m->Replace(&args[1], &args[2]);
  MarkPair(m, &args[1], DS_MARK_MAP);
  SetNumber(result, replaced ? 1 : 0);
}
void F_DsMapDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsMap* m = MapArg(args, 0)) m->Delete(&args[1]);
}
void F_DsMapExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (CDsMap* m = MapArg(args, 0)) SetNumber(result, m->Exists(&args[1]) ? 1 : 0);
}

namespace {

// Collects the keys or the values, in the map's own entry order, into a new array or onto the end
// of one given as args[1].
void ToArray(RValue* result, int32_t argc, RValue* args, bool keys) {
  if (!ArgsAtLeast(argc, 1, keys ? "ds_map_keys_to_array" : "ds_map_values_to_array")) return;
  DsLockScope lock(g_DsLock);
  CDsMap* m = MapArg(args, 0);
  if (m == nullptr) return;
  int32_t at = 0;
  if (argc >= 2) {
    if (GetRValueKind(&args[1]) != VALUE_ARRAY) {
      QVError("expected array got %s\n", GetRValueKindName(&args[1]));
      return;
    }
    AssignRValue(result, &args[1]);
    // Starting at the current length appends: an array of 3 elements gets its first new one at
    // index 3.
    at = result->pArray != nullptr ? result->pArray->length : 0;
  } else {
    ScriptArray* array = AllocScriptArray();
    if (array == nullptr) return;
    // The old result is released only after the allocation succeeded, so a failed allocation
    // leaves it intact.
    FreeRValue(result);
    result->v64 = 0;
    result->flags = 0;
    result->pArray = array;
    result->kind = VALUE_ARRAY;
  }
  for (const DsMapEntry* e = m->FirstEntry(); e != nullptr; e = m->NextEntry(e)) {
    // As the finders give them: the map stays the one owner of what it nests.
    RValue item = keys ? e->pair.key : e->pair.value;
    item.kind &= KIND_MASK;
    SetVariableArrayElement(result, &item, nullptr, at++);
  }
}

// The pair of an equal key; null when absent.
DsMapPair* PairArg(RValue* args) {
  // The pair found lies inside the map, so callers take the lock before calling and finish with
  // the pair while holding it. A failed map lookup gives null as well.
  CDsMap* m = MapArg(args, 0);
  return m != nullptr ? m->Find(&args[1]) : nullptr;
}

// An absent key leaves result untouched, so false is written only for a key that exists without
// the mark.
void IsMarked(RValue* result, RValue* args, uint32_t mark) {
  DsLockScope lock(g_DsLock);
  if (DsMapPair* p = PairArg(args)) {
    FreeRValue(result);
    SetRValueBool(result, (p->value.kind & mark) != 0);
  }
}

}  // namespace

void F_DsMapKeysToArray(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ToArray(result, argc, args, true);
}
void F_DsMapValuesToArray(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  ToArray(result, argc, args, false);
}
void F_DsMapFindValue(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  if (DsMapPair* p = PairArg(args)) SetPlainCopy(result, &p->value);
}
void F_DsMapIsMap(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IsMarked(result, args, DS_MARK_MAP);
}
void F_DsMapIsList(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IsMarked(result, args, DS_MARK_LIST);
}
void F_DsMapFindPrevious(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsMap* m = MapArg(args, 0);
  if (m == nullptr) return;
  // Walks the entries in order and remembers the one just passed. If the walk meets a, b and c,
  // asking for c answers b, while asking for a leaves result unchanged because nothing came before
  // it.
  const DsMapEntry* before = nullptr;
  for (const DsMapEntry* e = m->FirstEntry(); e != nullptr; e = m->NextEntry(e)) {
    // Keys are compared within the shared precision setting, so nearly equal numbers can match.
    if (RValueCompare(&e->pair.key, &args[1], DsPrecision()) == 0) {
      if (before != nullptr) SetPlainCopy(result, &before->pair.key);
      return;
    }
    before = e;
  }
}
void F_DsMapFindNext(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsMap* m = MapArg(args, 0);
  if (m == nullptr) return;
  // The search is left to the map; with no following key result is not written.
  if (DsMapPair* p = m->FindNextKey(&args[1])) SetPlainCopy(result, &p->key);
}
void F_DsMapFindFirst(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsMap* m = MapArg(args, 0);
  if (m == nullptr) return;
  // An empty map has no first entry, and result then stays as it was.
  if (const DsMapEntry* e = m->FirstEntry()) SetPlainCopy(result, &e->pair.key);
}
void F_DsMapFindLast(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsMap* m = MapArg(args, 0);
  if (m == nullptr) return;
  if (const DsMapEntry* e = m->LastEntry()) SetPlainCopy(result, &e->pair.key);
}
void F_DsMapWrite(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  CDsMap* m = MapArg(args, 0);
  if (m == nullptr) return;
  // The returned buffer belongs to this function and is freed after the string is set; a null dump
  // gives an empty string.
  char* text = DsWriteDump(DS_KIND_MAP, m);
  SetRValueString(result, text != nullptr ? text : "");
  MemoryManager::Free(text);
}
void F_DsMapRead(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  DsLockScope lock(g_DsLock);
  // The legacy flag is fixed to false, so a third argument has no effect here, unlike in the list,
  // stack, queue and priority readers.
  if (CDsMap* m = MapArg(args, 0)) DsReadDump(DS_KIND_MAP, m, QVGS(args, 1), false);
}
