/*
 * Keeps the evaluation path as one growable stack of object identities and turns family objects
 * into script values. Pushes and pops work on the shared g_SequenceEvalPath, and a copy goes
 * through a borrowed view of it. The list reader first asks for the access index, then either
 * wraps the whole list in a new script array or writes a single entry.
 */
#include "Files/Sequence/Sequence_Object.h"

#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Platform/MemoryManager.h"

SequenceEvalPathStack g_SequenceEvalPath;

void Sequence_AttachPrototype(QVObjectBase* object, const SequenceClassInterface& cls) {
  QVObjectBase::InitNativeStruct(object, cls.holder, cls.className, cls.prototypeName, cls.properties, cls.count);
}

bool SequenceEvalPath_Push(uint64_t entry) {
  SequenceEvalPathStack& s = g_SequenceEvalPath;
  if (s.count == s.capacity) {
    const int32_t grown = s.capacity == 0 ? 1 : s.capacity * 2;
    // The block goes into a local first, so a failed growth leaves entries, count and capacity as
    // they were. Capacity runs 0, 1, 2, 4, 8.
    void* block =
        MemoryManager::Realloc(s.entries, sizeof(int64_t) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false);
    if (block == nullptr) return false;
    s.entries = static_cast<int64_t*>(block);
    s.capacity = grown;
  }
  s.entries[s.count++] = static_cast<int64_t>(entry);
  return true;
}

void SequenceEvalPath_Pop() {
  if (g_SequenceEvalPath.count > 0) --g_SequenceEvalPath.count;
}

bool Sequence_CopyEvalPath(SequenceEvalPath* out) {
  const EvalPath view{g_SequenceEvalPath.count, g_SequenceEvalPath.entries};
  return EvalPath_Copy(out, view);
}

void SequenceEvalPath_Reset() {
  MemoryManager::Free(g_SequenceEvalPath.entries);
  g_SequenceEvalPath = SequenceEvalPathStack{};
}

int64_t Sequence_AccessIndex(int32_t argc, RValue** args, int32_t at) {
  if (argc + 1 <= at || args == nullptr || args[at] == nullptr) return ARRAY_INDEX_NONE;
  return PropertyArgumentIndex(args[at], ARRAY_INDEX_NONE);
}

bool Sequence_WholeAccess(int32_t argc, RValue** args, int32_t at) {
  if (Sequence_AccessIndex(argc, args, at) == ARRAY_INDEX_NONE) return true;
  QVError("trying to index a property which is not an array");
  return false;
}

// Overwrites the value without freeing what it held, so a result must be freed first; new array
// slots need no freeing.
void Sequence_SetStruct(RValue* out, QVObjectBase* object) {
  out->pObj = object;
  out->flags = 0;
  out->kind = VALUE_OBJECT;
}

void Sequence_SetStructArray(RValue* out, QVObjectBase* const* objects, int32_t count) {
  FreeRValue(out);
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) {
    SetRValueUndefined(out);
    return;
  }
  out->pArray = array;
  out->flags = 0;
  out->kind = VALUE_ARRAY;
  // The result already holds the new array here, so a count of 0 gives an empty list, not
  // undefined.
  if (count <= 0 || !ResizeRValueArray(array, count)) return;
  for (int32_t i = 0; i < count; ++i) Sequence_SetStruct(&array->items[i], objects[i]);
}

void Sequence_ReadStructList(RValue* out, QVObjectBase* const* objects, int32_t count, int32_t argc, RValue** args) {
  const int64_t index = Sequence_AccessIndex(argc, args, 0);
  if (index == ARRAY_INDEX_NONE) return Sequence_SetStructArray(out, objects, count);
  if (index < 0 || index >= count) {
    // With 3 elements, index 2 is the last one accepted; index 3 raises the error and leaves the
    // result as it was.
    QVError("trying to access index %d from an array with %d elements", static_cast<int32_t>(index), count);
    return;
  }
  FreeRValue(out);
  Sequence_SetStruct(out, objects[index]);
}
