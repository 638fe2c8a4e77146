/*
 * Checks base helpers that wrap floats, measure matrix scale, join and measure C strings, and
 * build or change RValue strings and structs. The pure functions are driven by tables of inputs
 * and expected results. The string-value tests compare record pointers and reference counts to see
 * which value owns which text, then free each holder so that no record outlives its test.
 */
#include "Files/Base/Common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"
#include "support/Values.h"

namespace {

// Negative input is lifted into the range: -4.5 in 4 leaves -0.5, and adding 4 gives 3.5. A range
// of zero or below hands the value back unchanged, as with 7 in 0 and -3 in -2.
TEST(WrapFloat, CyclesIntoTheRange) {
  struct Case {
    float value, n, expected;
  } cases[] = {
      {-1, 4, 3}, {9.5f, 4, 1.5f},  {4, 4, 0}, {3.99f, 4, 3.99f}, {0, 4, 0},
      {-8, 4, 0}, {-4.5f, 4, 3.5f}, {7, 0, 7}, {-3, -2, -3},      {12345.25f, 10, 5.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in " << c.n);
    EXPECT_FLOAT_EQ(WrapFloat(c.value, c.n), c.expected);
  }
  // NaN equals nothing, itself included, so it cannot sit in the table above.
  EXPECT_TRUE(std::isnan(WrapFloat(NAN, 4)));
}

// The first index is the row. In "column not row" the second column is (3, 4, 0), of length 5,
// while the nines in the fourth row and fourth column must not count.
TEST(MatrixMaxAxisScale, LongestOfTheFirstThreeColumns) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float m[4][4];
    float expected;
  } cases[] = {
      {"identity", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 1},
      {"scaled y", {{2, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}}, 5},
      {"column not row", {{0, 3, 0, 9}, {0, 4, 0, 9}, {0, 0, 0, 9}, {9, 9, 9, 9}}, 5},
      {"fourth row ignored", {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {50, 50, 50, 1}}, 1},
      {"NaN column yields the others", {{nan, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 2},
      {"all zero", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float got = Matrix_MaxAxisScale(c.m);
    EXPECT_FLOAT_EQ(got, c.expected);
    // The float comparison treats -0 and 0 as equal, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(got));
  }
}

TEST(ConcatStrings, JoinsOrCopies) {
  struct Case {
    const char* a;
    const char* b;
    const char* expected;  // null: no text
  } cases[] = {
      {"ab", "cd", "abcd"}, {"", nullptr, ""}, {nullptr, "x", "x"},
      {"y", nullptr, "y"},  {"", "", ""},      {nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // One null argument counts as empty text; only two nulls give null. The caller owns the block
    // and returns it through MemoryManager.
    char* text = ConcatStrings(c.a, c.b);
    if (c.expected == nullptr) {
      EXPECT_EQ(text, nullptr);
      continue;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.expected);
    // Always a new block, never one of the arguments.
    EXPECT_NE(text, c.a);
    EXPECT_NE(text, c.b);
    MemoryManager::Free(text);
  }
}

TEST(BoundedStringLength, StopsAtTheLimit) {
  const char bytes[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(BoundedStringLength(bytes, 4), 2u);
  EXPECT_EQ(BoundedStringLength(bytes, 2), 2u);
  EXPECT_EQ(BoundedStringLength(bytes, 1), 1u);
  EXPECT_EQ(BoundedStringLength(bytes, 0), 0u);
  // No terminator here, so the limit alone must stop the scan.
  const char full[] = {'x', 'y', 'z'};
  EXPECT_EQ(BoundedStringLength(full, 3), 3u);
}

RValue MakeString(const char* text) { return test::StringValue(text); }

TEST(RValueStringAppend, MakesARecordOfItsOwn) {
  RValue a = MakeString("ab");
  // A plain copy shares the record without raising its count, hence the manual increment below.
  RValue shared = a;
  a.pRefString->refCount.fetch_add(1);  // a second holder of the old record
  RefCountedString* old = a.pRefString;
  RValue b = MakeString("cd");
  RValueStringAppend(&a, &b);
  EXPECT_EQ(a.kind, VALUE_STRING);
  EXPECT_NE(a.pRefString, old);
  EXPECT_STREQ(a.pRefString->Text(), "abcd");
  EXPECT_EQ(a.pRefString->Length(), 4);
  EXPECT_EQ(a.pRefString->refCount.load(), 1);
  // The append gave up only a's hold, taking the count from 2 to 1, so the other holder still
  // reads the old text.
  EXPECT_EQ(old->refCount.load(), 1);
  EXPECT_STREQ(old->Text(), "ab");
  FreeRValue(&shared);
  FreeRValue(&a);
  FreeRValue(&b);
}

TEST(RValueStringAppend, NullRecordsCountAsEmptyAndSelfAppendWorks) {
  RValue a;
  a.pRefString = nullptr;
  a.flags = 0;
  a.kind = VALUE_STRING;
  RValue b = MakeString("xy");
  RValueStringAppend(&a, &b);
  EXPECT_STREQ(a.pRefString->Text(), "xy");
  // Both operands are one record here, so its text must be read before it is released.
  RValueStringAppend(&a, &a);
  EXPECT_STREQ(a.pRefString->Text(), "xyxy");
  RValue none;
  none.pRefString = nullptr;
  none.flags = 0;
  none.kind = VALUE_STRING;
  RValueStringAppend(&a, &none);
  EXPECT_STREQ(a.pRefString->Text(), "xyxy");
  FreeRValue(&a);
  FreeRValue(&b);
}

TEST(StringFromRecord, CopiesTheStoredText) {
  RefCountedString* stored = new RefCountedString(DuplicateString("last error"), 10);
  RValue v = MakeString("old");
  SetRValueStringFromRecord(&v, stored);
  EXPECT_NE(v.pRefString, stored);
  EXPECT_NE(v.pRefString->text, stored->text);
  EXPECT_EQ(v.flags, 0u);
  FreeRValue(&v);
  // Reading the record after v is freed shows that the value had text of its own.
  EXPECT_STREQ(stored->Text(), "last error");
  EXPECT_EQ(stored->refCount.load(), 1);

  // The create form fills a value that holds nothing yet, while the set form above replaced an
  // existing string.
  RValue fresh;
  CreateRValueStringFromRecord(&fresh, stored);
  EXPECT_STREQ(fresh.pRefString->Text(), "last error");
  EXPECT_EQ(fresh.pRefString->refCount.load(), 1);
  FreeRValue(&fresh);
  ReleaseRefString(stored);
}

TEST(CreateRValueStruct, APlainObject) {
  RValue v;
  CreateRValueStruct(&v);
  ASSERT_EQ(v.kind, VALUE_OBJECT);
  ASSERT_NE(v.pObj, nullptr);
  EXPECT_EQ(v.pObj->m_kind, OBJECT_KIND_STRUCT);
  EXPECT_EQ(v.pObj->m_defaultKind, DEFAULT_KIND_UNSET);
  EXPECT_EQ(v.pObj->m_prototype, nullptr);
  EXPECT_EQ(v.pObj->m_class, nullptr);
  EXPECT_EQ(v.pObj->m_getOwnProperty, nullptr);
  GC_FreeObjectSlot(v.pObj, false);
}

}  // namespace
