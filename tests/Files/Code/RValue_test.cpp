/*
 * Checks what assigning, duplicating, copying and freeing an RValue do to the strings, arrays,
 * objects and owned pointers behind it. Values are assembled from a raw kind, payload and flags,
 * passed through those functions, and judged by reference counts, owner ids and the collector's
 * marks. Arrays and the collector also depend on globals: the copy-on-write switch, the current
 * owner id, the requested generation and the context stack. The ValueTest fixture puts these back
 * after each test, so a test sets the ones it relies on before making the call.
 */
#include "Files/Code/RValue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Option/Option_Main.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "support/Values.h"

namespace {

// The 8-byte payload comes first, then flags, then kind. A changed layout stops the build instead
// of failing a test at run time.
static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12, "extension layout");

// Takes no reference and checks nothing. With the default payload a pointer kind holds null, which
// the tests use for arrays and structs without a record; otherwise the caller sets the pointer
// afterwards.
RValue Make(uint32_t kind, int64_t payload = 0, uint32_t flags = 0) {
  RValue v = test::Kind(kind, payload);
  v.flags = flags;
  return v;
}
using test::Real;
// The returned value holds the sole reference to its record, so each test has to free it.
RValue Str(const char* text) { return test::StringValue(text); }
RValue Struct(QVObjectBase* obj) { return test::ObjectValue(obj); }

// Restores the option, owner id, depth hint and context stack a test changes.
class ValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCow_ = g_ArrayCopyOnWrite;
    savedOwner_ = g_CurrentArrayOwner;
    savedHint_ = g_GCRequestedGeneration;
    // Just the depth is saved, not the entries, so restoring it drops whatever a test pushed and
    // failed to pop.
    savedDepth_ = g_ContextStack.count;
  }
  void TearDown() override {
    g_ArrayCopyOnWrite = savedCow_;
    g_CurrentArrayOwner = savedOwner_;
    g_GCRequestedGeneration = savedHint_;
    g_ContextStack.count = savedDepth_;
  }

 private:
  uint8_t savedCow_ = 0;
  int64_t savedOwner_ = 0;
  int32_t savedHint_ = -1;
  int32_t savedDepth_ = 0;
};

TEST(RValueKindName, EveryKindWordNamesItsKind) {
  struct Case {
    uint32_t kind;
    const char* name;
  } cases[] = {
      {0, "number"},          {1, "string"}, {2, "array"},     {3, "ptr"},   {4, "vec3"},     {5, "undefined"},
      {6, "struct"},          {7, "int32"},  {8, "vec4"},      {9, "vec44"}, {10, "int64"},   {11, "accessor"},
      {12, "null"},           {13, "bool"},  {14, "iterator"}, {15, "ref"},  {16, "unknown"}, {VALUE_UNSET, "unknown"},
      {0x01000001, "string"},  // the high byte is not part of the kind
      {0xFF000006, "struct"},
  };
  // The payload is zero in each row, so the struct row also requires that a null object can be
  // named without being read.
  for (const Case& c : cases) {
    RValue v = Make(c.kind);
    EXPECT_STREQ(GetRValueKindName(&v), c.name) << std::hex << c.kind;
    // The mask keeps the low 24 bits: 0x01000001 gives 1, a string, and 0xFF000006 gives 6, a
    // struct.
    EXPECT_EQ(GetRValueKind(&v), c.kind & 0xFFFFFF);
  }
}

// For the struct kind the name depends on the object behind the value: a function object reads as
// "method". An accessor keeps its own name even when it points at that same function object.
TEST(RValueKindName, FunctionObjectsAreMethods) {
  QVObjectBase* fn = QVObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_FUNCTION);
  QVObjectBase* plain = QVObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  ASSERT_NE(fn, nullptr);
  ASSERT_NE(plain, nullptr);
  RValue method = Struct(fn);
  RValue strct = Struct(plain);
  EXPECT_STREQ(GetRValueKindName(&method), "method");
  EXPECT_STREQ(GetRValueKindName(&strct), "struct");
  RValue accessor = Make(VALUE_ACCESSOR);
  accessor.pObj = fn;
  EXPECT_STREQ(GetRValueKindName(&accessor), "accessor");
}

