// Script arrays: growth, copy-on-write, index errors, copies and the holder.
#include "Files/Code/ScriptArray.h"

#include <pthread.h>

#include <deque>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_WalkRoom.h"
#include "Files/Option/Option_Main.h"
#include "support/ObjectTestSupport.h"

namespace {

using objtest::Number;
using objtest::String;
using objtest::Undefined;

// Fixture that resets the global index error, the current owner and the last written array before
// each test, because array calls leave their results there. Values handed to Var() belong to the
// fixture, which frees them before the base class tears down.
class ScriptArrayTest : public objtest::ObjectLayerTest {
 protected:
  void SetUp() override {
    ObjectLayerTest::SetUp();
    ArrayIndexError = {};
    g_CurrentArrayOwner = 0;
    g_LastWrittenArray = nullptr;
  }
  void TearDown() override {
    for (RValue& v : held_) FreeRValue(&v);
    g_CurrentArrayOwner = 0;
    ObjectLayerTest::TearDown();
  }
  // A variable released at the end of the test.
  RValue& Var(RValue v = Undefined()) {
    // The value is stored as it is, without taking another reference, so the caller gives its own
    // up and must not free it again.
    held_.push_back(v);
    return held_.back();
  }
  // Builds an array by writing to indexes 0, 1, 2 and so on; the first write turns the undefined
  // value into an array. Each write grows the storage by exactly one, so {1, 2, 3, 4} ends with
  // capacity 4. An empty list leaves the value undefined. The caller owns the result and usually
  // hands it to Var().
  static RValue ArrayOf(std::initializer_list<double> numbers) {
    RValue v = Undefined();
    int32_t i = 0;
    for (double d : numbers) {
      RValue n = Number(d);
      SetVariableArrayElement(&v, &n, nullptr, i++);
    }
    return v;
  }
  // Reads the slot directly, without a bounds or kind check, so it suits only existing elements
  // that hold numbers.
  static double At(const RValue& v, int32_t i) { return v.pArray->items[i].val; }

