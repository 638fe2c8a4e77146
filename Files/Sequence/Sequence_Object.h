#pragma once
// What every class of the sequence family shares besides its base: the
// prototype a class attaches on first use and the evaluation-path stack the
// evaluator keeps while it walks nested tracks and sequences. Main thread
// only.
#include <cstdint>

#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sequence/Sequence_HashMaps.h"

// One class's script interface: its holder (one per class, null until the
// first object), class and prototype names and its {name, getter, setter}
// table in prototype order.
struct SequenceClassInterface {
  QVObjectBase** holder;
  const char* className;
  const char* prototypeName;
  const QVObjectBase::NativeProperty* properties;
  int32_t count;
};
// Attaches the class's shared prototype, building it on the first call.
void Sequence_AttachPrototype(QVObjectBase* object, const SequenceClassInterface& cls);

// A path is a copy of the stack: count entries of 8 bytes (null when empty).
using SequenceEvalPath = EvalPath;

struct SequenceEvalPathStack {
  int32_t count = 0;
  int32_t capacity = 0;
  int64_t* entries = nullptr;
};
extern SequenceEvalPathStack g_SequenceEvalPath;

// Push doubles the capacity when full (0 becomes 1); false when memory ran
// out (nothing pushed). Pop on an empty stack does nothing.
bool SequenceEvalPath_Push(uint64_t entry);
void SequenceEvalPath_Pop();
// The stack's entries in a new array of exactly count entries; an empty
// stack gives count 0 and no array. False when memory ran out.
bool Sequence_CopyEvalPath(SequenceEvalPath* out);
// One entry on the stack for the scope's life: popped on every way out,
// a script error's included, so pushes and pops always pair. A push that
// could not grow the stack leaves ok() false: the caller then does nothing
// that needs the entry (a draw draws nothing, a path key is not made)
// rather than work under a path that lacks it.
class SequenceEvalPathScope {
 public:
  explicit SequenceEvalPathScope(const void* object)
      : pushed_(SequenceEvalPath_Push(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)))) {}
  bool ok() const { return pushed_; }
  ~SequenceEvalPathScope() {
    if (pushed_) SequenceEvalPath_Pop();
  }
  SequenceEvalPathScope(const SequenceEvalPathScope&) = delete;
  SequenceEvalPathScope& operator=(const SequenceEvalPathScope&) = delete;

 private:
  bool pushed_;
};
// The stack as a borrowed path: a map key for finds and inserts, valid
// until the next push or pop.
inline EvalPath SequenceEvalPath_View() { return EvalPath{g_SequenceEvalPath.count, g_SequenceEvalPath.entries}; }
// Empties the stack and frees its array (a new game, tests).
void SequenceEvalPath_Reset();
// The identity pushed for a family object.
inline uint64_t SequenceEvalPath_Entry(const void* object) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
}

// The array index an accessor was called with (argument `at`); the
// whole-variable mark ARRAY_INDEX_NONE when there is none.
int64_t Sequence_AccessIndex(int32_t argc, RValue** args, int32_t at);
// A getter's refusal of an index: true when the access is whole, else the
// error "trying to index a property which is not an array".
bool Sequence_WholeAccess(int32_t argc, RValue** args, int32_t at);
// The object as a struct value (no reference taken: objects are collected).
void Sequence_SetStruct(RValue* out, QVObjectBase* object);
// A new script array of the objects, in order, as struct values.
void Sequence_SetStructArray(RValue* out, QVObjectBase* const* objects, int32_t count);
// A getter of a list that takes an index (argument 0): without one the whole
// list as a new array, with one that entry; an index out of range is an error.
void Sequence_ReadStructList(RValue* out, QVObjectBase* const* objects, int32_t count, int32_t argc, RValue** args);
