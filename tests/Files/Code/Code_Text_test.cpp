/*
 * Builds script values, prints them and compares the exact text, from single scalars up to nested
 * arrays and structs. Nested printing shares global state: a nesting depth, a conversion count and
 * a sorted set of the containers now being printed, which stops recursion. Several tests therefore
 * check that the counters are back at zero and that pointers have left the set, because leftovers
 * would change the text of a later print. The growing text buffer and the visited set are also
 * exercised directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/ConvertTestSupport.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/RefString.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

namespace {

using test::ErrorCapture;
using test::TextOf;

// The tests' variable names exist for each test.
class TextTest : public ::testing::Test {
 protected:
  test::TestVariableNames names_;
};

TEST_F(TextTest, ScalarKinds) {
  const double inf = std::numeric_limits<double>::infinity();
  // A whole real that fits int64_t prints without decimals, others with two. That puts the border
  // at 2^63: -2^63 fits and prints plain, while 2^63 does not and gets ".00". The value 2^11 below
  // -2^63 is the next double down, the nearest one that no longer fits.
  struct Case {
    const char* label;
    RValue v;
    const char* text;
  } cases[] = {
      {"3.0", test::Real(3.0), "3"},
      {"3.14159", test::Real(3.14159), "3.14"},
      {"-0.0", test::Real(-0.0), "0"},
      {"1e20", test::Real(1e20), "100000000000000000000.00"},
      {"-2.5", test::Real(-2.5), "-2.50"},
      {"-1e15", test::Real(-1e15), "-1000000000000000"},
      {"2^63", test::Real(9223372036854775808.0), "9223372036854775808.00"},
      {"-2^63", test::Real(-9223372036854775808.0), "-9223372036854775808"},
      {"-2^63 - 2^11", test::Real(-9223372036854777856.0), "-9223372036854777856.00"},
      {"NaN", test::Real(std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {"inf", test::Real(inf), "inf"},
      {"-inf", test::Real(-inf), "-inf"},
      {"int32", test::Int32(-5), "-5"},
      {"int64", test::Int64(-5), "-5"},
      {"int64 big", test::Int64(INT64_MIN), "-9223372036854775808"},
      {"true", test::Bool(true), "1"},
      {"false", test::Bool(false), "0"},
      {"bool 0.2", test::Kind(VALUE_BOOL, 0x3FC999999999999Aull), "1"},  // any payload but 0.0
      {"undefined", test::Undefined(), "undefined"},
      {"null ptr", test::Ptr(nullptr), "null"},
      {"null", test::Kind(VALUE_NULL, 0), ""},
      {"vec3", test::Kind(VALUE_VEC3, 5), ""},
      {"iterator", test::Kind(VALUE_ITERATOR, 5), ""},
      {"no-record string", test::Kind(VALUE_STRING, 0), ""},
      {"ds_list ref", test::Ref(RefKind::DsList, 4), "ref ds_list 4"},
      {"unnamed sprite", test::Ref(RefKind::Sprite, 3), "ref sprite 3"},
      {"named sprite", test::Ref(RefKind::Sprite, test::kNamedSpriteIndex), "ref sprite spr_player"},
      {"negative asset index", test::Ref(RefKind::Sprite, -1), "ref sprite -1"},
      {"unknown ref type", test::Ref(RefKind{0x1000010}, 2), "ref unknown 2"},
  };
  ErrorCapture e;
  // Gives one sprite index a name. Sprite 3 has none, so its reference falls back to the number.
  test::NamedSpriteTable sprites;
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.v), c.text) << c.label;
  EXPECT_EQ(e.Take(), "");
  char buf[32];
  // The text of %p depends on the C library, so the expected string is made with the same format
  // instead of being written out.
  std::snprintf(buf, sizeof buf, "%p", reinterpret_cast<void*>(0xABC0));
  EXPECT_EQ(TextOf(test::Ptr(reinterpret_cast<void*>(0xABC0))), buf);
}

TEST_F(TextTest, UnsetReportsAndAppendsNothing) {
  ErrorCapture e;
  // Unset differs from undefined here: undefined prints its own name without a report, unset
  // prints nothing and reports.
  EXPECT_EQ(TextOf(test::Unset()), "");
  EXPECT_EQ(e.Take(), "STRING argument is unset");
}

// A report raised for an unset value may unwind as a script exception
// through the print: every entry point still gives its text block back.
TEST_F(TextTest, UnsetUnwindingAsAnExceptionLeavesNoBlockBehind) {
  // A type local to this test, so EXPECT_THROW cannot be satisfied by some other exception.
  struct Thrown {};
  test::Array withUnset({test::Real(1), test::Unset()});
  test::Struct holder;
  // The struct holds the array that holds the unset value, so the exception has to pass through
  // two container levels.
  AssignRValue(holder.v.pObj->FindOrAllocSlot(test::kVarA), &withUnset.v);
  RValue unset = test::Unset();
  const struct {
    const char* label;
    // The lambdas capture nothing and so convert to this plain function pointer. All take the same
    // three arguments and use the one they need.
    void (*run)(RValue* unset, RValue* array, QVObjectBase* holder);
  } cases[] = {
      {"builder", [](RValue* u, RValue*, QVObjectBase*) { StringBuilder().FromRValue(u); }},
      {"string argument", [](RValue*, RValue* a, QVObjectBase*) { QVGS(a, 0); }},
      {"struct member",
       [](RValue*, RValue*, QVObjectBase* h) {
         RValue result = test::Undefined();
         // Unwinds out of the lambda before the result is filled, so the free below is reached
         // only when no exception was thrown.
         StructToTextPlain(&result, h);
         FreeRValue(&result);
       }},
  };
  Error_SetThrower([](RuntimeErrorThrowInfo&) { throw Thrown{}; });
  for (const auto& c : cases) {
    // Once first: what a first use sets up for good is not a leak.
    EXPECT_THROW(c.run(&unset, &withUnset.v, holder.v.pObj), Thrown) << c.label;
    // The second run must give back as many blocks and bytes as it took. Equal counters before and
    // after prove it without knowing which blocks were used.
    const MemoryManager::HeapCounters before = MemoryManager::GetHeapCounters();
    EXPECT_THROW(c.run(&unset, &withUnset.v, holder.v.pObj), Thrown) << c.label;
    const MemoryManager::HeapCounters after = MemoryManager::GetHeapCounters();
    EXPECT_EQ(after.blockCount, before.blockCount) << c.label;
    EXPECT_EQ(after.bytesInUse, before.bytesInUse) << c.label;
    // The counters are global, so an unwinding print has to restore them just as a normal return
    // does.
    EXPECT_EQ(g_TextNestingDepth, 0) << c.label;
    EXPECT_EQ(g_RValueToStringCount, 0) << c.label;
  }
  // The thrower outlives this test unless it is taken out here, and later reports would then throw
  // as well.
  Error_SetThrower(nullptr);
}

TEST_F(TextTest, ArraysQuoteTheirStrings) {
  test::Str a("a");
  test::Array array({test::Real(1), a.v});
  // Elements are joined by a bare comma. Strings get quotes only inside a container, so the same
  // string printed alone on the next line has none.
  EXPECT_EQ(TextOf(array.v), "[ 1,\"a\" ]");
  EXPECT_EQ(TextOf(a.v), "a");  // alone, no quotes
  EXPECT_EQ(g_TextNestingDepth, 0);

  test::Array inner({test::Real(2), test::Undefined()});
  test::Array outer({inner.v, test::Bool(false)});
  EXPECT_EQ(TextOf(outer.v), "[ [ 2,undefined ],0 ]");
  test::Array empty({});
  // The opening "[ " and the closing " ]" are both written even with nothing between them, hence
  // two spaces.
  EXPECT_EQ(TextOf(empty.v), "[  ]");
  // An array value with a null pointer gives the recursion warning rather than "null" or an empty
  // text.
  EXPECT_EQ(TextOf(test::Kind(VALUE_ARRAY, 0)), "\"Warning: recursive array found\"");
}

TEST_F(TextTest, ArrayContainingItselfClosesTheOuterArray) {
  test::Array array({test::Real(1)});
  // The array becomes its own second element, so the print meets it again while it is still in the
  // visited set.
  test::ArrayAppendSelf(array.v);
  EXPECT_EQ(TextOf(array.v), "[ 1,\"Warning: recursive array found\" ]");
  // the visited set is empty again: a second print gives the same text
  EXPECT_EQ(TextOf(array.v), "[ 1,\"Warning: recursive array found\" ]");
  EXPECT_FALSE(TextVisitedSet_Contains(array.v.pArray));
  // Takes out the element that refers back to the array, so that it no longer holds itself.
  test::ArrayClear(array.v);
}

TEST_F(TextTest, StructsPrintThroughTheirToString) {
  test::Struct plain;  // no callable toString anywhere: nothing
  EXPECT_EQ(TextOf(plain.v), "");
  // A null struct pointer prints "null", unlike the null array pointer, which gives the recursion
  // warning.
  EXPECT_EQ(TextOf(test::Kind(VALUE_OBJECT, 0)), "null");

  test::Struct s;
  test::SetToString(s.v.pObj, [](QVObjectBase*) { return std::string("S{\"q\"}"); });
  test::Str q("q");
  // The plain string after the struct must still be quoted, which shows that the nesting depth was
  // restored once toString returned.
  test::Array array({s.v, q.v});
  // the method's own text is not quoted even inside an array; the depth is back for what follows
  EXPECT_EQ(TextOf(array.v), "[ S{\"q\"},\"q\" ]");
  EXPECT_EQ(TextOf(s.v), "S{\"q\"}");

  // a toString that prints its own struct meets it in the visited set
  test::Struct self;
  test::SetToString(self.v.pObj, [](QVObjectBase* o) {
    RValue v = test::Kind(VALUE_OBJECT, reinterpret_cast<int64_t>(o));
    // The outer print entered the struct in the visited set before calling this, so the inner
    // TextOf returns the quoted warning and the brackets go around it.
    return "<" + TextOf(v) + ">";
  });
  EXPECT_EQ(TextOf(self.v), "<\"Warning: recursive struct found\">");
  EXPECT_FALSE(TextVisitedSet_Contains(self.v.pObj));
  EXPECT_EQ(g_TextNestingDepth, 0);
  EXPECT_EQ(g_RValueToStringCount, 0);
  // Drops the callbacks set above so that they do not reach the next test.
  test::ClearToStrings();
}

// Text fits while used + length + 1 is at most the capacity. Otherwise the new capacity is the
// larger of twice the old one and used + length + 2.
TEST_F(TextTest, BufferGrowsToTwiceOrToWhatIsNeeded) {
  int32_t capacity = 4;
  // AppendText may replace this block, so it comes from the MemoryManager and whichever block is
  // current at the end is freed there.
  char* data = static_cast<char*>(MemoryManager::Alloc(4, __FILE__, __LINE__, true));
  char* cursor = data;
  AppendText(&cursor, &data, &capacity, "0123456789");
  EXPECT_EQ(capacity, 12);  // 0 used + 10 + 2 beats twice 4
  AppendText(&cursor, &data, &capacity, "a");
  EXPECT_EQ(capacity, 12);  // 10 + 1 + 1 fits
  AppendText(&cursor, &data, &capacity, "b");
  EXPECT_EQ(capacity, 24);  // twice 12 beats 11 + 1 + 2
  EXPECT_STREQ(data, "0123456789ab");
  // The cursor points into the block, so growth has to move it along: 10 + 1 + 1 characters put it
  // at offset 12 of the current block.
  EXPECT_EQ(cursor, data + 12);
  // Null text appends nothing and leaves the cursor where it was.
  AppendText(&cursor, &data, &capacity, nullptr);
  EXPECT_EQ(cursor, data + 12);
  MemoryManager::Free(data);
}

TEST_F(TextTest, VisitedSetStaysSortedThroughGrowth) {
  // 25 pointers in a scrambled order force two growths (10, 15, 22, 33).
  static char block[25];
  // 7 and 25 share no factor, so the indices 0, 7, 14, 21, 3 and so on hit each of the 25 bytes
  // once, out of address order.
  for (int i = 0; i < 25; ++i) TextVisitedSet_Add(&block[(i * 7) % 25]);
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(TextVisitedSet_Contains(&block[i])) << i;
  EXPECT_FALSE(TextVisitedSet_Contains(&block[0] - 1));
  // Taking out the 13 even entries leaves gaps all through the sorted array; the 12 odd ones must
  // still be found afterwards.
  for (int i = 0; i < 25; i += 2) TextVisitedSet_Remove(&block[i]);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(TextVisitedSet_Contains(&block[i]), i % 2 == 1) << i;
  // Also empties the set, which is global and would otherwise carry these pointers into later
  // tests.
  for (int i = 1; i < 25; i += 2) TextVisitedSet_Remove(&block[i]);
  for (int i = 0; i < 25; ++i) EXPECT_FALSE(TextVisitedSet_Contains(&block[i])) << i;
  EXPECT_EQ(TextVisitedSet_Compare(&block[1], &block[2]), -1);
  EXPECT_EQ(TextVisitedSet_Compare(&block[2], &block[2]), 0);
  EXPECT_EQ(TextVisitedSet_Compare(&block[3], &block[2]), 1);
}

TEST_F(TextTest, RemovingAnUnknownPointerIsReported) {
  test::ErrorConsoleCapture console;
  static char x;
  // This address was not added before. The complaint goes to the error console and the call
  // returns normally.
  TextVisitedSet_Remove(&x);
  EXPECT_EQ(console.Text(), "This should not happen\n");
}

}  // namespace

namespace {

TEST_F(TextTest, PlainStructTextShowsOwnMembers) {
  test::Struct proto, object, inner;
  SetPrototype(object.v.pObj, proto.v.pObj);
  test::Str x("x");
  RValue one = test::Real(1), undef = test::Undefined();
  AssignRValue(object.v.pObj->FindOrAllocSlot(test::kVarA), &one);
  // Creating the slot without assigning it leaves it unset, which would raise a report if the
  // printer did not pass over it.
  object.v.pObj->FindOrAllocSlot(test::kVarUnsetMember);  // made but never assigned: skipped
  AssignRValue(proto.v.pObj->FindOrAllocSlot(test::kVarB), &x.v);
  AssignRValue(proto.v.pObj->FindOrAllocSlot(test::kVarC), &undef);

  RValue result = test::Undefined();
  StructToTextPlain(&result, object.v.pObj);
  // Stops the test here if the result is no string, because the next line reads it as one.
  ASSERT_EQ(GetRValueKind(&result), static_cast<uint32_t>(VALUE_STRING));
  std::string text = test::StringText(result);
  // own members only: a prototype shows just the native properties it carries
  EXPECT_EQ(text, "{ a : 1 }");
  FreeRValue(&result);

  // a member struct being printed already shows the warning instead of recursing
  test::Struct holder;
  AssignRValue(holder.v.pObj->FindOrAllocSlot(test::kVarA), &inner.v);
  test::SetToString(inner.v.pObj, [](QVObjectBase*) { return std::string("never"); });
  // Stands in for an outer print of inner that is still running. The matching removal below is
  // needed, or the second print would show the warning again instead of calling toString.
  TextVisitedSet_Add(inner.v.pObj);
  result = test::Undefined();
  StructToTextPlain(&result, holder.v.pObj);
  EXPECT_EQ(std::string(test::StringText(result)), "{ a : \"Warning: recursive struct found\" }");
  TextVisitedSet_Remove(inner.v.pObj);
  FreeRValue(&result);
  result = test::Undefined();
  StructToTextPlain(&result, holder.v.pObj);
  EXPECT_EQ(std::string(test::StringText(result)), "{ a : never }");
  FreeRValue(&result);
  test::ClearToStrings();

  test::Struct empty;
  result = test::Undefined();
  StructToTextPlain(&result, empty.v.pObj);
  EXPECT_EQ(std::string(test::StringText(result)), "{  }");
  FreeRValue(&result);
}

}  // namespace
