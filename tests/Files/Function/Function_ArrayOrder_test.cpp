// Array builtins that search, sort, shuffle, filter, map and reduce, with
// builtin callbacks standing in for script functions.
#include <algorithm>
#include <cmath>
#include <string>

#include "Files/Code/VM_Exec.h"
#include "Files/Function/Function_ArrayOrder.h"
#include "support/ConsoleCapture.h"
#include "support/MathFixture.h"
#include "Platform/Random.h"

namespace {

using mathtest::MathTest;
using mathtest::Num;
using Nums = std::vector<double>;

// What the callbacks see and do, per test.
struct CallbackState {
  int calls = 0;
  RValue target;  // the array a callback resizes or sorts
  // Negative means that the callback leaves the target's size alone.
  double resizeTo = -1;
  // Read by Minus only.
  bool raise = false;
  // Set while Minus runs its own sort, so that the comparisons of that inner sort do not start
  // another one.
  bool nested = false;
  RValue comparator;
};
// The callbacks are plain functions with no room for captured data, so a test passes them its
// wishes, and reads their call count, through this global.
CallbackState g_State;

// Runs a builtin straight from the table, for use inside callbacks, which have no access to the
// fixture's caller. An unknown name yields undefined without any report.
RValue Call(const char* name, std::initializer_list<RValue> args) {
  int32_t id = -1;
  RValue r;
  SetRValueUndefined(&r);
  if (!Function_Find(name, &id)) return r;
  std::vector<RValue> argv(args);
  g_BuiltinTable[id].handler(&r, nullptr, nullptr, static_cast<int32_t>(argv.size()), argv.data());
  return r;
}

void IsEven(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  g_State.calls += 1;
  // The resize happens before the answer is given, so the builtin that called finds its array
  // already shorter when the callback returns.
  if (g_State.resizeTo >= 0) Call("array_resize", {g_State.target, Num(g_State.resizeTo)});
  SetRValueBool(r, std::fmod(args[0].val, 2.0) == 0.0);
}
void Sum(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  // The count tells the two forms of reduce apart: the sum alone would not show whether the first
  // element was passed to the callback.
  g_State.calls += 1;
  SetRValueReal(r, args[0].val + args[1].val);
}
void Triple(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  g_State.calls += 1;
  if (g_State.resizeTo >= 0) Call("array_resize", {g_State.target, Num(g_State.resizeTo)});
  SetRValueReal(r, args[0].val * 3);
}
// a - b, after doing what the test asks of it.
void Minus(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
  g_State.calls += 1;
  if (g_State.resizeTo >= 0) Call("array_resize", {g_State.target, Num(g_State.resizeTo)});
  // The nested sort uses this comparator too, one level down.
  if (g_State.target.kind == VALUE_ARRAY && g_State.resizeTo < 0 && !g_State.nested) {
    // The inner sort calls Minus again. With the flag up those calls skip this branch and merely
    // compare; without it the sorts would nest without end.
    g_State.nested = true;
    Call("array_sort", {g_State.target, g_State.comparator});
    g_State.nested = false;
  }
  // A difference is still returned, so the sort has to look at the pending flag to know that it
  // must stop.
  if (g_State.raise) g_ExceptionPending = true;
  SetRValueReal(r, args[0].val - args[1].val);
}

class ArrayOrderTest : public MathTest {
 protected:
  void SetUp() override {
    MathTest::SetUp();
    g_State = CallbackState{};
    // Minus runs the nested sort only when the target is an array, so undefined switches it off
    // until a test picks a target.
    g_State.target.kind = VALUE_UNDEFINED;
    // The first entry spells out std::pair to fix the element type of the list; the other braces
    // convert to it.
    for (auto [name, fn] : {std::pair{"is_even", &IsEven}, {"sum", &Sum}, {"triple", &Triple}, {"minus", &Minus}})
      Function_Add(name, fn, -1);
  }
  void TearDown() override {
    // The flag is global and would otherwise still be raised when the next test starts.
    g_ExceptionPending = false;
    MathTest::TearDown();
  }
  // Turns a registered name into a method value bound to undefined, the form in which the array
  // builtins are given their callbacks.
  RValue Method(const char* name) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id));
    return call.Call("method", {objtest::Undefined(), Num(id)});
  }
  // A real boolean and not the number 1: array_sort is given either a boolean for the direction or
  // a comparator.
  RValue bTrue() {
    RValue b;
    SetRValueBool(&b, true);
    return b;
  }
  RValue bFalse() {
    RValue b;
    SetRValueBool(&b, false);
    return b;
  }
};

