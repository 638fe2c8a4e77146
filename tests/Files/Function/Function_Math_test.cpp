// The Math group's registration, geometry, type tests, methods, random
// numbers and arithmetic, called by name.
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Number.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Function/Function_Core.h"
#include "Files/Function/Function_Method.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/Function/Function_Data_Structures.h"
#include "support/MathFixture.h"
#include "Platform/Random.h"
#include "support/InstanceWorld.h"

namespace {

using mathtest::Int32;
using mathtest::MathTest;
using mathtest::Num;
using mathtest::Well512;

TEST_F(MathTest, GroupRegistersItsNamesInOrderWithTheirCounts) {
  // Fatal on mismatch, because the lines below index entries up to 179 and would read past a
  // shorter table.
  ASSERT_EQ(g_BuiltinCount, 180);
  EXPECT_STREQ(g_BuiltinTable[0].name, "is_bool");
  EXPECT_STREQ(g_BuiltinTable[12].name, "method");
  EXPECT_EQ(g_BuiltinTable[12].argc, 2);
  EXPECT_STREQ(g_BuiltinTable[177].name, "weak_ref_create");
  EXPECT_STREQ(g_BuiltinTable[179].name, "weak_ref_any_alive");
  EXPECT_EQ(g_BuiltinTable[179].argc, -1);
  int counts[8] = {};  // by argc + 1, 6 at the end
  // Variadic entries have argc -1 and land in slot 0, and six-argument ones land in slot 7. A
  // builtin with more than six arguments would need a larger array.
  for (int32_t i = 0; i < g_BuiltinCount; ++i) counts[g_BuiltinTable[i].argc + 1] += 1;
  // The eight totals add up to 180, so a builtin registered with a different argc moves two of
  // them.
  EXPECT_EQ(counts[0], 41);
  EXPECT_EQ(counts[1], 4);
  EXPECT_EQ(counts[2], 79);
  EXPECT_EQ(counts[3], 28);
  EXPECT_EQ(counts[4], 18);
  EXPECT_EQ(counts[5], 5);
  EXPECT_EQ(counts[6], 1);
  EXPECT_EQ(counts[7], 4);
  // Names shared by one handler; every name of the group has its own handler now.
  int32_t a = -1, b = -1;
  // Both spellings must resolve to entries with the same handler, though each has its own place in
  // the table.
  ASSERT_TRUE(Function_Find("randomize", &a) && Function_Find("randomise", &b));
  EXPECT_EQ(g_BuiltinTable[a].handler, g_BuiltinTable[b].handler);
  for (int32_t i = 0; i < g_BuiltinCount; ++i)
    EXPECT_NE(g_BuiltinTable[i].handler, &F_NotImplementedYet) << g_BuiltinTable[i].name;
}

TEST_F(MathTest, GeometryInScreenConvention) {
  // Screen y grows downwards, so the point at y -10 lies above the origin and reads as 90 degrees.
  // The last case has coincident points, where the direction is 0.
  const struct {
    double x2, y2, direction;
  } kCases[] = {{10, 0, 0}, {0, -10, 90}, {-10, 0, 180}, {0, 10, 270}, {0, 0, 0}};
  for (const auto& c : kCases)
    EXPECT_EQ(call.Number("point_direction", {Num(0), Num(0), Num(c.x2), Num(c.y2)}), c.direction)
        << c.x2 << "," << c.y2;
  const double x = call.Number("lengthdir_x", {Num(10), Num(90)});
  // An exact comparison on purpose: 10 * cos(90 degrees) in doubles leaves a residue near 6e-16,
  // which must not reach the caller.
  EXPECT_EQ(x, 0.0);
  EXPECT_FALSE(std::signbit(x) && x != 0.0);
  EXPECT_EQ(call.Number("lengthdir_y", {Num(10), Num(90)}), -10.0);
  EXPECT_EQ(call.Number("point_distance", {Num(0), Num(0), Num(3), Num(4)}), 5.0);
  // The offsets 2, 3 and 6 give the square root of 4 + 9 + 36, which is exactly 7.
  EXPECT_EQ(call.Number("point_distance_3d", {Num(0), Num(0), Num(0), Num(2), Num(3), Num(6)}), 7.0);
  EXPECT_EQ(call.Number("dot_product_3d", {Num(1), Num(2), Num(3), Num(4), Num(5), Num(6)}), 32.0);
  EXPECT_NEAR(call.Number("dot_product_normalized", {Num(3), Num(4), Num(3), Num(4)}), 1.0, 1e-6);
  // A zero-length vector has no direction to normalise, so the answer is NaN instead of a number
  // or a reported error.
  EXPECT_TRUE(std::isnan(call.Number("dot_product_normalised", {Num(0), Num(0), Num(3), Num(4)})));
}

TEST_F(MathTest, AngleDifferenceIsSignedAndReadsAMissingSecondAsZero) {
  // 10 - 350 is -340, and adding a full turn gives 20. The sign tells which way to turn from the
  // second angle to the first.
  EXPECT_EQ(call.Number("angle_difference", {Num(10), Num(350)}), 20.0);
  EXPECT_EQ(call.Number("angle_difference", {Num(350), Num(10)}), -20.0);
  // Half a turn comes out as -180, so the range includes -180 and leaves out 180.
  EXPECT_EQ(call.Number("angle_difference", {Num(180), Num(0)}), -180.0);
  EXPECT_EQ(call.Number("angle_difference", {Num(30)}), 30.0);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(MathTest, EpsilonTakesValuesBelowOneAndZeroAsTheSmallest) {
  // Zero is accepted but stored as 1e-11, so comparisons keep a tiny tolerance.
  call.Call("math_set_epsilon", {Num(0)});
  EXPECT_EQ(call.Number("math_get_epsilon", {}), 1e-11);
  // 1 and -0.1 are both out of range and ignored: the 1e-11 from the first call must still be
  // there afterwards.
  call.Call("math_set_epsilon", {Num(1)});
  call.Call("math_set_epsilon", {Num(-0.1)});
  EXPECT_EQ(call.Number("math_get_epsilon", {}), 1e-11);
  call.Call("math_set_epsilon", {Num(0.25)});
  EXPECT_EQ(g_CompareEpsilon, 0.25);
}

TEST_F(MathTest, TypeTests) {
  RValue ref;
  // A reference packs its kind into the high 32 bits and its index, here 3, into the low ones.
  ref.v64 = static_cast<int64_t>((static_cast<uint64_t>(RefKind::Script) << 32) | 3u);
  ref.flags = 0;
  ref.kind = VALUE_REF;
  RValue s = Keep(objtest::String("12.5"));
  RValue word = Keep(objtest::String("abc"));
  RValue arr = Array({1});
  RValue undef = objtest::Undefined();
  RValue ptr;
  ptr.ptr = nullptr;
  ptr.flags = 0;
  ptr.kind = VALUE_PTR;
  // Checks for each call that the answer is a true bool and not a real holding 0 or 1, then
  // unpacks it.
  auto is = [&](const char* name, RValue v) {
    RValue r = call.Call(name, {v});
    EXPECT_EQ(r.kind, VALUE_BOOL) << name;
    return r.val != 0.0;
  };
  // is_real looks at the exact kind, so an int32 fails it while is_numeric accepts it.
  EXPECT_FALSE(is("is_real", Int32(3)));
  EXPECT_TRUE(is("is_numeric", Int32(3)));
  EXPECT_TRUE(is("is_numeric", ref));
  EXPECT_TRUE(is("is_handle", ref));
  EXPECT_FALSE(is("is_handle", Num(1)));
  EXPECT_TRUE(is("is_array", arr));
  // is_nan is also true for values that cannot be read as a number: undefined, an array, the text
  // "abc". "12.5" parses, and a null pointer is not NaN either.
  EXPECT_TRUE(is("is_nan", undef));
  EXPECT_TRUE(is("is_nan", arr));
  EXPECT_TRUE(is("is_nan", word));
  EXPECT_FALSE(is("is_nan", s));
  EXPECT_FALSE(is("is_nan", ptr));
  EXPECT_TRUE(is("is_nan", Num(std::nan(""))));
  EXPECT_FALSE(is("is_infinity", word));
  EXPECT_TRUE(is("is_infinity", Num(-INFINITY)));
  // Type tests answer for unconvertible values without reporting a conversion error.
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_FALSE(g_ErrorFlag);
}

// A builtin for methods to name; it answers its argument count.
void CountArguments(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Encodes the call as decimal digits, count first: arguments 3 and 4 give 2, then 23, then 234.
  // Each argument must be a single digit for the code to stay readable.
  double code = argc;
  for (int32_t i = 0; i < argc; ++i) code = code * 10 + args[i].val;
  SetRValueReal(result, code);
}

// Registers a variadic builtin on top of the base fixture and keeps its id, so tests can make
// methods of it and see which arguments arrived.
class MethodTest : public MathTest {
 protected:
  void SetUp() override {
    MathTest::SetUp();
    Function_Add("count_arguments", CountArguments, -1);
    // A fatal failure in SetUp keeps the test body from running with id_ still at -1.
    ASSERT_TRUE(Function_Find("count_arguments", &id_));
  }
  int32_t id_ = -1;
};

TEST_F(MethodTest, UnboundMethodsOfAnIdAreCachedBoundOnesAreNot) {
  RValue a = call.Call("method", {objtest::Undefined(), Num(id_)});
  RValue b = call.Call("method", {objtest::Undefined(), Num(id_)});
  ASSERT_EQ(a.kind, VALUE_OBJECT);
  // Same object, not just an equal one: the second call is answered from the cache.
  EXPECT_EQ(a.pObj, b.pObj);
  // A target of -16 counts as no target, so it shares the cache entry made through undefined.
  RValue unbound = call.Call("method", {Num(-16), Num(id_)});
  EXPECT_EQ(unbound.pObj, a.pObj);
  EXPECT_EQ(call.TakeErrors(), "");
  QVObjectBase* target = QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  // Rooted because only local values refer to the struct, and a collection could otherwise take it
  // while the methods still point to it.
  GC_AddRoot(target);
  RValue c = call.Call("method", {objtest::Struct(target), Num(id_)});
  RValue d = call.Call("method", {objtest::Struct(target), Num(id_)});
  // A bound method carries its own target, so each call makes a new object.
  EXPECT_NE(c.pObj, d.pObj);
  RValue self = call.Call("method_get_self", {c});
  EXPECT_EQ(self.pObj, target);
  EXPECT_EQ(call.Call("method_get_self", {a}).kind, VALUE_UNDEFINED);
  RValue index = call.Call("method_get_index", {a});
  // The index comes back as a script reference and not as the plain number that was passed in.
  ASSERT_EQ(index.kind, VALUE_REF);
  EXPECT_EQ(RefTypeOf(&index), RefKind::Script);
  EXPECT_EQ(RefIndexOf(&index), id_);
  EXPECT_EQ(call.Call("method_get_index", {Num(2)}).kind, VALUE_UNDEFINED);
  call.Call("method_get_index", {Array({1})});
  EXPECT_EQ(call.TakeErrors(), "unhandled type for JS_IsCallable 2");
  call.Call("method", {Num(123456), Num(id_)});
  EXPECT_EQ(call.TakeErrors(), "Unable to find instance for id 123456");
  // A method passes is_struct, but a plain struct does not pass is_method.
  RValue isStruct = call.Call("is_struct", {a});
  EXPECT_EQ(isStruct.val, 1.0);
  RValue isMethod = call.Call("is_method", {objtest::Struct(target)});
  EXPECT_EQ(isMethod.val, 0.0);
  // The cache lets its objects go at a game change.
  UnboundMethodCache_Clear();
  EXPECT_EQ(UnboundMethodCache.count, 0);
  RValue e = call.Call("method", {objtest::Undefined(), Num(id_)});
  EXPECT_NE(e.pObj, nullptr);
}

TEST_F(MethodTest, MethodCallSelectsItsArgumentsByOffsetAndCount) {
  RValue m = call.Call("method", {objtest::Undefined(), Num(id_)});
  RValue five = Array({0, 1, 2, 3, 4});
  // With five elements, offset -2 counts from the end and starts at 3. A count of -10 walks
  // backwards from 4 and stops at element 0. Offset 7 is past the end and passes nothing, while -9
  // is held at 0, so a count of 2 passes elements 0 and 1.
  const struct {
    std::initializer_list<RValue> extra;
    double code;  // count followed by the passed elements
  } kCases[] = {
      {{Num(-2)}, 234},  // elements 3 and 4
      {{Num(4), Num(-10)}, 543210},  // 4 down to 0
      {{Num(7)}, 0},
      {{Num(0), Num(0)}, 0},
      {{Num(-9), Num(2)}, 201},  // from element 0
  };
  for (const auto& c : kCases) {
    std::vector<RValue> args = {m, five};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RValue r;
    // Gives the result a defined kind before the handler sees it, since the handler is called
    // directly here.
    SetRValueUndefined(&r);
    F_MethodCall(&r, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    EXPECT_EQ(r.val, c.code);
  }
  EXPECT_EQ(call.TakeErrors(), "");
  // An explicit undefined is not the same as leaving the array out: it is an error, and the
  // builtin's result stays 0.
  EXPECT_EQ(call.Number("method_call", {m, objtest::Undefined()}), 0.0);
  EXPECT_EQ(call.TakeErrors(), "method_call : argument 1 must be an array");
  call.Call("method_call", {});
  EXPECT_EQ(call.TakeErrors(), "method_call : wrong number of arguments");
}

// A builtin registered with three arguments: answers the count it was
// handed and the kinds of the three it reads, "count:k0,k1,k2".
void ReadsThree(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  std::string text = std::to_string(argc) + ":";
  // Reads three arguments whatever argc says, as a fixed-count builtin does. This is valid only if
  // the caller has padded the list.
  for (int i = 0; i < 3; ++i) text += std::to_string(GetRValueKind(&args[i])) + (i < 2 ? "," : "");
  SetRValueString(result, text.c_str());
}
std::string TextOf(const RValue& v) {
  // Other kinds become "<kind>", so a wrong result shows up in the failure message instead of
  // being read as a string.
  return GetRValueKind(&v) == VALUE_STRING ? v.pRefString->Text() : "<" + std::to_string(GetRValueKind(&v)) + ">";
}
std::string TakeText(RValue v) {
  // The text is copied out first, since releasing the value may destroy the string behind it.
  const std::string text = TextOf(v);
  FreeRValue(&v);
  return text;
}

// However a method of a builtin is called, the builtin gets at least its
// registered count of arguments: the missing ones undefined (kind 5).
TEST_F(MethodTest, ABuiltinEnteredThroughAMethodGetsItsRegisteredCount) {
  Function_Add("reads_three", ReadsThree, 3);
  int32_t three = -1;
  ASSERT_TRUE(Function_Find("reads_three", &three));
  const RValue unbound = call.Call("method", {objtest::Undefined(), Num(three)});
  QVObjectBase* target = QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  GC_AddRoot(target);
  const RValue bound = Keep(call.Call("method", {objtest::Struct(target), Num(three)}));
  for (const RValue& m : {unbound, bound}) {
    // Kind 0 is a number. One element gives "3:0,5,5": one number, two fillers. Four elements
    // arrive as four, because the registered count is a minimum and not a limit.
    const struct {
      std::initializer_list<RValue> args;
      const char* seen;
    } kCases[] = {
        {{m, Array({})}, "3:5,5,5"},
        {{m, Array({1})}, "3:0,5,5"},
        {{m, Array({1, 2, 3, 4})}, "4:0,0,0"},
        {{m}, "3:5,5,5"},  // no array at all
        {{Num(three)}, "3:5,5,5"},  // the id, made a method on the way
    };
    for (const auto& c : kCases) EXPECT_EQ(TakeText(call.Call("method_call", c.args)), c.seen);
  }
  // Callbacks get (element, index): the third reads as undefined.
  RValue mapped = Keep(call.Call("array_map", {Array({7}), unbound}));
  ASSERT_EQ(GetRValueKind(&mapped), VALUE_ARRAY);
  ASSERT_EQ(mapped.pArray->length, 1);
  // The element 7 and the index 0 are both numbers, and the filler makes the third.
  EXPECT_EQ(TextOf(mapped.pArray->items[0]), "3:0,0,5");
  call.Call("array_foreach", {Array({7, 8}), bound});
  EXPECT_EQ(call.TakeErrors(), "");
  // Unrooted only here, after the last call through the bound method.
  GC_RemoveRoot(target);
}

class RandomBuiltinsTest : public MathTest {
 protected:
  // Clears the flag even when a test stops halfway, so later tests can seed again.
  void TearDown() override {
    RandomSeedReadOnly = false;
    MathTest::TearDown();
  }
};

TEST_F(RandomBuiltinsTest, DrawsMatchAnIndependentGenerator) {
  call.Call("random_set_seed", {Num(1234)});
  EXPECT_EQ(call.Number("random_get_seed", {}), 1234.0);
  Well512 ref(1234);
  // One 32-bit draw scaled by 2^-32, so the result is at least 0 and below 10. The reference
  // generator must be advanced in step with the builtins, or every later comparison shifts.
  EXPECT_EQ(call.Number("random", {Num(10)}), 10.0 * (ref.Next() * (1.0 / 4294967296.0)));
  const uint64_t lo = ref.Next();
  const uint64_t hi = ref.Next();
  // Uses two draws, low word first, with the sign bit masked off. The bound 99 is inclusive, hence
  // the remainder by 100.
  EXPECT_EQ(call.Number("irandom", {Num(99)}), double((((hi << 32) | lo) & 0x7FFFFFFFFFFFFFFFull) % 100));
  // A single draw, reduced by the number of arguments, picks the position.
  EXPECT_EQ(call.Number("choose", {Num(5), Num(6), Num(7)}), 5.0 + ref.Next() % 3);
  // random_get_seed gives the seed, not the state.
  EXPECT_EQ(call.Number("random_get_seed", {}), 1234.0);
  call.Call("random_set_seed", {Num(-1)});
  // The seed is kept as 32 unsigned bits, so -1 reads back as 2^32 - 1.
  EXPECT_EQ(call.Number("random_get_seed", {}), 4294967295.0);
}

TEST_F(RandomBuiltinsTest, IntegerDrawsStayInTheirBounds) {
  call.Call("random_set_seed", {Num(5)});
  std::set<double> negative;
  for (int i = 0; i < 200; ++i) {
    negative.insert(call.Number("irandom", {Num(-3)}));
    // The bounds may come in either order, and both ends can be drawn.
    const double r = call.Number("irandom_range", {Num(7), Num(3)});
    EXPECT_TRUE(r >= 3 && r <= 7 && r == std::floor(r)) << r;
    const double f = call.Number("random_range", {Num(10), Num(0)});
    EXPECT_TRUE(f >= 0 && f < 10) << f;
    EXPECT_EQ(call.Number("irandom", {Num(0)}), 0.0);
  }
  // A negative bound draws from -3 up to 0 inclusive. The fixed seed makes it repeatable that 200
  // draws hit all four values.
  EXPECT_EQ(negative, (std::set<double>{-3, -2, -1, 0}));
  EXPECT_EQ(call.Number("irandom_range", {Num(5), Num(5)}), 5.0);
  EXPECT_EQ(call.Number("random_range", {Num(4), Num(4)}), 4.0);
  // A span too wide for a 64-bit draw gives the lower bound.
  EXPECT_EQ(IRandomRange(INT64_MIN, INT64_MAX), static_cast<double>(INT64_MIN));
  // A zero bound must return 0 and not divide by zero; INT64_MIN is the bound that has no positive
  // counterpart in 64 bits.
  EXPECT_EQ(Random_NextInt64(0), 0);
  EXPECT_LT(Random_NextInt64(INT64_MIN), 1);
}

TEST_F(RandomBuiltinsTest, ReadOnlySeedIsReportedAndKept) {
  call.Call("random_set_seed", {Num(77)});
  RandomSeedReadOnly = true;
  const RandomState before = g_Random;
  call.Call("random_set_seed", {Num(78)});
  EXPECT_EQ(call.TakeErrors(), "The random number seed is set to be read-only");
  // While the seed is locked, randomize reports the error and answers the seed in force.
  EXPECT_EQ(call.Number("randomize", {}), 77.0);
  EXPECT_EQ(call.TakeErrors(), "The random number seed is set to be read-only");
  // Comparing the whole state byte by byte shows that the refused calls neither reseeded nor drew
  // a number.
  EXPECT_EQ(std::memcmp(&before, &g_Random, sizeof before), 0);
  RandomSeedReadOnly = false;
  const double seed = call.Number("randomise", {});
  EXPECT_EQ(call.Number("random_get_seed", {}), seed);
}

TEST_F(MathTest, Rounding) {
  // Halves go to the even neighbour: 0.5 to 0, but 1.5 and 2.5 both to 2. 1e19 is beyond the
  // 64-bit integer range and must come back unchanged.
  const struct {
    double x, round, sign, frac;
  } kCases[] = {{0.5, 0, 1, 0.5},     {1.5, 2, 1, 0.5},    {2.5, 2, 1, 0.5},   {-2.5, -2, -1, -0.5},
                {-1.5, -2, -1, -0.5}, {-0.4, 0, -1, -0.4}, {-0.0, 0, 0, -0.0}, {1e19, 1e19, 1, 0}};
  for (const auto& c : kCases) {
    const double r = call.Number("round", {Num(c.x)});
    EXPECT_EQ(r, c.round) << c.x;
    if (c.x == -0.4) {
      // -0.4 must round to positive zero, which the equality check above cannot tell from -0.0.
      EXPECT_FALSE(std::signbit(r));
    }
    EXPECT_EQ(call.Number("sign", {Num(c.x)}), c.sign) << c.x;
    EXPECT_DOUBLE_EQ(call.Number("frac", {Num(c.x)}), c.frac) << c.x;
  }
  // NaN gives -1 here, not 0 or NaN.
  EXPECT_EQ(call.Number("sign", {Num(std::nan(""))}), -1.0);
  EXPECT_TRUE(std::isinf(call.Number("round", {Num(INFINITY)})));
}

TEST_F(MathTest, DomainsWidenedByTheEpsilon) {
  // A value just below zero counts as zero and raises nothing, while -1 further down is an error
  // that answers 0.
  EXPECT_EQ(call.Number("sqrt", {Num(-0.000001)}), 0.0);
  EXPECT_EQ(call.Number("sqrt", {Num(9)}), 3.0);
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(call.Number("sqrt", {Num(-1)}), 0.0);
  EXPECT_EQ(call.TakeErrors(), "Cannot apply sqrt to negative number.");
  call.Call("sqrt", {Num(std::nan(""))});
  EXPECT_EQ(call.TakeErrors(), "Cannot apply sqrt to NaN");
  // Slightly above 1 is pulled back to 1 before the arcsine, which would otherwise be NaN.
  EXPECT_EQ(call.Number("arcsin", {Num(1.000001)}), std::asin(1.0));
  EXPECT_EQ(call.Number("arccos", {Num(2)}), 0.0);
  EXPECT_EQ(call.TakeErrors(), "Error in function arccos().");
  call.Call("darcsin", {Num(-3)});
  // The degree version reports under the name of the radian one.
  EXPECT_EQ(call.TakeErrors(), "Error in function arcsin().");
  EXPECT_EQ(call.Number("darccos", {Num(-1)}), 180.0);
}

TEST_F(MathTest, ArithmeticAndVariadics) {
  EXPECT_EQ(call.Number("logn", {Num(2), Num(8)}), 3.0);
  EXPECT_EQ(call.Number("arctan2", {Num(1), Num(0)}), M_PI / 2);
  // The bounds are not swapped when reversed: 5 is raised to 10, then cut to the upper bound 0.
  // Swapping them would give 5.
  EXPECT_EQ(call.Number("clamp", {Num(5), Num(10), Num(0)}), 0.0);
  EXPECT_TRUE(std::isnan(call.Number("clamp", {Num(std::nan("")), Num(0), Num(1)})));
  EXPECT_EQ(call.Number("lerp", {Num(2), Num(4), Num(0.5)}), 3.0);
  // With an even count the upper of the two middle values is taken, not their average of 2.5.
  EXPECT_EQ(call.Number("median", {Num(1), Num(2), Num(3), Num(4)}), 3.0);
  EXPECT_EQ(call.Number("median", {}), 0.0);
  EXPECT_EQ(call.Number("mean", {}), 0.0);
  EXPECT_EQ(call.Number("mean", {Num(1), Num(2), Num(6)}), 3.0);
  EXPECT_EQ(call.Number("min", {}), 0.0);
  EXPECT_EQ(call.Number("dsin", {Num(90)}), 1.0);
  RValue two = Keep(objtest::String("2"));
  RValue m = Keep(call.Call("min", {Num(3), two}));
  // min compares by number but returns the winning argument itself, so the string "2" stays a
  // string.
  ASSERT_EQ(m.kind, VALUE_STRING);
  EXPECT_STREQ(m.pRefString->Text(), "2");
  RValue x = call.Call("max", {Num(2), two});
  // On a tie the earlier argument wins, so the real 2 is returned and not the string.
  EXPECT_EQ(x.kind, VALUE_REAL);
  EXPECT_EQ(x.val, 2.0);
  EXPECT_EQ(call.Number("max", {Num(std::nan("")), Num(5)}) != 5.0, true);
}

}  // namespace

namespace {

// Checks the ways a numeric target can name an instance: -1 is self, -2 is other, 3 is an object
// index that finds its instance, and 100007 is an instance id.
TEST_F(MethodTest, TargetsResolveLikeAWithStatement) {
  test::InstanceWorld world;
  world.Object(2, "a");
  world.Object(3, "b");
  CInstance* self = world.Instance(100007, 2);
  CInstance* other = world.Instance(100008, 3);
  const struct {
    double target;
    int32_t id;
  } kCases[] = {{-1, 100007}, {-2, 100008}, {3, 100008}, {100007, 100007}};
  for (const auto& c : kCases) {
    RValue args[2] = {Num(c.target), Num(id_)};
    RValue m;
    SetRValueUndefined(&m);
    // Called directly because the handler needs a real self and other for -1 and -2 to resolve.
    F_Method(&m, self, other, 2, args);
    RValue bound = call.Call("method_get_self", {m});
    // An instance target comes back as an instance reference holding its id, unlike a struct
    // target, which comes back as the object.
    ASSERT_EQ(bound.kind, VALUE_REF) << c.target;
    EXPECT_EQ(RefTypeOf(&bound), RefKind::Instance);
    EXPECT_EQ(RefIndexOf(&bound), c.id) << c.target;
  }
  EXPECT_EQ(call.TakeErrors(), "");
}

}  // namespace
