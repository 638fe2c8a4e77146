#pragma once
// The one value type of the script language: 16 bytes, no constructor, built in
// place. Its layout is also the binary form native extensions receive, so the
// field order and size must never change.
#include <cstdint>

#include "Files/Base/RefKind.h"

struct RefCountedString;
struct ScriptArray;
struct QVObjectBase;

enum RValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_VEC44 = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  VALUE_REF = 15,
  VALUE_UNSET = 0x00FFFFFF,
};

constexpr uint32_t KIND_MASK = 0x00FFFFFF;

// How deep the text form of a value prints nested arrays and structs; deeper
// nesting is printed as a repeat. (Comparisons and copies go as deep as the
// native stack holds, see Code_WalkRoom.h.)
constexpr int32_t kValueWalkMaxDepth = 1024;

// Property attribute bits in the flags word.
constexpr uint32_t ERV_Enumerable = 1;
constexpr uint32_t ERV_Configurable = 2;
constexpr uint32_t ERV_Writable = 4;
constexpr uint32_t ERV_Owned = 8;  // kind 3 only: releasing the value deletes the pointee
// kind 3 only: a value slot reference the interpreter made (see VM_MakeSlotReference).
constexpr uint32_t ERV_SlotReference = 0x10;
// Unset only: a member a frame's locals hold for a local of their layout that
// nothing has stored nor asked for yet, which counts as no member at all.
constexpr uint32_t ERV_Unstored = 0x20;
// The bits no copy of a value keeps: only the value that was made with them has them.
constexpr uint32_t ERV_Uncopied = ERV_Owned | ERV_SlotReference | ERV_Unstored;
constexpr uint32_t ERV_Default = ERV_Enumerable | ERV_Configurable | ERV_Writable;
constexpr uint32_t ERV_BuiltinMember = ERV_Configurable | ERV_Writable;

// Base of any pointee that an owned kind-3 value may delete.
struct RValueOwned {
  virtual ~RValueOwned() = default;
};

struct RValue {
  union {
    double val;
    int32_t v32;
    int64_t v64;
    void* ptr;
    RefCountedString* pRefString;
    ScriptArray* pArray;
    QVObjectBase* pObj;
    RValueOwned* pOwned;
  };
  uint32_t flags;
  uint32_t kind;
};
static_assert(sizeof(RValue) == 16, "RValue must stay 16 bytes");

inline uint32_t GetRValueKind(const RValue* v) { return v->kind & KIND_MASK; }
// A placeholder of a laid-out frame's locals (ERV_Unstored): as no member
// to everything that lists or counts members.
inline bool IsUnstoredMember(const RValue* slot) {
  return slot->kind == VALUE_UNSET && (slot->flags & ERV_Unstored) != 0;
}
// Numbers, booleans, undefined and the other kinds that hold no reference:
// copied, overwritten and dropped as plain bytes, with no release and no
// write barrier.
constexpr uint32_t kPlainKindBits = 1u << VALUE_REAL | 1u << VALUE_UNDEFINED | 1u << VALUE_INT32 | 1u << VALUE_INT64 |
                                    1u << VALUE_NULL | 1u << VALUE_BOOL | 1u << VALUE_REF;
inline bool IsPlainKind(uint32_t kind) {
  // A real, the most common, in one test.
  if (__builtin_expect(kind == VALUE_REAL, 1)) return true;
  return kind < 32 ? ((kPlainKindBits >> kind) & 1u) != 0 : kind == VALUE_UNSET;
}
// A plain kind other than unset, from a kind word whose bits above the mask
// may be set: what a read copies as it is. A real, the most common, in one
// test; the others in one range and one bit test.
inline bool IsSetPlainKind(uint32_t kindWord) {
  static_assert(VALUE_REAL == 0, "a real's kind is the one test for zero");
  if (__builtin_expect((kindWord & KIND_MASK) == VALUE_REAL, 1)) return true;
  return (kindWord & (KIND_MASK & ~31u)) == 0 && ((kPlainKindBits >> (kindWord & 31u)) & 1u) != 0;
}
// A copy of a plain src into dest, which must hold nothing to release.
inline void CopyPlainRValue(RValue* dest, const RValue* src) {
  dest->v64 = src->v64;
  dest->flags = src->flags & ~ERV_Uncopied;
  dest->kind = src->kind;
}
const char* GetRValueKindName(const RValue* v);

