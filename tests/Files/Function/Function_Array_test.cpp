// Array builtins that read, write, grow, shrink and copy arrays.
#include <cmath>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Variable.h"
#include "support/ConsoleCapture.h"
#include "support/MathFixture.h"

namespace {

using mathtest::MathTest;
using mathtest::Num;
using Nums = std::vector<double>;

class ArrayTest : public MathTest {
 protected:
  // A slot reference as the interpreter makes it.
  static RValue SlotReference(RValue* slot) {
    // The reference made here carries the interpreter's mark, which a bare pointer to the same
    // slot lacks.
    RValue r;
    VM_MakeSlotReference(&r, slot);
    return r;
  }
};

TEST_F(ArrayTest, LengthsOfArraysAndOtherValues) {
  RValue a = Array({1, 2, 3});
  EXPECT_EQ(call.Number("array_length", {a}), 3.0);
  // A value that is no array has length 0, and so does a row index of -1.
  EXPECT_EQ(call.Number("array_length_1d", {Num(4)}), 0.0);
  EXPECT_EQ(call.Number("array_length_2d", {a, Num(-1)}), 0.0);
  // The height is the length of the outer array, whether or not its elements are rows.
  EXPECT_EQ(call.Number("array_height_2d", {a}), 3.0);
}

TEST_F(ArrayTest, GetReportsOutOfRangeWithTheMaskedIndex) {
  RValue a = Array({5, 6});
  EXPECT_EQ(call.Number("array_get", {a, Num(1)}), 6.0);
  // The message shows the index with its sign bit masked off: -1 becomes 2147483647. The failed
  // read itself counts as 0.
  EXPECT_EQ(call.Number("array_get", {a, Num(-1)}), 0.0);
  EXPECT_EQ(call.TakeErrors(), "array_get :: Index [2147483647] out of range [2]");
  call.Call("array_get", {Num(3), Num(0)});
  EXPECT_EQ(call.TakeErrors(), "array_get :: argument 0 is not an array 0(00000000)");
  // A flag left raised by an earlier access does not make this one report.
  ArrayIndexError = {1, 9, 9};
  EXPECT_EQ(call.Number("array_get", {a, Num(0)}), 5.0);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(ArrayTest, SetGrowsWithZerosAndReusesSlotsInsideTheCapacity) {
  RValue a = Keep(call.Call("array_create", {Num(2)}));
  // Writing at index 4 of a two-element array makes it five long, with the skipped slots 2 and 3
  // set to 0.
  call.Call("array_set", {a, Num(4), Num(9)});
  EXPECT_EQ(Numbers(a), (Nums{0, 0, 0, 0, 9}));
  RValue b = Array({1, 2, 3, 4});
  ASSERT_EQ(b.pArray->capacity >= 4, true);
  call.Call("array_resize", {b, Num(4)});
  // Two pops bring the length down to 2, while the storage for four elements is still there.
  call.Call("array_pop", {b});
  call.Call("array_pop", {b});
  call.Call("array_set", {b, Num(3), Num(7)});
  ASSERT_EQ(b.pArray->length, 4);
  // The write at index 3 stays inside the old capacity, so the popped slot 2 is left undefined.
  // Growing past the capacity, as above, fills with 0 instead.
  EXPECT_EQ(b.pArray->items[2].kind, VALUE_UNDEFINED);
  EXPECT_EQ(b.pArray->items[3].val, 7.0);
  EXPECT_EQ(call.TakeErrors(), "");
  call.Call("array_set", {Num(1), Num(0), Num(1)});
  EXPECT_EQ(call.TakeErrors(), "array_set :: argument 0 is not an array");
}

TEST_F(ArrayTest, SetPostPastTheEndReportsAndWritesNothing) {
  RValue a = Array({1, 2});
  // This builtin answers with the old value, and index 5 has none. It reports, and unlike
  // array_set it does not lengthen the array.
  RValue old = call.Call("array_set_post", {a, Num(5), Num(3)});
  EXPECT_EQ(call.TakeErrors(), "array_set_post :: variable Index [5] out of range [2]");
  EXPECT_EQ(Numbers(a), (Nums{1, 2}));
  EXPECT_EQ(old.val, 0.0);
  // The post form returns what was there, 2, and stores 8. The pre form on the next line returns
  // the value just stored.
  EXPECT_EQ(call.Number("array_set_post", {a, Num(1), Num(8)}), 2.0);
  EXPECT_EQ(call.Number("array_set_pre", {a, Num(0), Num(4)}), 4.0);
  EXPECT_EQ(Numbers(a), (Nums{4, 8}));
}

TEST_F(ArrayTest, OnlyInterpreterMadeReferencesAreFollowed) {
  RValue a = Array({1, 2});
  RValue variable = a;
  // The reference points at the variable that holds the array, so the builtin has to follow it
  // before it finds anything to index.
  RValue marked = SlotReference(&variable);
  call.Call("array_set", {marked, Num(0), Num(5)});
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(Numbers(a), (Nums{5, 2}));
  EXPECT_EQ(call.Number("@@array_get@@", {marked, Num(1)}), 2.0);
  // The same address without the mark (as ptr() or a copy makes it).
  RValue forged;
  forged.ptr = &variable;
  // With no flags the address alone remains, and that must not be followed.
  forged.flags = 0;
  forged.kind = VALUE_PTR;
  RValue copy;
  // The copy is first given a defined value, because AssignRValue writes over an existing one. The
  // assigned pointer no longer carries the mark.
  AssignRValue(&(copy = objtest::Undefined()), &marked);
  for (const RValue& p : {forged, copy}) {
    call.Call("array_set", {p, Num(0), Num(6)});
    call.Call("array_set_pre", {p, Num(0), Num(6)});
    call.Call("array_set_post", {p, Num(0), Num(6)});
    call.Call("array_set_2D", {p, Num(0), Num(0), Num(6)});
    call.Call("@@array_get@@", {p, Num(0)});
  }
  EXPECT_EQ(Numbers(a), (Nums{5, 2}));
  // Five builtins for each of the two unmarked pointers, with one error apiece.
  EXPECT_EQ(call.errors.size(), 10u);
}

TEST_F(ArrayTest, TwoDimensionalAccessGrowsRows) {
  RValue a = Keep(call.Call("array_create", {Num(0)}));
  // Row 1 does not exist yet. The outer array grows to two entries and row 1 to three, enough for
  // column 2.
  call.Call("array_set_2D", {a, Num(1), Num(2), Num(7)});
  EXPECT_EQ(call.TakeErrors(), "");
  ASSERT_EQ(a.pArray->length, 2);
  EXPECT_EQ(call.Number("array_length_2d", {a, Num(1)}), 3.0);
  EXPECT_EQ(call.Number("@@array_get_2D@@", {a, Num(1), Num(2)}), 7.0);
  // Column 4 has no old value to return, so this reports. The write still takes place, and the row
  // is five long afterwards, which differs from array_set_post on a flat array.
  EXPECT_EQ(call.Number("array_set_2D_post", {a, Num(1), Num(4), Num(8)}), 0.0);
  EXPECT_EQ(call.TakeErrors(), "array_set_2d_post :: variable Index [4] out of range [3]");
  EXPECT_EQ(call.Number("array_length_2d", {a, Num(1)}), 5.0);
  // Row 0 was only passed over when row 1 was written; it can be written to now.
  EXPECT_EQ(call.Number("array_set_2D_pre", {a, Num(0), Num(0), Num(3)}), 3.0);
  // Reading never lengthens a row: column 9 is reported against the five that exist.
  call.Call("@@array_get_2D@@", {a, Num(1), Num(9)});
  EXPECT_EQ(call.TakeErrors(), "array_get_2d :: variable Index [9] out of range [5]");
}

TEST_F(ArrayTest, CreateAndCreateExt) {
  EXPECT_EQ(Numbers(Keep(call.Call("array_create", {Num(3)}))), (Nums{0, 0, 0}));
  // With a size of 0 the fill value is not used; a negative size gives an empty array too.
  EXPECT_EQ(Numbers(Keep(call.Call("array_create", {Num(0), Num(5)}))), Nums{});
  EXPECT_EQ(Numbers(Keep(call.Call("array_create", {Num(-1)}))), Nums{});
  RValue s = Keep(objtest::String("x"));
  RValue three = Keep(call.Call("array_create", {Num(3), s}));
  ASSERT_EQ(three.pArray->length, 3);
  // The slots share the one string by reference instead of holding copies of it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(three.pArray->items[i].pRefString, s.pRefString);
  // The lambda captures nothing, so it converts to the plain function pointer that the registry
  // stores.
  Function_Add(
      "square",
      [](RValue* r, CInstance*, CInstance*, int32_t, RValue* args) { SetRValueReal(r, args[0].val * args[0].val); }, 1);
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("square", &id));
  RValue m = call.Call("method", {objtest::Undefined(), Num(id)});
  // The callback is given the index of each slot, so 0, 1, 2, 3 become 0, 1, 4, 9.
  EXPECT_EQ(Numbers(Keep(call.Call("array_create_ext", {Num(4), m}))), (Nums{0, 1, 4, 9}));
}

TEST_F(ArrayTest, CopyClampsItsRangesAndCopiesWithinOneArray) {
  const struct {
    double destIndex, srcIndex, length;
    Nums dest;
  } kCases[] = {
      {0, 10, 5, {2}},  // start clamped to the last element
      {0, 1, -2, {1, 0}},  // backward: d[1] = s[0], d[0] = s[1]
      {-1, 0, 1, {0}},  // a negative dest index on an empty dest
  };
  // In the first case the start of 10 is pulled back to index 2. From there only one of the five
  // requested elements is available, so the result is {2}.
  for (const auto& c : kCases) {
    RValue d = Array({});
    RValue s = Array({0, 1, 2});
    call.Call("array_copy", {d, Num(c.destIndex), s, Num(c.srcIndex), Num(c.length)});
    EXPECT_EQ(Numbers(d), c.dest) << c.srcIndex << "," << c.length;
  }
  RValue a = Array({0, 1, 2, 3, 4});
  // Indices 2 to 4 go to 0 to 2 of the same array. The result matches copying from the far end:
  // a[2] becomes 4, a[1] becomes 3, and a[0] then takes the new a[2], which is 4 and no longer 2.
  call.Call("array_copy", {a, Num(0), a, Num(2), Num(3)});
  EXPECT_EQ(Numbers(a), (Nums{4, 3, 4, 3, 4}));
  call.Call("array_copy", {a, Num(0), a});
  EXPECT_EQ(call.TakeErrors(), "array_copy :: takes 5 arguments");
}

TEST_F(ArrayTest, InsertDeletePushPopShift) {
  RValue a = Array({1, 2, 3});
  // -1 means the last element, and the new value goes in front of it.
  call.Call("array_insert", {a, Num(-1), Num(9)});
  EXPECT_EQ(Numbers(a), (Nums{1, 2, 9, 3}));
  RValue b = Keep(call.Call("array_create", {Num(3), Num(1)}));
  b.pArray->items[1].val = 2;
  b.pArray->items[2].val = 3;
  // Index 5 lies beyond the three elements, so slots 3 and 4 are filled with 0 before the 9 is
  // placed.
  call.Call("array_insert", {b, Num(5), Num(9)});
  EXPECT_EQ(Numbers(b), (Nums{1, 2, 3, 0, 0, 9}));
  const struct {
    double index, number;
    Nums left;
  } kDeletes[] = {{1, 2, {0, 3}}, {2, -2, {0, 3}}, {-1, 1, {0, 1, 2}}, {4, 1, {0, 1, 2, 3}}};
  // From index 1, two elements forward, and from index 2, two elements backward, both remove 1 and
  // 2. Index 4 is one past the end: nothing is removed and the console gets a line, the only case
  // that prints.
  for (const auto& c : kDeletes) {
    RValue d = Array({0, 1, 2, 3});
    test::ConsoleCapture console;
    call.Call("array_delete", {d, Num(c.index), Num(c.number)});
    EXPECT_EQ(Numbers(d), c.left) << c.index << "," << c.number;
    EXPECT_EQ(console.Text(), c.index == 4 ? "array_delete :: index is not within the array bounds.\n" : "");
  }
  RValue e = Array({});
  call.Call("array_push", {e, Num(1), Num(2), Num(3)});
  EXPECT_EQ(Numbers(e), (Nums{1, 2, 3}));
  // Popping an empty array gives undefined. The first element of an emptied array, asked for
  // below, does too.
  EXPECT_EQ(call.Call("array_pop", {Keep(call.Call("array_create", {Num(0)}))}).kind, VALUE_UNDEFINED);
  RValue seven = Array({7});
  EXPECT_EQ(call.Number("array_shift", {seven}), 7.0);
  EXPECT_EQ(seven.pArray->length, 0);
  EXPECT_EQ(call.Call("array_first", {seven}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.Number("array_last", {a}), 3.0);
  call.Call("array_insert", {a, Num(0)});
  EXPECT_EQ(call.TakeErrors(), "array_insert :: takes at least 3 arguments.");
}

TEST_F(ArrayTest, ImmutableArraysAreRefused) {
  RValue a = Array({1});
  // The flag is set directly on the array after it was filled.
  a.pArray->flags |= ARRAY_FLAG_IMMUTABLE;
  for (const char* name : {"array_push", "array_resize", "array_pop", "array_shift"}) {
    RValue r = call.Call(name, {a, Num(1)});
    FreeRValue(&r);
    // The refusal has the same wording for all four, with the builtin's own name in front.
    EXPECT_EQ(call.TakeErrors(), std::string(name) + " :: argument 0 cannot be an immutable array");
  }
  EXPECT_EQ(Numbers(a), Nums{1});
}

TEST_F(ArrayTest, EqualsComparesNestedAndSelfContainingArrays) {
  RValue a = Array({1});
  RValue b = Array({1});
  RValue inner1 = Array({2, 3});
  RValue inner2 = Array({2, 3});
  // The inner arrays are separate objects with the same contents, so only a comparison by contents
  // can call the outer ones equal.
  call.Call("array_push", {a, inner1});
  call.Call("array_push", {b, inner2});
  EXPECT_EQ(call.Call("array_equals", {a, b}).val, 1.0);
  EXPECT_EQ(call.Call("array_equals", {Array({1}), Array({1, 1})}).val, 0.0);
  // A number in place of the second array gives 0 and a message as well, whereas arrays of
  // different length are simply unequal.
  EXPECT_EQ(call.Call("array_equals", {a, Num(1)}).val, 0.0);
  EXPECT_EQ(call.TakeErrors(), "array_equals :: argument 1 is not an array");
  // Each holds itself: compared without end before.
  RValue x = Array({1});
  RValue y = Array({1});
  // The second element of x is now x itself, and likewise for y. A comparison that kept following
  // those elements would not come to an end.
  call.Call("array_push", {x, x});
  call.Call("array_push", {y, y});
  EXPECT_EQ(call.Call("array_equals", {x, y}).val, 1.0);
  // Meeting the cycle must not hide an ordinary difference: the first elements are now 5 and 1.
  x.pArray->items[0].val = 5;
  EXPECT_EQ(call.Call("array_equals", {x, y}).val, 0.0);
}

}  // namespace

namespace {

// Arrays nested thousands of levels deep compare by contents, however deep
// the difference lies; nesting deeper than the stack holds (a short loop
// builds any depth) is reported. The text prints kValueWalkMaxDepth levels
// and the next as a repeat, however deep the arrays go.
TEST_F(ArrayTest, DeepNestingComparesAsDeepAsTheStackHoldsAndTheTextIsCut) {
  // Wraps the number in one-element arrays, one per level, from the inside out. Every level goes
  // through Keep, so the fixture holds them all.
  auto nested = [&](int32_t levels, double inside) {
    RValue v = Num(inside);
    for (int32_t i = 0; i < levels; ++i) v = Keep(call.Call("array_create", {Num(1), v}));
    return v;
  };
  const std::string repeat = "\"Warning: recursive array found\"";
  // full has the number at its centre and fits a nest of exactly kValueWalkMaxDepth levels. cut
  // has the same number of brackets but the repeat warning in the middle, since the walk stops
  // before it reaches the number.
  std::string full = "1";
  for (int32_t i = 0; i < kValueWalkMaxDepth; ++i) full = "[ " + full + " ]";
  std::string cut = repeat;
  for (int32_t i = 0; i < kValueWalkMaxDepth; ++i) cut = "[ " + cut + " ]";
  // The cases refer to the two texts instead of copying them, so full and cut have to be finished
  // before this table and outlive it.
  const struct {
    int32_t levels;
    double inside;  // the number at the bottom of the second array
    double equal;
    const char* error;
    const std::string& text;
  } cases[] = {
      {kValueWalkMaxDepth, 1, 1.0, "", full},
      {1100, 1, 1.0, "", cut},
      {5000, 1, 1.0, "", cut},
      {5000, 2, 0.0, "", cut},
      {300000, 1, 0.0, "array_equals :: arrays nest too deeply", cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.levels << " levels, " << c.inside);
    RValue a = nested(c.levels, 1);
    RValue b = nested(c.levels, c.inside);
    // At 5000 levels the difference between 1 and 2 at the very bottom must still be found. At
    // 300000 the contents are equal, yet the answer is 0 because the comparison gives up and
    // reports.
    EXPECT_EQ(call.Number("array_equals", {a, b}), c.equal);
    EXPECT_EQ(call.TakeErrors(), c.error);
    RValue text = call.Call("string", {a});
    ASSERT_EQ(GetRValueKind(&text), static_cast<uint32_t>(VALUE_STRING));
    // Compared with == inside EXPECT_TRUE, so a failure prints no more than false instead of two
    // very long strings.
    EXPECT_TRUE(text.pRefString->Text() == c.text);
    FreeRValue(&text);
  }
}

TEST_F(ArrayTest, NotANumberAndHugeArgumentsChangeNothing) {
  RValue a = Array({0, 1, 2});
  const double nan = std::nan("");
  // Converting not-a-number or 1e300 to an integer type is undefined in C++, so the builtins must
  // deal with such values before they use them as indices or lengths.
  call.Call("array_delete", {a, Num(nan), Num(nan)});
  call.Call("array_copy", {a, Num(nan), a, Num(nan), Num(nan)});
  call.Call("array_copy", {a, Num(1e300), a, Num(0), Num(1)});
  EXPECT_EQ(Numbers(a), (Nums{0, 1, 2}));
}

}  // namespace
