#pragma once
// Array values point to a ScriptArray, a growable vector of values owned by a
// collected holder object (ArrayObject) through which the collector sees the
// elements. With the copy-on-write option on, a reference count and an owner
// id decide when a write must copy the array first.
#include <cstdint>
#include <initializer_list>

#include "Files/Code/RValue.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Code/VM_State.h"

class ArrayObject;

// ScriptArray flags.
constexpr int32_t ARRAY_FLAG_IMMUTABLE = 1;
constexpr int32_t ARRAY_FLAG_GROW_BY_HALF = 2;

// The index that means the whole variable, with no index.
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;
// The most elements one array may hold (2 GiB of values): growth past it is
// refused as an allocation that failed, and the array stays as it was.
constexpr int32_t kScriptArrayMaxLength = 1 << 27;
// The report of such a refusal, for a request of count elements.
void ReportArrayTooLong(int64_t count);

struct ScriptArray {
  ArrayObject* holder;
  RValue* items;  // null when capacity is 0
  int64_t owner;  // copy-on-write owner id; 0 = none yet
  int32_t refcount;  // values holding the array (copy-on-write only)
  int32_t flags;
  int32_t reserved;
  int32_t length;
  int32_t capacity;
};

class ArrayObject : public SelfDeletingObject {
 public:
  ScriptArray* m_array;

  // Registers with the collector like any new object; m_array starts null.
  ArrayObject();
  ~ArrayObject() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  void FreeDeferred(bool pooled, GCFreeBatch* batch) override;
};

// A bad index noted by the access routines for the interpreter to report.
struct ArrayIndexErrorRecord {
  uint8_t flag;
  int32_t index;
  int32_t length;  // 0 when the value was no array
};
extern ArrayIndexErrorRecord ArrayIndexError;

ScriptArray* AllocScriptArray();
// result becomes a new empty array owned by the current array owner.
ScriptArray* NewResultArray(RValue* result);
ScriptArray* CopyScriptArray(ScriptArray* source, int32_t ignored, int32_t start, int32_t count);
bool GetVariableArrayElement(RValue* out, RValue* variable, QVObjectBase* self, int32_t index, bool write, bool grow);
void SetArrayElement(RValue* variable, RValue* value, QVObjectBase* self, int32_t index);
void SetVariableArrayElement(RValue* variable, RValue* value, QVObjectBase* self, int32_t index);
RValue* GetArrayElementPtr(RValue* value, int32_t index);
// Sets the length (negative counts as 0): cut elements are released and left
// undefined; growth past the capacity makes it exactly the new length, the
// new elements the number 0. False when memory runs out.
bool ResizeRValueArray(ScriptArray* array, int32_t length);
// 0 when equal element by element (nested arrays by contents, other values
// within the maths epsilon), else length(b) - length(a) or the first
// non-zero element comparison. A pair of arrays met again inside its own
// comparison counts as equal, so self-containing arrays end. Arrays nested
// deeper than the native stack holds compare unequal and set *tooDeep (when
// given).
int32_t ArrayCompare(ScriptArray* a, ScriptArray* b, bool* tooDeep = nullptr);
RValue* GetArrayElementPtrForWrite(RValue* value, int32_t index);
void RepeatString(RValue* countAndResult, RValue* text);

// Array results of builtins. MakeRealArrayResult makes a fresh result (its
// contents are not released) an array of exactly the given numbers, in order;
// AppendArrayElement adds a copy of value at the end (a held string, array
// or object gains a reference), growing the block to the new length.
void MakeRealArrayResult(RValue* result, std::initializer_list<double> values);
void MakeRealArrayResult(RValue* result, const float* values, int32_t count);
// MakeMixedArrayResult does the same with a string for each item that has
// text and the item's number otherwise.
struct ArrayResultItem {
  double number;
  const char* text;
};
void MakeMixedArrayResult(RValue* result, std::initializer_list<ArrayResultItem> items);
void AppendArrayElement(ScriptArray* array, const RValue* value);