// The record's count goes 1, then 2 when b shares it, 1 when b becomes a number, 2 when c takes it
// and 1 when c is freed. The last free, of a, gives up the final reference.
TEST_F(ValueTest, StringAssignmentCountsReferences) {
  RValue a = Str("shared");
  RValue b = Make(VALUE_UNDEFINED);
  RefCountedString* record = a.pRefString;
  // A flag other than zero is needed to see that assignment carries the flags along with the
  // payload.
  a.flags = ERV_Default;
  AssignRValue(&b, &a);
  EXPECT_EQ(b.kind, VALUE_STRING);
  EXPECT_EQ(b.flags, ERV_Default);
  EXPECT_EQ(b.pRefString, record);
  EXPECT_EQ(record->refCount.load(), 2);
  RValue n = Real(2.5);
  AssignRValue(&b, &n);
  EXPECT_EQ(record->refCount.load(), 1);
  EXPECT_EQ(b.kind, VALUE_REAL);
  EXPECT_EQ(b.val, 2.5);
  // Assigning a string over a string drops the old one before taking the new.
  RValue c = Str("other");
  AssignRValue(&c, &a);
  EXPECT_EQ(record->refCount.load(), 2);
  FreeRValue(&c);
  EXPECT_EQ(record->refCount.load(), 1);
  FreeRValue(&a);
}

// Assigning a value to itself must not release what it is about to copy.
TEST_F(ValueTest, SelfAssignmentKeepsTheValue) {
  RValue s = Str("self");
  // The count is 1 here, so releasing the destination first would destroy the record that is then
  // copied.
  AssignRValue(&s, &s);
  ASSERT_EQ(s.kind, VALUE_STRING);
  EXPECT_EQ(s.pRefString->refCount.load(), 1);
  EXPECT_STREQ(s.pRefString->text, "self");
  FreeRValue(&s);

  // Arrays are counted only while this switch is on; with it off the count would not move and the
  // check below would show nothing.
  g_ArrayCopyOnWrite = 1;
  RValue a = Make(VALUE_ARRAY);
  a.pArray = AllocScriptArray();
  ASSERT_NE(a.pArray, nullptr);
  ASSERT_EQ(a.pArray->refcount, 1);
  AssignRValue(&a, &a);
  EXPECT_EQ(a.pArray->refcount, 1);
}

// Counts its own destruction. The base class has a virtual destructor, so deleting through pOwned
// reaches this one.
struct Pointee : RValueOwned {
  static int deleted;
  ~Pointee() override { ++deleted; }
};
int Pointee::deleted = 0;

// Only the value that was given the pointee deletes it, and only once.
TEST_F(ValueTest, OwnedPointersAreDeletedOnceByTheirOwner) {
  // The counter is static and would otherwise carry over when the test is repeated in one process.
  Pointee::deleted = 0;
  RValue owner = Make(VALUE_PTR, 0, ERV_Owned);
  owner.pOwned = new Pointee();
  RValue assigned = Make(VALUE_UNDEFINED);
  RValue duplicated = Make(VALUE_UNDEFINED);
  AssignRValue(&assigned, &owner);
  DuplicateRValue(&duplicated, &owner);
  EXPECT_EQ(assigned.ptr, owner.ptr);
  // The copies share the address but lose the owned bit, which is what keeps their frees from
  // deleting the pointee.
  EXPECT_EQ(assigned.flags & ERV_Owned, 0u);
  EXPECT_EQ(duplicated.flags & ERV_Owned, 0u);
  FreeRValue(&assigned);
  FreeRValue(&duplicated);
  EXPECT_EQ(Pointee::deleted, 0);
  FreeRValue(&owner);
  EXPECT_EQ(Pointee::deleted, 1);
  // Freeing clears the pointer, and that is why the second free finds nothing to delete and the
  // count stays at 1.
  EXPECT_EQ(owner.ptr, nullptr);
  FreeRValue(&owner);
  EXPECT_EQ(Pointee::deleted, 1);

  // Overwriting the owner releases the pointee instead of leaking it.
  RValue again = Make(VALUE_PTR, 0, ERV_Owned);
  again.pOwned = new Pointee();
  RValue n = Real(1);
  // The number replaces the last pointer to the pointee, so it has to be deleted at this point:
  // the count goes from 1 to 2.
  AssignRValue(&again, &n);
  EXPECT_EQ(Pointee::deleted, 2);
  EXPECT_EQ(again.kind, VALUE_REAL);
}