  // A deque, because adding at its end keeps references to earlier elements valid. A vector could
  // move its values and leave the references returned by Var() dangling.
  std::deque<RValue> held_;
};

TEST_F(ScriptArrayTest, WritingIndex5OfAnEmptyArrayGivesLength6) {
  RValue& v = Var();
  RValue value = Number(42);
  // The first write past the end creates slots 0 to 4 as well. They read as the real number 0, not
  // as undefined.
  SetVariableArrayElement(&v, &value, nullptr, 5);
  ASSERT_EQ(GetRValueKind(&v), uint32_t(VALUE_ARRAY));
  ASSERT_NE(v.pArray, nullptr);
  EXPECT_EQ(v.pArray->length, 6);
  EXPECT_EQ(v.pArray->capacity, 6);
  EXPECT_EQ(v.pArray->holder->m_array, v.pArray);
  for (int32_t i = 0; i < 5; ++i) {
    RValue out = Undefined();
    EXPECT_TRUE(GetVariableArrayElement(&out, &v, nullptr, i, false, false));
    EXPECT_EQ(out.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(out.val, 0.0);
  }
  EXPECT_EQ(At(v, 5), 42.0);
}

// One write to an array under given conditions. A copy is expected only when the option is on, a
// second variable holds the array and the writer is not its owner.
struct CowCase {
  const char* name;
  bool copyOnWrite;
  int32_t refcount;
  bool sameOwner;
  bool copies;
};

class CopyOnWriteTest : public ScriptArrayTest, public ::testing::WithParamInterface<CowCase> {};

TEST_P(CopyOnWriteTest, WriteThroughASharedArray) {
  const CowCase c = GetParam();
  g_ArrayCopyOnWrite = c.copyOnWrite ? 1 : 0;
  g_CurrentArrayOwner = 11;
  RValue& a = Var(ArrayOf({1, 2, 3}));
  RValue& b = Var();
  // b now shares the same array, which brings the count to 2. In the sole holder case b stays
  // undefined.
  if (c.refcount == 2) AssignRValue(&b, &a);
  ScriptArray* shared = a.pArray;
  if (c.copyOnWrite) {
    ASSERT_EQ(shared->refcount, c.refcount);
  }
  // The array was made under owner 11, so switching to 12 makes the coming write a foreign one.
  g_CurrentArrayOwner = c.sameOwner ? 11 : 12;

  RValue value = Number(99);
  SetVariableArrayElement(&a, &value, nullptr, 1);
  if (c.copies) {
    ASSERT_NE(a.pArray, shared);
    EXPECT_EQ(At(a, 1), 99.0);
    EXPECT_EQ(At(a, 0), 1.0);
    EXPECT_EQ(At(b, 1), 2.0);  // the other holder keeps the old elements
    // The copy moves a's reference: the old array falls from 2 to 1, and the new one starts at 1
    // and belongs to the current owner, 12.
    EXPECT_EQ(shared->refcount, 1);
    EXPECT_EQ(a.pArray->refcount, 1);
    EXPECT_EQ(a.pArray->owner, 12);
  } else {
    EXPECT_EQ(a.pArray, shared);
    EXPECT_EQ(At(a, 1), 99.0);
    if (c.refcount == 2) {
      EXPECT_EQ(b.pArray, shared);
    }
  }
  // Put back by hand, since ScriptArrayTest's own SetUp does not reset this option.
  g_ArrayCopyOnWrite = 0;
}

// The first case meets every condition for a copy. Each of the others changes one of them, so a
// failure points to the condition that was misjudged.
INSTANTIATE_TEST_SUITE_P(Cases, CopyOnWriteTest,
                         ::testing::Values(CowCase{"shared_other_owner", true, 2, false, true},
                                           CowCase{"sole_holder", true, 1, false, false},
                                           CowCase{"same_owner", true, 2, true, false},
                                           CowCase{"option_off", false, 2, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptArrayTest, WriteModeAccessCopiesAForeignArrayBeforeItGrows) {
  g_ArrayCopyOnWrite = 1;
  g_CurrentArrayOwner = 1;
  RValue& a = Var(ArrayOf({1, 2}));
  RValue& b = Var();
  AssignRValue(&b, &a);
  g_CurrentArrayOwner = 2;
  RValue out = Undefined();
  // The copy has to come before the growth. Index 4 stretches a's new array to length 5, while b
  // still sees 2 elements; growing first would have changed the shared array.
  EXPECT_TRUE(GetVariableArrayElement(&out, &a, nullptr, 4, true, true));
  EXPECT_NE(a.pArray, b.pArray);
  EXPECT_EQ(a.pArray->length, 5);
  EXPECT_EQ(b.pArray->length, 2);  // the other holder never sees the growth
  EXPECT_EQ(out.kind, uint32_t(VALUE_PTR));
  // In write mode the result is a pointer to the slot, not a copy of its value, and it must point
  // into the new array.
  EXPECT_EQ(out.ptr, &a.pArray->items[4]);
  g_ArrayCopyOnWrite = 0;
}

// The length here is the one the error record should report alongside the index, not a length to
// create.
struct BadIndexCase {
  int32_t index;
  int32_t length;
};

class BadIndexTest : public ScriptArrayTest, public ::testing::WithParamInterface<BadIndexCase> {};

TEST_P(BadIndexTest, ReadFailsWithTheIndexError) {
  const BadIndexCase c = GetParam();
  RValue& v = Var(ArrayOf({1, 2, 3}));
  // Starts as a string, so the checks show that a refused read overwrites the result with a real
  // zero instead of leaving the old value in place.
  RValue out = String("replaced");
  EXPECT_FALSE(GetVariableArrayElement(&out, &v, nullptr, c.index, false, false));
  EXPECT_EQ(out.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(out.v64, 0);
  EXPECT_EQ(ArrayIndexError.flag, 1);
  EXPECT_EQ(ArrayIndexError.index, c.index);
  EXPECT_EQ(ArrayIndexError.length, c.length);
  EXPECT_EQ(GetArrayElementPtr(&v, c.index), nullptr);
}

// Index 3 is the first one past an array of 3. INT32_MAX is the extreme where adding 1 to get a
// length would overflow.
INSTANTIATE_TEST_SUITE_P(Cases, BadIndexTest,
                         ::testing::Values(BadIndexCase{-1, 3}, BadIndexCase{3, 3}, BadIndexCase{-7, 3},
                                           BadIndexCase{INT32_MAX, 3}));

TEST_F(ScriptArrayTest, IndexPastTheLastLengthIsRefusedInEveryGrowPath) {
  RValue& v = Var(ArrayOf({1, 2}));
  RValue value = Number(5);
  // Storing at this index would need a length of 2147483648, which an int32_t cannot hold, so the
  // write is refused and the length stays 2.
  SetVariableArrayElement(&v, &value, nullptr, INT32_MAX);
  EXPECT_EQ(ArrayIndexError.flag, 1);
  EXPECT_EQ(ArrayIndexError.index, INT32_MAX);
  EXPECT_EQ(v.pArray->length, 2);

  // The error record keeps its flag until someone clears it, so it is reset before each path to
  // show that this path raised it.
  ArrayIndexError = {};
  RValue out = Undefined();
  EXPECT_FALSE(GetVariableArrayElement(&out, &v, nullptr, INT32_MAX, true, true));
  EXPECT_EQ(ArrayIndexError.flag, 1);
  EXPECT_EQ(v.pArray->length, 2);

  ArrayIndexError = {};
  EXPECT_EQ(GetArrayElementPtrForWrite(&v, INT32_MAX), nullptr);
  EXPECT_EQ(ArrayIndexError.flag, 1);
  EXPECT_EQ(v.pArray->length, 2);
  EXPECT_EQ(v.pArray->capacity, 2);
}

TEST_F(ScriptArrayTest, NegativeWritesStopWithoutTouchingTheArray) {
  RValue& v = Var(ArrayOf({1}));
  RValue value = Number(5);
  // A negative index is refused rather than counted from the end. The error carries the index and
  // the unchanged length.
  SetVariableArrayElement(&v, &value, nullptr, -3);
  EXPECT_EQ(ArrayIndexError.flag, 1);
  EXPECT_EQ(ArrayIndexError.index, -3);
  EXPECT_EQ(ArrayIndexError.length, 1);
  EXPECT_EQ(v.pArray->length, 1);
  EXPECT_EQ(GetArrayElementPtrForWrite(&v, -1), nullptr);
}

TEST_F(ScriptArrayTest, WriteModeTurnsAStringIntoAnArrayAndReleasesIt) {
  RValue& v = Var(String("text"));
  RValue& keeper = Var();
  AssignRValue(&keeper, &v);
  ASSERT_EQ(keeper.pRefString->refCount.load(), 2);
  RValue out = Undefined();
  // The string is released and replaced by an empty array even though the call answers false, so a
  // failed access in write mode can still change the variable.
  EXPECT_FALSE(GetVariableArrayElement(&out, &v, nullptr, 0, true, false));  // nothing to index yet
  EXPECT_EQ(GetRValueKind(&v), uint32_t(VALUE_ARRAY));
  ASSERT_NE(v.pArray, nullptr);
  EXPECT_EQ(v.pArray->length, 0);
  EXPECT_EQ(keeper.pRefString->refCount.load(), 1);
}

TEST_F(ScriptArrayTest, WriteModeElementBecomesAnArrayForTheNextDimension) {
  RValue& v = Var(ArrayOf({1, 2}));
  RValue out = Undefined();
  ASSERT_TRUE(GetVariableArrayElement(&out, &v, nullptr, 1, true, true));
  EXPECT_EQ(g_LastWrittenArray, v.pArray->holder);
  // The number 2 that stood here has been replaced by an array. The pointer stays good through the
  // next write, because that write grows the element's own storage and not the outer array's.
  RValue* element = static_cast<RValue*>(out.ptr);
  ASSERT_EQ(element, &v.pArray->items[1]);
  EXPECT_EQ(GetRValueKind(element), uint32_t(VALUE_ARRAY));
  RValue value = Number(8);
  SetVariableArrayElement(element, &value, nullptr, 2);
  EXPECT_EQ(element->pArray->length, 3);

  RValue read = Undefined();
  EXPECT_TRUE(GetVariableArrayElement(&read, &v, nullptr, 0, false, false));
  // A plain read clears the last written array, so the holder recorded by the write above does not
  // linger.
  EXPECT_EQ(g_LastWrittenArray, nullptr);
  EXPECT_EQ(read.val, 1.0);
}

TEST_F(ScriptArrayTest, IndexingANonArrayForReadingReportsAndYieldsTheValue) {
  RValue& v = Var(Number(3));
  RValue out = Undefined();
  ErrorSuppressScope suppress;
  g_ErrorFlag = false;
  // The access reports an error but still answers true and hands over the value itself, so the
  // return value alone does not tell a caller that v was no array.
  EXPECT_TRUE(GetVariableArrayElement(&out, &v, nullptr, 2, false, false));
  EXPECT_TRUE(g_ErrorFlag);
  EXPECT_EQ(out.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(out.val, 3.0);
}

TEST_F(ScriptArrayTest, WholeVariableAccessCopiesTheValue) {
  RValue& v = Var(ArrayOf({1}));
  RValue& out = Var();
  // ARRAY_INDEX_NONE stands for the whole variable. Reading shares the array, and writing replaces
  // the variable's value instead of an element.
  EXPECT_TRUE(GetVariableArrayElement(&out, &v, nullptr, ARRAY_INDEX_NONE, false, false));
  EXPECT_EQ(out.pArray, v.pArray);
  RValue replacement = Number(6);
  SetVariableArrayElement(&v, &replacement, nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(v.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(v.val, 6.0);
}

TEST_F(ScriptArrayTest, ImmutableArrayReportsAndStillWrites) {
  RValue& v = Var(ArrayOf({1, 2}));
  v.pArray->flags |= ARRAY_FLAG_IMMUTABLE;
  ErrorSuppressScope suppress;
  g_ErrorFlag = false;
  RValue value = Number(7);
  // The immutable flag only causes a report; the store goes ahead, and the pointer for writing is
  // handed out too.
  SetVariableArrayElement(&v, &value, nullptr, 0);
  EXPECT_TRUE(g_ErrorFlag);
  EXPECT_EQ(At(v, 0), 7.0);
  g_ErrorFlag = false;
  RValue* slot = GetArrayElementPtrForWrite(&v, 1);
  EXPECT_TRUE(g_ErrorFlag);
  EXPECT_EQ(slot, &v.pArray->items[1]);
}

TEST_F(ScriptArrayTest, UnsetArgumentIsReportedByTheReaderPointer) {
  // Both kinds of value give a null pointer, but only the unset one raises the error flag. A
  // caller that sees null therefore cannot assume that something was reported.
  RValue unset;
  unset.v64 = 0;
  unset.flags = 0;
  unset.kind = VALUE_UNSET;
  ErrorSuppressScope suppress;
  g_ErrorFlag = false;
  EXPECT_EQ(GetArrayElementPtr(&unset, 0), nullptr);
  EXPECT_TRUE(g_ErrorFlag);
  g_ErrorFlag = false;
  RValue number = Number(1);
  EXPECT_EQ(GetArrayElementPtr(&number, 0), nullptr);
  EXPECT_FALSE(g_ErrorFlag);
}

// A store past the end of an array with 4 slots. By half, index 4 gives 4 * 3 / 2 = 6 slots, but
// index 10 needs 11, more than 6, and gets exactly that. Without the flag the capacity is always
// index + 1.
struct GrowCase {
  bool byHalf;
  int32_t index;
  int32_t capacity;
};

class GrowthTest : public ScriptArrayTest, public ::testing::WithParamInterface<GrowCase> {};

TEST_P(GrowthTest, StoreGrowsExactlyOrByHalf) {
  const GrowCase c = GetParam();
  RValue& v = Var(ArrayOf({1, 2, 3, 4}));
  ASSERT_EQ(v.pArray->capacity, 4);
  if (c.byHalf) v.pArray->flags |= ARRAY_FLAG_GROW_BY_HALF;
  RValue value = Number(1);
  SetArrayElement(&v, &value, nullptr, c.index);
  EXPECT_EQ(v.pArray->length, c.index + 1);
  EXPECT_EQ(v.pArray->capacity, c.capacity);
  // Runs to the capacity, not the length, so spare slots past the end must hold a real zero too.
  for (int32_t i = 4; i < c.capacity; ++i) {
    if (i == c.index) continue;
    EXPECT_EQ(v.pArray->items[i].kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(v.pArray->items[i].v64, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GrowthTest,
                         ::testing::Values(GrowCase{false, 4, 5}, GrowCase{true, 4, 6}, GrowCase{true, 10, 11},
                                           GrowCase{false, 9, 10}));

TEST_F(ScriptArrayTest, StoringAnElementOfTheSameArrayPastItsEndSurvivesTheMove) {
  RValue& v = Var();
  RValue text = String("moved");
  SetVariableArrayElement(&v, &text, nullptr, 0);
  // Drops the test's own reference, so that only the array elements are counted below.
  FreeRValue(&text);
  // The source value lies inside the array that is about to grow. Growing from 1 to 501 slots can
  // move the storage, so the store must not read the value through the old address afterwards.
  SetArrayElement(&v, &v.pArray->items[0], nullptr, 500);
  ASSERT_EQ(v.pArray->length, 501);
  EXPECT_EQ(GetRValueKind(&v.pArray->items[500]), uint32_t(VALUE_STRING));
  EXPECT_STREQ(v.pArray->items[500].pRefString->Text(), "moved");
  EXPECT_EQ(v.pArray->items[0].pRefString, v.pArray->items[500].pRefString);
  EXPECT_EQ(v.pArray->items[0].pRefString->refCount.load(), 2);
}

TEST_F(ScriptArrayTest, ElementPointerForWriteMakesAndGrowsTheArray) {
  g_CurrentArrayOwner = 5;
  RValue& v = Var(String("gone"));
  // The string is released and a new array takes its place, with the current owner 5, cleared
  // flags and length 3 + 1 = 4.
  RValue* slot = GetArrayElementPtrForWrite(&v, 3);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(GetRValueKind(&v), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(v.flags, 0u);
  EXPECT_EQ(v.pArray->owner, 5);
  EXPECT_EQ(v.pArray->length, 4);
  EXPECT_EQ(slot, &v.pArray->items[3]);
  EXPECT_EQ(GetArrayElementPtr(&v, 3), slot);
}

struct CopyCase {
  int32_t start;
  int32_t count;
  std::vector<double> expected;
};

class CopyTest : public ScriptArrayTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyTest, CopiesTheRange) {
  const CopyCase& c = GetParam();
  RValue& source = Var(ArrayOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Set after the source was built, so an owner of 3 on the copy must come from the current owner
  // and not from the source.
  g_CurrentArrayOwner = 3;
  RValue& copy = Var();
  // CopyScriptArray returns a bare array, so the test fills in the flags and kind itself to let
  // the fixture release it like any other value.
  copy.pArray = CopyScriptArray(source.pArray, 0, c.start, c.count);
  copy.flags = 0;
  copy.kind = VALUE_ARRAY;
  ASSERT_NE(copy.pArray, nullptr);
  EXPECT_NE(copy.pArray, source.pArray);
  EXPECT_EQ(copy.pArray->owner, 3);
  ASSERT_EQ(copy.pArray->length, int32_t(c.expected.size()));
  EXPECT_EQ(copy.pArray->capacity, int32_t(c.expected.size()));
  for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(At(copy, int32_t(i)), c.expected[i]);
}

// Ranges are cut at the end of the source: start 7 with count 10 gives 3 elements, and start 12
// gives an empty array, not null. With start 8 and count 0x7fffffff, start + count would overflow
// an int32_t.
INSTANTIATE_TEST_SUITE_P(Cases, CopyTest,
                         ::testing::Values(CopyCase{2, 3, {2, 3, 4}},
                                           CopyCase{0, 0x7fffffff, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                                           CopyCase{8, 0x7fffffff, {8, 9}}, CopyCase{7, 10, {7, 8, 9}},
                                           CopyCase{12, 2, {}}, CopyCase{0, 0, {}}));

TEST_F(ScriptArrayTest, CopySharesStringsAndChargesStructsToTheNewHolder) {
  RValue& source = Var();
  RValue text = String("shared");
  SetVariableArrayElement(&source, &text, nullptr, 0);
  QVObjectBase* young = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  RValue ref = objtest::Struct(young);
  SetVariableArrayElement(&source, &ref, nullptr, 1);
  g_GCAllocGeneration = 2;  // the copy's holder is born old
  RValue& copy = Var();
  copy.pArray = CopyScriptArray(source.pArray, 0, 0, 0x7fffffff);
  copy.flags = 0;
  copy.kind = VALUE_ARRAY;
  g_GCAllocGeneration = 0;
  // Three holders share one text: the test's variable, the source's element and the copy's
  // element.
  EXPECT_EQ(text.pRefString->refCount.load(), 3);
  // Copying leaves the struct in the first generation even though the array that now refers to it
  // as well sits in an older one.
  EXPECT_TRUE(g_GCGenerations[0].objects.Contains(young));
  EXPECT_TRUE(g_GCGenerations[1].objects.Contains(copy.pArray->holder));
  EXPECT_EQ(g_ContextStack.count, 0);
  FreeRValue(&text);
  EXPECT_EQ(CopyScriptArray(nullptr, 0, 0, 1), nullptr);
}

// The count is cut to a whole number, so 2.9 repeats twice. Zero, a negative count, an empty text
// and a value that is not a string all give "".
struct RepeatCase {
  double count;
  const char* text;  // null: not a string
  const char* expected;
};

class RepeatTest : public ScriptArrayTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatTest, RepeatsTheText) {
  const RepeatCase& c = GetParam();
  RValue& result = Var(Number(c.count));
  RValue& text = Var(c.text != nullptr ? String(c.text) : Number(1));
  // The first argument goes in as the count and comes out as the repeated string.
  RepeatString(&result, &text);
  ASSERT_EQ(GetRValueKind(&result), uint32_t(VALUE_STRING));
  ASSERT_NE(result.pRefString, nullptr);
  EXPECT_STREQ(result.pRefString->Text(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatTest,
                         ::testing::Values(RepeatCase{3, "ab", "ababab"}, RepeatCase{0, "ab", ""},
                                           RepeatCase{-2, "ab", ""}, RepeatCase{2.9, "xyz", "xyzxyz"},
                                           RepeatCase{4, nullptr, ""}, RepeatCase{5, "", ""}));

TEST_F(ScriptArrayTest, FreedHolderReleasesItsElements) {
  RValue text = String("element");
  RValue& v = Var();
  SetVariableArrayElement(&v, &text, nullptr, 2);
  EXPECT_EQ(text.pRefString->refCount.load(), 2);
  ArrayObject* holder = v.pArray->holder;
  // With the kind changed, the fixture's cleanup no longer sees an array here and does not touch
  // the one freed next.
  v.kind = VALUE_UNDEFINED;  // the collector found the array unreachable
  GC_FreeObjectSlot(holder, false);
  EXPECT_EQ(text.pRefString->refCount.load(), 1);
  FreeRValue(&text);
}

TEST_F(ScriptArrayTest, DeferredFreeHandsStringsAndArraysToTheBatch) {
  RValue& v = Var();
  RValue text = String("later");
  RValue inner = ArrayOf({1});
  RValue number = Number(2);
  SetVariableArrayElement(&v, &text, nullptr, 0);
  SetVariableArrayElement(&v, &inner, nullptr, 1);
  SetVariableArrayElement(&v, &number, nullptr, 2);
  ScriptArray* array = v.pArray;
  ArrayObject* holder = array->holder;
  v.kind = VALUE_UNDEFINED;
  GC_ReleaseObjectSlot(holder);

  GCFreeBatch batch;
  holder->FreeDeferred(false, &batch);
  // The length drops to 0 at once, but the slots stay allocated because the batch points straight
  // into them.
  EXPECT_EQ(array->length, 0);
  // The number needs no release, so only two of the three elements are queued.
  ASSERT_EQ(batch.valueCount.load(), 2u);
  EXPECT_EQ(batch.values[0], &array->items[0]);
  EXPECT_EQ(batch.values[1], &array->items[1]);
  EXPECT_EQ(batch.valueFlags[0], 0);
  ASSERT_EQ(batch.objectCount.load(), 1u);
  EXPECT_EQ(batch.objects[0], holder);
  EXPECT_EQ(text.pRefString->refCount.load(), 2);

  // The main thread's part, then the free-list thread's.
  FreeRValue(batch.values[0]);
  FreeRValue(batch.values[1]);
  DeleteObject(holder);
  EXPECT_EQ(text.pRefString->refCount.load(), 1);
  FreeRValue(&text);
  FreeRValue(&inner);
  MemoryManager::Free(batch.values);
  MemoryManager::Free(batch.valueFlags);
  MemoryManager::Free(batch.objects);
}

}  // namespace

namespace {

TEST_F(ScriptArrayTest, BuiltinArrayResultsHoldTheirNumbersAndAppendedValues) {
  struct Case {
    std::initializer_list<double> numbers;
    int32_t length;
  } cases[] = {{{}, 0}, {{7}, 1}, {{1, 2, 3, 4}, 4}};
  for (const Case& c : cases) {
    RValue& r = Var();
    MakeRealArrayResult(&r, c.numbers);
    ASSERT_EQ(GetRValueKind(&r), VALUE_ARRAY);
    EXPECT_EQ(r.pArray->length, c.length);
    EXPECT_EQ(r.pArray->capacity, c.length);
    int32_t i = 0;
    for (double d : c.numbers) EXPECT_EQ(At(r, i++), d);
  }
  RValue& r = Var();
  MakeRealArrayResult(&r, {5});
  RValue text = objtest::String("held");
  // Appending adds a reference instead of taking over the caller's, so text must still be freed
  // here, and the element outlives that.
  AppendArrayElement(r.pArray, &text);
  EXPECT_EQ(text.pRefString->refCount.load(), 2) << "the element holds its own reference";
  RValue ref;
  SetRValueRef(&ref, RefKind::Surface, 3);
  AppendArrayElement(r.pArray, &ref);
  ASSERT_EQ(r.pArray->length, 3);
  EXPECT_EQ(r.pArray->capacity, 3);
  EXPECT_EQ(GetRValueKind(&r.pArray->items[2]), VALUE_REF);
  EXPECT_EQ(r.pArray->items[2].v64, ref.v64);
  FreeRValue(&text);
  EXPECT_STREQ(r.pArray->items[1].pRefString->Text(), "held");
}

TEST_F(ScriptArrayTest, MixedArrayResultsHoldATextWhereTheItemHasOne) {
  RValue& r = Var();
  // Each item pairs a number with a text, and a text that is not null wins: {0, "word"} becomes a
  // string, while {1.5, nullptr} stays a number.
  MakeMixedArrayResult(&r, {{1.5, nullptr}, {0, "word"}, {-2, nullptr}});
  ASSERT_EQ(GetRValueKind(&r), VALUE_ARRAY);
  ASSERT_EQ(r.pArray->length, 3);
  EXPECT_EQ(r.pArray->capacity, 3);
  EXPECT_EQ(At(r, 0), 1.5);
  ASSERT_EQ(GetRValueKind(&r.pArray->items[1]), VALUE_STRING);
  EXPECT_STREQ(r.pArray->items[1].pRefString->Text(), "word");
  EXPECT_EQ(At(r, 2), -2);
  RValue& empty = Var();
  MakeMixedArrayResult(&empty, {});
  ASSERT_EQ(GetRValueKind(&empty), VALUE_ARRAY);
  EXPECT_EQ(empty.pArray->length, 0);
}

// Arrays nested levels deep around the number 1.
RValue Nested(int32_t levels) {
  RValue v = Number(1);
  for (int32_t i = 0; i < levels; ++i) {
    RValue outer = Undefined();
    SetVariableArrayElement(&outer, &v, nullptr, 0);
    // The new outer array holds its own reference to v, so the old one is dropped before v takes
    // over outer. With zero levels the plain number comes back.
    FreeRValue(&v);
    v = outer;
  }
  return v;
}

struct Comparing {
  ScriptArray* a;
  ScriptArray* b;
  int32_t result = -1;
  bool tooDeep = false;
};

void* CompareOnThisThread(void* job) {
  auto* c = static_cast<Comparing*>(job);
  c->result = ArrayCompare(c->a, c->b, &c->tooDeep);
  return nullptr;
}

// Compares on a new thread whose stack leaves `room` bytes past the walk's
// reserve.
Comparing CompareOnAThreadWithRoom(const RValue& a, const RValue& b, size_t room) {
  // The job lives on this function's stack, which the thread may use because it is joined before
  // the function returns.
  Comparing job{a.pArray, b.pArray};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kValueWalkStackReserve + room);
  pthread_t thread;
  EXPECT_EQ(pthread_create(&thread, &attr, &CompareOnThisThread, &job), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return job;
}

// A comparison goes as deep as its own thread's stack holds: 5,000 levels on
// the main thread; on a thread with a small stack the same nesting is refused
// there, instead of running that stack out, while shallow nesting compares.
TEST_F(ScriptArrayTest, ComparisonGoesAsDeepAsItsThreadsStackHolds) {
  RValue& deepA = Var(Nested(5000));
  RValue& deepB = Var(Nested(5000));
  RValue& shallowA = Var(Nested(100));
  RValue& shallowB = Var(Nested(100));
  // Starts as true, so the check below proves that the comparison itself wrote false.
  bool tooDeep = true;
  EXPECT_EQ(ArrayCompare(deepA.pArray, deepB.pArray, &tooDeep), 0);
  EXPECT_FALSE(tooDeep);
  // 131072 bytes leave about 26 for each of 5,000 levels, far too few for a nested call, but about
  // 1,300 for each of 100.
  const size_t room = 128 * 1024;
  const Comparing deep = CompareOnAThreadWithRoom(deepA, deepB, room);
  // A comparison that was cut short must not look like equality, so its result is not zero.
  EXPECT_NE(deep.result, 0);
  EXPECT_TRUE(deep.tooDeep);
  const Comparing shallow = CompareOnAThreadWithRoom(shallowA, shallowB, room);
  EXPECT_EQ(shallow.result, 0);
  EXPECT_FALSE(shallow.tooDeep);
}

// Arrays that hold each other in a ring `levels` long, each [number, next]:
// the numbers are 0, 1, ... with `odd` (when in range) made -1.
std::vector<RValue> Ring(int32_t levels, int32_t odd) {
  std::vector<RValue> ring;
  for (int32_t i = 0; i < levels; ++i) {
    RValue v = Undefined();
    RValue n = Number(i == odd ? -1 : i);
    SetVariableArrayElement(&v, &n, nullptr, 0);
    // Only makes the second slot exist; the loop below overwrites it with the link.
    SetVariableArrayElement(&v, &n, nullptr, 1);
    ring.push_back(v);
  }
  // Plain links, undone before the arrays are freed.
  for (int32_t i = 0; i < levels; ++i) ring[i].pArray->items[1] = ring[(i + 1) % levels];
  return ring;
}

void FreeRing(std::vector<RValue>* ring) {
  // All links are cut before anything is freed. They hold no references, so freeing an array with
  // its link in place would release its neighbour once too often. Overwriting them without a
  // release is right for the same reason.
  for (RValue& v : *ring) v.pArray->items[1] = Number(0);
  for (RValue& v : *ring) FreeRValue(&v);
}

// A pair met again inside its own comparison counts as equal however far
// down the ring closes, and a difference anywhere in it is found.
TEST_F(ScriptArrayTest, RingsCompareByContentsAndEndWhereverTheyClose) {
  const struct {
    int32_t levels;
    int32_t odd;
    bool equal;
  } cases[] = {{3, -1, true}, {100, -1, true}, {100, 90, false}, {5000, -1, true}, {5000, 4999, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.levels << " levels, odd " << c.odd);
    std::vector<RValue> a = Ring(c.levels, -1);
    std::vector<RValue> b = Ring(c.levels, c.odd);
    bool tooDeep = true;
    EXPECT_EQ(ArrayCompare(a[0].pArray, b[0].pArray, &tooDeep) == 0, c.equal);
    EXPECT_FALSE(tooDeep);
    FreeRing(&a);
    FreeRing(&b);
  }
}

}  // namespace