// Strings, arrays and objects: a copy takes a reference (or passes the
// write barrier).
constexpr uint32_t kReferenceKindBits = 1u << VALUE_STRING | 1u << VALUE_ARRAY | 1u << VALUE_OBJECT;
inline bool RValueCopyTakesReference(uint32_t kind) { return kind < 32 && ((kReferenceKindBits >> kind) & 1u) != 0; }
// Copy and assign test the kinds inline, so plain values cost no call; the
// work on values that hold something is out of line. The release stays out
// of line whole: inlined at every release it slowed the interpreter's loop.
void CopyHeldRValue(RValue* dest, const RValue* src);
void AssignHeldRValue(RValue* dest, const RValue* src);

// Takes src's reference into dest, whose other fields the caller sets.
inline void CopyRValue(RValue* dest, const RValue* src) {
  if (RValueCopyTakesReference(GetRValueKind(src))) CopyHeldRValue(dest, src);
}
// Releases what dest held, then copies src into it.
inline void AssignRValue(RValue* dest, const RValue* src) {
  if (IsPlainKind(GetRValueKind(dest)) && IsPlainKind(GetRValueKind(src))) {
    if (dest == src) return;
    dest->kind = src->kind;
    dest->flags = src->flags & ~ERV_Uncopied;
    dest->v64 = src->v64;
    return;
  }
  AssignHeldRValue(dest, src);
}
void FreeRValue(RValue* v);
// FreeRValue where most values hold nothing: a plain one costs no call.
inline void FreeRValueIfHeld(RValue* v) {
  if (!IsPlainKind(GetRValueKind(v))) FreeRValue(v);
}
void DuplicateRValue(RValue* dest, const RValue* src);

// The context stack: its top is the container the write barrier charges stores to.
void PushContextStack(QVObjectBase* obj);
void PopContextStack();

// Plain value makers: they overwrite without releasing what the value held.
inline void SetRValueUndefined(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNDEFINED;
}
inline void SetRValueUnset(RValue* v) {
  v->v64 = 0;
  v->flags = 0;
  v->kind = VALUE_UNSET;
}
inline void SetRValueReal(RValue* v, double d) {
  v->val = d;
  v->flags = 0;
  v->kind = VALUE_REAL;
}
inline void SetRValueBool(RValue* v, bool b) {
  v->val = b ? 1.0 : 0.0;
  v->flags = 0;
  v->kind = VALUE_BOOL;
}
inline void SetRValueInt32(RValue* v, int32_t i) {
  v->v64 = static_cast<uint32_t>(i);
  v->flags = 0;
  v->kind = VALUE_INT32;
}
inline void SetRValueInt64(RValue* v, int64_t i) {
  v->v64 = i;
  v->flags = 0;
  v->kind = VALUE_INT64;
}
// A struct or method value; no reference count is taken.
inline void SetRValueObject(RValue* v, QVObjectBase* object) {
  v->pObj = object;
  v->flags = 0;
  v->kind = VALUE_OBJECT;
}
// An asset reference: the asset type in the high word, the index in the low.
inline void SetRValueRef(RValue* v, RefKind type, int32_t index) {
  v->v64 = static_cast<int64_t>((static_cast<uint64_t>(type) << 32) | static_cast<uint32_t>(index));
  v->flags = 0;
  v->kind = VALUE_REF;
}

// Releasing value makers: they release what the value held first.
inline void ReplaceRValueUndefined(RValue* v) {
  FreeRValue(v);
  SetRValueUndefined(v);
}
inline void ReplaceRValueReal(RValue* v, double d) {
  FreeRValue(v);
  SetRValueReal(v, d);
}
inline void ReplaceRValueBool(RValue* v, bool b) {
  FreeRValue(v);
  SetRValueBool(v, b);
}
inline void ReplaceRValueInt32(RValue* v, int32_t i) {
  FreeRValue(v);
  SetRValueInt32(v, i);
}
inline void ReplaceRValueInt64(RValue* v, int64_t i) {
  FreeRValue(v);
  SetRValueInt64(v, i);
}