// Undefined written over a value holding an object tells the collector how
// old the dropped object was; any other value tells it nothing.
TEST_F(ValueTest, UndefinedOverAnObjectRaisesTheDepthHint) {
  QVObjectBase* obj = QVObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  ScriptArray* arr = AllocScriptArray();
  ASSERT_NE(obj, nullptr);
  ASSERT_NE(arr, nullptr);
  // The generations are overwritten by hand to get known numbers and put back at the end of the
  // test.
  const int32_t savedObjGen = obj->m_generation;
  const int32_t savedArrGen = arr->holder->m_generation;
  obj->m_generation = 2;
  // An array has no generation of its own here; it is read from its holder object.
  arr->holder->m_generation = 3;
  RValue accessor = Make(VALUE_ACCESSOR);
  accessor.pObj = obj;
  RValue array = Make(VALUE_ARRAY);
  array.pArray = arr;
  // Neither this value nor nullStruct has anything behind it, so assignment must check for null
  // before it looks up a generation.
  RValue emptyArray = Make(VALUE_ARRAY);
  RValue nullStruct = Struct(nullptr);

  // The hint only rises, to the larger of its old value and the dropped object's generation: -1
  // with generation 2 gives 2, while 4 with generation 2 stays 4.
  struct Case {
    const char* name;
    RValue old;
    RValue src;
    int32_t hintBefore;
    int32_t hintAfter;
  } cases[] = {
      {"struct <- undefined", Struct(obj), Make(VALUE_UNDEFINED), -1, 2},
      {"struct <- number", Struct(obj), Real(0), -1, -1},
      {"struct <- undefined, hint higher", Struct(obj), Make(VALUE_UNDEFINED), 4, 4},
      {"accessor <- undefined", accessor, Make(VALUE_UNDEFINED), 0, 2},
      {"array <- undefined", array, Make(VALUE_UNDEFINED), -1, 3},
      {"array without record <- undefined", emptyArray, Make(VALUE_UNDEFINED), -1, -1},
      {"null struct <- undefined", nullStruct, Make(VALUE_UNDEFINED), -1, -1},
      {"number <- undefined", Real(5), Make(VALUE_UNDEFINED), -1, -1},
  };
  // With counting off, overwriting the array value leaves the refcount of arr alone, so arr and
  // its holder can still be used afterwards.
  g_ArrayCopyOnWrite = 0;
  for (Case& c : cases) {
    g_GCRequestedGeneration = c.hintBefore;
    // A raw copy, so each row starts from the same old value without taking a reference.
    RValue dest = c.old;
    AssignRValue(&dest, &c.src);
    EXPECT_EQ(g_GCRequestedGeneration, c.hintAfter) << c.name;
    EXPECT_EQ(dest.kind, c.src.kind) << c.name;
  }
  obj->m_generation = savedObjGen;
  arr->holder->m_generation = savedArrGen;
}

TEST_F(ValueTest, ArrayReferencesFollowTheCopyOnWriteSwitch) {
  for (uint8_t cow : {1, 0}) {
    g_ArrayCopyOnWrite = cow;
    // No owner is current while the array is made, so it starts with owner 0 and the later 77 can
    // come only from the assignment.
    g_CurrentArrayOwner = 0;
    ScriptArray* arr = AllocScriptArray();
    ASSERT_NE(arr, nullptr);
    const int32_t start = arr->refcount;
    RValue a = Make(VALUE_ARRAY);
    a.pArray = arr;
    RValue b = Make(VALUE_UNDEFINED);
    g_CurrentArrayOwner = 77;
    AssignRValue(&b, &a);
    EXPECT_EQ(b.pArray, arr);
    // With the switch on, the assignment adds one reference and claims the unowned array for 77.
    // With it off, both the count and the owner stay as they were.
    EXPECT_EQ(arr->refcount, start + (cow ? 1 : 0)) << int(cow);
    EXPECT_EQ(arr->owner, cow ? 77 : 0) << int(cow);
    g_CurrentArrayOwner = 99;  // an owned array keeps its owner
    FreeRValue(&b);
    EXPECT_EQ(arr->refcount, start);
    EXPECT_EQ(arr->owner, cow ? 77 : 0);
    // Unlike an owned pointer, the array pointer is not cleared, so a non-null pArray does not
    // show that the value still holds a reference.
    EXPECT_EQ(b.pArray, arr) << "release leaves the array pointer";
  }
}

// A value copied into an older container is recorded for the collector;
// the container is the top of the context stack.
TEST_F(ValueTest, CopiesChargeTheContextStackTop) {
  QVObjectBase* container = QVObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* young = QVObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* unrelated = QVObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
  ASSERT_TRUE(container && young && unrelated);
  // The container must be of a higher generation than the value copied into it, here 2 against 0,
  // for the copy to be recorded.
  container->m_generation = 2;
  young->m_generation = 0;
  unrelated->m_generation = 0;
  // The mark is cleared first, so finding it set later can only be the work of the assignment.
  young->m_flags &= ~OBJFLAG_IN_GEN_SET;
  unrelated->m_flags &= ~OBJFLAG_IN_GEN_SET;

  RValue dest = Make(VALUE_UNDEFINED);
  RValue src = Struct(unrelated);
  AssignRValue(&dest, &src);  // no container: nothing to record
  EXPECT_EQ(unrelated->m_flags & OBJFLAG_IN_GEN_SET, 0u);

  // From here until the pop, container counts as the place that values are written into, although
  // dest is a local variable.
  PushContextStack(container);
  src = Struct(young);
  AssignRValue(&dest, &src);
  PopContextStack();
  EXPECT_NE(young->m_flags & OBJFLAG_IN_GEN_SET, 0u);
  EXPECT_TRUE(g_GCGenerations[0].objects.Contains(young));
  // The container has generation 2 but is recorded in set 1, while the young object of generation
  // 0 goes into set 0.
  EXPECT_TRUE(g_GCGenerations[1].objects.Contains(container));
  // Both entries are taken out by hand so that they do not stay in the collector's global sets
  // after the test.
  g_GCGenerations[0].objects.Remove(young);
  g_GCGenerations[1].objects.Remove(container);
}