TEST_F(ArrayOrderTest, SortByBoolAndByComparator) {
  RValue a = Array({3, 1, 2});
  // True sorts upwards and false downwards. The comparator then starts from {3, 2, 1} and, as a -
  // b is negative when a belongs first, sorts upwards again.
  call.Call("array_sort", {a, bTrue()});
  EXPECT_EQ(Numbers(a), (Nums{1, 2, 3}));
  call.Call("array_sort", {a, bFalse()});
  EXPECT_EQ(Numbers(a), (Nums{3, 2, 1}));
  call.Call("array_sort", {a, Method("minus")});
  EXPECT_EQ(Numbers(a), (Nums{1, 2, 3}));
  // Sorting must leave no entry on this stack. It is checked again after a comparator shrinks the
  // array and after one raises an exception.
  EXPECT_TRUE(SortContextStack.empty());
  // Within the epsilon two numbers are equal and keep their places here.
  RValue close = Array({1.000001, 1.0});
  // The two differ by 0.000001. A strict comparison would put 1.0 first.
  call.Call("array_sort", {close, bTrue()});
  EXPECT_EQ(Numbers(close), (Nums{1.000001, 1.0}));
}

TEST_F(ArrayOrderTest, ComparatorThatSortsOrShrinksTheArrayMeanwhile) {
  RValue other = Array({9, 7, 8});
  g_State.target = other;
  g_State.comparator = Method("minus");
  RValue a = Array({5, 4, 6, 1});
  // The first comparison sorts other with the same comparator while this sort is under way. Both
  // arrays must come out ordered, so the state of the outer sort has to survive the inner one.
  call.Call("array_sort", {a, Method("minus")});
  EXPECT_EQ(Numbers(a), (Nums{1, 4, 5, 6}));
  EXPECT_EQ(Numbers(other), (Nums{7, 8, 9}));
  // Shrinking the array under the sort leaves what still fits, sorted.
  RValue b = Array({5, 4, 6, 1});
  g_State.target = b;
  // The first comparison cuts the array to two slots. The sorted whole is {1, 4, 5, 6} and its
  // first two stay. The 1 came from index 3, so the sort works on the elements as they were before
  // the cut.
  g_State.resizeTo = 2;
  call.Call("array_sort", {b, Method("minus")});
  EXPECT_EQ(Numbers(b), (Nums{1, 4}));
  EXPECT_TRUE(SortContextStack.empty());
  // A raised exception ends the sort and leaves the array as it was.
  g_State = CallbackState{};
  g_State.raise = true;
  RValue c = Array({3, 2, 1});
  call.Call("array_sort", {c, Method("minus")});
  // One call only: the sort stops at the first comparison that leaves an exception pending.
  EXPECT_EQ(g_State.calls, 1);
  EXPECT_EQ(Numbers(c), (Nums{3, 2, 1}));
  EXPECT_TRUE(SortContextStack.empty());
}

TEST_F(ArrayOrderTest, SearchesAndTheirRanges) {
  RValue a = Array({5, 6, 7});
  EXPECT_EQ(call.Number("array_find_index", {a, Method("is_even")}), 1.0);
  // A start of -1 is the last element and a length of -3 walks towards the front: 7, then 6, which
  // matches. The result is still counted from the front, hence 1.
  EXPECT_EQ(call.Number("array_find_index", {a, Method("is_even"), Num(-1), Num(-3)}), 1.0);
  // From index 2 only the 7 is looked at, so nothing is found.
  EXPECT_EQ(call.Number("array_find_index", {a, Method("is_even"), Num(2)}), -1.0);
  EXPECT_EQ(call.Call("array_any", {a, Method("is_even")}).val, 1.0);
  EXPECT_EQ(call.Call("array_all", {a, Method("is_even")}).val, 0.0);
  RValue b = Array({1, 2, 3});
  // Numbers match within a tolerance here, so 2.000001 finds the 2 at index 1.
  EXPECT_EQ(call.Number("array_get_index", {b, Num(2.000001)}), 1.0);
  EXPECT_EQ(call.Call("array_contains", {b, Num(4)}).val, 0.0);
  RValue values = Array({1, 2});
  // With true as the third argument {1, 1} passes against {1, 2} although it holds no 2, while {1,
  // 3} fails. An empty list of values passes as well.
  EXPECT_EQ(call.Call("array_contains_ext", {Array({1, 1}), values, bTrue()}).val, 1.0);
  EXPECT_EQ(call.Call("array_contains_ext", {Array({1, 3}), values, bTrue()}).val, 0.0);
  EXPECT_EQ(call.Call("array_contains_ext", {b, Array({})}).val, 1.0);
  test::ConsoleCapture console;
  // Index 3 is one past the last of three elements. The complaint goes to the console and not to
  // the error list, so it has to be captured there.
  call.Call("array_foreach", {a, Method("is_even"), Num(3)});
  EXPECT_EQ(console.Text(), "array_for_each :: index is not within the array bounds.\n");
  // A start past the end gives undefined and not an empty array.
  RValue s = call.Call("array_shuffle", {Array({1, 2, 3, 4, 5}), Num(5)});
  EXPECT_EQ(s.kind, VALUE_UNDEFINED);
}