// The copy is one level deep for strings: the array and its slots are new, but a string element
// points at the same record with one more reference.
TEST_F(ValueTest, DuplicateGivesTheDestinationItsOwnArray) {
  g_ArrayCopyOnWrite = 1;
  ScriptArray* arr = AllocScriptArray();
  ASSERT_NE(arr, nullptr);
  RValue src = Make(VALUE_ARRAY, 0, ERV_Default);
  src.pArray = arr;
  RValue text = Str("element");
  RValue one = Real(1);
  SetVariableArrayElement(&src, &one, nullptr, 0);
  SetVariableArrayElement(&src, &text, nullptr, 1);
  ASSERT_EQ(arr->length, 2);
  RefCountedString* record = text.pRefString;
  // Read after the elements are set, so the reference held by the source array is already included
  // and the duplicate should add exactly one.
  const int32_t refsBefore = record->refCount.load();
  const int32_t arrayRefs = arr->refcount;

  RValue dest = Make(VALUE_UNDEFINED);
  DuplicateRValue(&dest, &src);
  ASSERT_EQ(dest.kind, VALUE_ARRAY);
  EXPECT_EQ(dest.flags, ERV_Default);
  ASSERT_NE(dest.pArray, nullptr);
  EXPECT_NE(dest.pArray, arr);
  ASSERT_EQ(dest.pArray->length, 2);
  EXPECT_EQ(dest.pArray->items[0].val, 1.0);
  EXPECT_EQ(dest.pArray->items[1].pRefString, record);
  EXPECT_EQ(record->refCount.load(), refsBefore + 1);
  EXPECT_EQ(arr->refcount, arrayRefs) << "the source keeps its own reference";
  FreeRValue(&text);

  // Strings share their record; int32 copies the low half only.
  RValue s = Str("dup");
  RValue sd = Make(VALUE_UNDEFINED);
  DuplicateRValue(&sd, &s);
  EXPECT_EQ(sd.pRefString, s.pRefString);
  EXPECT_EQ(s.pRefString->refCount.load(), 2);
  FreeRValue(&sd);
  FreeRValue(&s);
  RValue i = Make(VALUE_INT32, static_cast<int64_t>(0x1234567800000009ll));
  // The destination starts with all bits set, so a low half that was not written would read as -1
  // instead of 9.
  RValue id = Make(VALUE_UNDEFINED, -1);
  DuplicateRValue(&id, &i);
  EXPECT_EQ(id.kind, VALUE_INT32);
  EXPECT_EQ(id.v32, 9);
  RValue ref = Make(VALUE_REF, (static_cast<int64_t>(0x1000001) << 32) | 4);
  RValue rd = Make(VALUE_UNDEFINED);
  DuplicateRValue(&rd, &ref);
  // A ref uses all 64 bits, with 0x1000001 in the upper half and 4 in the lower, so copying it
  // like an int32 would lose the upper part.
  EXPECT_EQ(rd.v64, ref.v64);
}

// CopyRValue alone does not make a complete copy. It sets the payload and takes a reference for
// kinds that have one, and leaves numbers, kind and flags for the caller to copy.
TEST_F(ValueTest, CopyTouchesOnlyThePayloadOfReferenceKinds) {
  RValue s = Str("copy");
  RValue dest = Make(VALUE_REAL, 1234, ERV_Writable);
  CopyRValue(&dest, &s);
  EXPECT_EQ(dest.kind, VALUE_REAL) << "kind and flags are the caller's";
  EXPECT_EQ(dest.flags, ERV_Writable);
  EXPECT_EQ(dest.pRefString, s.pRefString);
  EXPECT_EQ(s.pRefString->refCount.load(), 2);
  // dest still says it is a number, so FreeRValue would not see the string; its reference has to
  // be released directly.
  ReleaseRefString(dest.pRefString);
  RValue n = Real(3);
  RValue untouched = Make(VALUE_REAL, 77);
  CopyRValue(&untouched, &n);
  // The payload was not overwritten with 3, so a caller must copy a number itself.
  EXPECT_EQ(untouched.v64, 77);
  FreeRValue(&s);
}

}  // namespace