TEST_F(ArrayOrderTest, ReduceWithAndWithoutAnInitialValue) {
  RValue a = Array({1, 2, 3});
  // Without an initial value the first element is the start, which leaves two calls: 1 + 2, then 3
  // + 3. Starting from 10 takes three: 11, 13, 16.
  EXPECT_EQ(call.Number("array_reduce", {a, Method("sum")}), 6.0);
  EXPECT_EQ(g_State.calls, 2);
  g_State.calls = 0;
  EXPECT_EQ(call.Number("array_reduce", {a, Method("sum"), Num(10)}), 16.0);
  EXPECT_EQ(g_State.calls, 3);
  EXPECT_EQ(call.Call("array_reduce", {Array({}), Method("sum")}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.TakeErrors(), "array_reduce :: called with both empty array and no initial value");
}

TEST_F(ArrayOrderTest, FilterMapAndCopyWhile) {
  RValue a = Array({1, 2, 3, 4});
  EXPECT_EQ(Numbers(Keep(call.Call("array_filter", {a, Method("is_even")}))), (Nums{2, 4}));
  // Copying stops at the first refusal: the 6 after the 5 is even but is not copied.
  EXPECT_EQ(Numbers(Keep(call.Call("array_copy_while", {Array({2, 4, 5, 6}), Method("is_even")}))), (Nums{2, 4}));
  // Start 1 and length 2 pick the elements 2 and 3, and the result holds just those two, tripled.
  EXPECT_EQ(Numbers(Keep(call.Call("array_map", {a, Method("triple"), Num(1), Num(2)}))), (Nums{6, 9}));
  // The kept elements are moved to the front and their number is returned; the length does not
  // change. Slots 2 and 3 therefore still hold the old 3 and 4.
  EXPECT_EQ(call.Number("array_filter_ext", {a, Method("is_even")}), 2.0);
  EXPECT_EQ(Numbers(a), (Nums{2, 4, 3, 4}));
  RValue b = Array({1, 2});
  EXPECT_EQ(call.Number("array_map_ext", {b, Method("triple")}), 2.0);
  EXPECT_EQ(Numbers(b), (Nums{3, 6}));
  call.Call("array_map", {a});
  EXPECT_EQ(call.TakeErrors(), "array_map : requires at least 2 arguments");
}

TEST_F(ArrayOrderTest, CallbacksThatShrinkTheArrayEndTheWalk) {
  for (const char* name : {"array_map", "array_filter", "array_foreach", "array_map_ext", "array_filter_ext"}) {
    RValue a = Array({2, 4, 6, 8, 10});
    g_State.target = a;
    // The first callback cuts five elements down to one. A walk that went on with the old length
    // would make more calls and touch slots that are gone.
    g_State.resizeTo = 1;
    g_State.calls = 0;
    // Builtins with "map" in their name need a callback that returns a value; the others get the
    // yes-or-no one.
    const bool mapping = std::string(name).find("map") != std::string::npos;
    RValue r = call.Call(name, {a, Method(mapping ? "triple" : "is_even")});
    FreeRValue(&r);
    EXPECT_EQ(g_State.calls, 1) << name;
    // The in-place builtins write back after the callback, and that write must not make the array
    // longer again.
    EXPECT_EQ(a.pArray->length, 1) << name;
  }
}

TEST_F(ArrayOrderTest, UniqueReverseAndTheSetBuiltins) {
  RValue s = Keep(objtest::String("s"));
  RValue mixed = Keep(call.Call("array_create", {Num(0)}));
  RValue t;
  SetRValueBool(&t, true);
  // 1, 1.0 and true count as the same value, and so do the two uses of one string, so two elements
  // remain. The one met first stays, here the number.
  call.Call("array_push", {mixed, Num(1), Num(1.0), t, s, s});
  RValue u = Keep(call.Call("array_unique", {mixed}));
  ASSERT_EQ(u.pArray->length, 2);
  EXPECT_EQ(u.pArray->items[0].val, 1.0);
  EXPECT_EQ(u.pArray->items[1].kind, VALUE_STRING);
  RValue zeros = Array({0, -0.0});
  // 0 and -0.0 count as two different values here.
  EXPECT_EQ(call.Number("array_unique_ext", {zeros}), 2.0);
  RValue r = Array({1, 2, 3, 4, 5});
  // Only the chosen range is returned, reversed: indices 1 and 2 hold 2 and 3. The source is not
  // altered, as the in-place reversal of all five elements then shows.
  EXPECT_EQ(Numbers(Keep(call.Call("array_reverse", {r, Num(1), Num(2)}))), (Nums{3, 2}));
  EXPECT_EQ(call.Number("array_reverse_ext", {r}), 5.0);
  EXPECT_EQ(Numbers(r), (Nums{5, 4, 3, 2, 1}));
  EXPECT_EQ(Numbers(Keep(call.Call("array_union", {Array({1, 2}), Array({2, 3})}))), (Nums{1, 2, 3}));
  // The result follows the order of the first array, and its repeated 2 appears once.
  EXPECT_EQ(Numbers(Keep(call.Call("array_intersection", {Array({1, 2, 2, 3}), Array({2, 3, 4})}))), (Nums{2, 3}));
  // Arguments are counted from 0 in the message, so the second one is argument 1.
  EXPECT_EQ(Numbers(Keep(call.Call("array_intersection", {Array({1}), Num(1)}))), Nums{});
  EXPECT_EQ(call.TakeErrors(), "array_intersection :: argument 1 is not an array");
  EXPECT_EQ(Numbers(Keep(call.Call("array_concat", {Array({1}), Array({2, 3})}))), (Nums{1, 2, 3}));
  EXPECT_EQ(call.Call("array_concat", {Array({1})}).kind, VALUE_UNDEFINED);
  EXPECT_EQ(call.TakeErrors(), "array_concat :: needs at least 2 arguments to operate on");
}

TEST_F(ArrayOrderTest, ShuffleMatchesTheGeneratorAfterASeed) {
  call.Call("random_set_seed", {Num(42)});
  RValue a = Array({1, 2, 3, 4, 5});
  RValue s = Keep(call.Call("array_shuffle", {a, Num(1), Num(3)}));
  // A reference generator with the same seed repeats the draws that the builtin is expected to
  // make.
  mathtest::Well512 ref(42);
  Nums expected{2, 3, 4};
  // Eight swaps for each of the three elements, 24 in all. Each swap takes two draws, first i and
  // then j; any other count or order would put the reference out of step.
  for (int e = 0; e < 3 * 8; ++e) {
    const uint32_t i = ref.Next() % 3;
    const uint32_t j = ref.Next() % 3;
    std::swap(expected[i], expected[j]);
  }
  EXPECT_EQ(Numbers(s), expected);
  EXPECT_EQ(Numbers(a), (Nums{1, 2, 3, 4, 5}));
  // Start 3 with length -2 takes indices 3 and 2, the values 4 and 3. The order is random, so the
  // result is sorted before it is compared.
  Nums backward = Numbers(Keep(call.Call("array_shuffle", {a, Num(3), Num(-2)})));
  std::sort(backward.begin(), backward.end());
  EXPECT_EQ(backward, (Nums{3, 4}));
  // Shuffling in place is checked only for keeping the same five values.
  call.Call("array_shuffle_ext", {a});
  Nums all = Numbers(a);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (Nums{1, 2, 3, 4, 5}));
}

}  // namespace
