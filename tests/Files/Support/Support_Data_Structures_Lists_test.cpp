// The list, stack, queue and priority containers: growth, positions,
// searches, compaction, extremes, copies and their holders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"
#include "support/DsTestSupport.h"
#include "support/GCTestSupport.h"
#include "support/ObjectTestSupport.h"

namespace {

// Drives the list, stack, queue and priority containers mostly as local objects and checks their
// public fields after each step: sizes, capacities, head and tail, and raw slots past the count.
// Looking at unused slots matters because stale values or marks there would otherwise go
// unnoticed. Two tests use the global tables instead, since marks and holders only show their
// effect on structures that have an index. Those tests rely on the tables being empty at the
// start, so that the first structure of a kind gets index 0.
RValue Num(double d) { return objtest::Number(d); }
RValue Int(int32_t i) {
  RValue v;
  SetRValueInt32(&v, i);
  return v;
}
// A slot of another kind gives -12345, which no test here expects, so a wrong kind fails the
// comparison instead of passing on leftover bits.
double NumberOf(const RValue* v) { return GetRValueKind(v) == VALUE_REAL ? v->val : -12345; }

using DsContainersTest = dstest::ContainerTest;

TEST_F(DsContainersTest, ListGrowsBySixteenThenByAnEighth) {
  CDsList list;
  std::vector<int32_t> capacities;
  for (int32_t i = 0; i < 300; ++i) {
    RValue v = Num(i);
    ASSERT_TRUE(list.Add(&v));
    // Records a capacity only when it changes, so the result is the growth sequence without
    // repeats.
    if (capacities.empty() || capacities.back() != list.m_Elements.capacity)
      capacities.push_back(list.m_Elements.capacity);
  }
  // +16 until an eighth of the capacity is more; 257 + 257 / 8 = 289.
  const std::vector<int32_t> expected = {16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204, 229, 257, 289, 325};
  // At 128 an eighth is exactly 16, giving 144; from there an eighth is 18, giving 162. Division
  // rounds down: 182 + 22 = 204.
  EXPECT_EQ(capacities, expected);
  EXPECT_EQ(NumberOf(&list.m_Elements.items[299]), 299);
  // Slot 300 is past the count but inside the capacity of 325, so reading it is valid.
  EXPECT_EQ(NumberOf(&list.m_Elements.items[300]), 0) << "unused slots hold the number 0";
}

TEST_F(DsContainersTest, ListSetInsertDeleteAndReplaceKeepTheirRanges) {
  CDsList list;
  RValue seven = Num(7);
  RValue old = Num(-1);
  // Setting past the end grows the list: index 5 on an empty list makes six entries, with 0 to 4
  // filled with the number 0. Set answers the out pointer it was given.
  EXPECT_EQ(list.Set(5, &seven, &old), &old);
  ASSERT_EQ(list.m_Size, 6);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(NumberOf(&list.m_Elements.items[i]), 0) << i;
  EXPECT_EQ(NumberOf(&old), 0) << "the out value gets the slot's old content";
  EXPECT_GT(list.m_Elements.capacity, list.m_Size);

  EXPECT_EQ(list.Set(-1, &seven, nullptr), nullptr);
  EXPECT_EQ(call.TakeErrors(), "DS_LIST index is negative (-1)\n");

  RValue nine = Num(9);
  list.Insert(6, &nine);  // at count: appends
  ASSERT_EQ(list.m_Size, 7);
  EXPECT_EQ(NumberOf(&list.m_Elements.items[6]), 9);
  list.Insert(8, &nine);  // past count: nothing
  list.Insert(-1, &nine);
  EXPECT_EQ(list.m_Size, 7);
  // Everything moves up by one, so the 7 goes from slot 5 to slot 6. The later Delete(0) brings it
  // back to slot 5.
  list.Insert(0, &nine);
  EXPECT_EQ(NumberOf(&list.m_Elements.items[0]), 9);
  EXPECT_EQ(NumberOf(&list.m_Elements.items[6]), 7);

  list.Delete(0);
  // An index past the count is ignored without an error, so only the first Delete lowers the count
  // from 8 to 7.
  list.Delete(99);
  EXPECT_EQ(list.m_Size, 7);
  EXPECT_EQ(NumberOf(&list.m_Elements.items[5]), 7);
  EXPECT_EQ(NumberOf(&list.m_Elements.items[7]), 0) << "the vacated slot is zeroed";

  // Index 7 equals the count here. Unlike Set, Replace does not grow the list but reports the
  // index and leaves the list as it is.
  list.Replace(7, &nine);
  EXPECT_EQ(call.TakeErrors(), "ds_list_replace :: Trying to access an out-of-bounds index [| 7]");
  list.Replace(0, &nine);
  EXPECT_EQ(NumberOf(&list.m_Elements.items[0]), 9);
  EXPECT_EQ(list.m_Size, 7);
}

TEST_F(DsContainersTest, ListFindsEqualValuesOfOtherKinds) {
  struct {
    const char* what;
    RValue stored;
  } cases[] = {{"int32 3", Int(3)}, {"text 3", objtest::String("3")}, {"within the precision", Num(3 + 1e-9)}};
  for (const auto& c : cases) {
    CDsList list;
    // An unrelated string comes first, so the search has to pass a value that does not match a
    // number and answer 1, not 0.
    RValue other = objtest::String("x");
    list.Add(&other);
    list.Add(&c.stored);
    RValue three = Num(3);
    EXPECT_EQ(list.FindIndex(&three), 1) << c.what;
    RValue four = Num(4);
    EXPECT_EQ(list.FindIndex(&four), -1) << c.what;
    FreeRValue(&other);
  }
  // The stored values belong to the table and are released only after the loop, once the lists
  // holding them are gone.
  for (auto& c : cases) FreeRValue(&c.stored);
}

TEST_F(DsContainersTest, ListShuffleFollowsTheSeedAndSortBothWays) {
  auto fill = [](CDsList& list) {
    for (int32_t i = 0; i < 20; ++i) {
      RValue v = Num(i);
      list.Add(&v);
    }
  };
  auto order = [](const CDsList& list) {
    std::vector<double> out;
    for (int32_t i = 0; i < list.m_Size; ++i) out.push_back(list.m_Elements.items[i].val);
    return out;
  };
  CDsList a, b, one;
  fill(a);
  fill(b);
  // The seed is set again before each shuffle, because the first shuffle moves the random sequence
  // on and the second would then differ.
  Random_SetSeed(42);
  a.Shuffle();
  Random_SetSeed(42);
  b.Shuffle();
  EXPECT_EQ(order(a), order(b));
  RValue v = Num(5);
  one.Add(&v);
  one.Shuffle();
  EXPECT_EQ(order(one), std::vector<double>{5});

  // Sorting starts from a shuffled list, so the descending result cannot come from the original
  // order. -1 sorts downwards, 1 upwards.
  a.Sort(-1);
  std::vector<double> down;
  for (int32_t i = 19; i >= 0; --i) down.push_back(i);
  EXPECT_EQ(order(a), down);
  a.Sort(1);
  EXPECT_EQ(order(a).front(), 0);
}

TEST_F(DsContainersTest, ListClearDestroysMarkedNumbersOnlyAndDropsTheMark) {
  const int32_t zero = DsList_Create();
  const int32_t nested = DsList_Create();
  // The marked string "0" below is a trap: read as a number it would name this list, so the list
  // must have index 0.
  ASSERT_EQ(zero, 0);
  CDsList list;
  RValue marked = Num(nested);
  dstest::AddMarked(&list, &marked, DS_MARK_LIST);
  RValue markedText = objtest::String("0");
  dstest::AddMarked(&list, &markedText, DS_MARK_LIST);
  FreeRValue(&markedText);
  list.Clear();
  EXPECT_EQ(DsList_Get(nested), nullptr) << "the marked number names an owned list";
  EXPECT_NE(DsList_Get(zero), nullptr) << "a marked string names no structure";
  EXPECT_EQ(list.m_Size, 0);
  // Compares the raw kind field, so a mark bit left behind would fail here. The slot can still be
  // read because a cleared list keeps its array, whereas a cleared stack gives it up.
  EXPECT_EQ(list.m_Elements.items[0].kind, static_cast<uint32_t>(VALUE_REAL)) << "no mark survives";
}

TEST_F(DsContainersTest, ListAssignCopiesValuesAndMarks) {
  CDsList source, dest;
  for (int32_t i = 0; i < 3; ++i) {
    RValue v = Num(i);
    source.Add(&v);
  }
  source.MarkElement(1, DS_MARK_MAP);
  RValue text = objtest::String("old");
  // The target starts longer than the source, five strings against three numbers, so that slots 3
  // and 4 have something to release.
  for (int32_t i = 0; i < 5; ++i) dest.Add(&text);
  FreeRValue(&text);
  dest.Assign(&source);
  ASSERT_EQ(dest.m_Size, 3);
  EXPECT_EQ(dest.m_Elements.capacity, source.m_Elements.capacity);
  EXPECT_EQ(dest.m_Elements.items[1].kind, VALUE_REAL | DS_MARK_MAP);
  EXPECT_EQ(dest.m_Elements.items[3].kind, static_cast<uint32_t>(VALUE_REAL)) << "old values past the count released";
  // Assigning a list to itself must not release the values before copying them.
  dest.Assign(&dest);
  EXPECT_EQ(dest.m_Size, 3);
  // A mark makes clearing destroy the structure that the number names. The 1 is just a number here
  // and this test made no map, so both marks are removed before the lists go out of scope.
  source.m_Elements.items[1].kind &= ~DS_MARK_MAP;
  dest.m_Elements.items[1].kind &= ~DS_MARK_MAP;
}

TEST_F(DsContainersTest, StackGrowsBySixteenAndPopsFromTheTop) {
  CDsStack stack;
  // The seventeenth push is the first that does not fit into 16 slots.
  for (int32_t i = 0; i < 17; ++i) {
    RValue v = Num(i);
    stack.Push(&v);
  }
  EXPECT_EQ(stack.m_Elements.capacity, 32);
  EXPECT_EQ(NumberOf(&stack.m_Elements.items[stack.m_Size - 1]), 16);
  CDsStack copy;
  copy.Assign(&stack);
  EXPECT_EQ(copy.m_Size, 17);
  EXPECT_EQ(copy.m_Elements.capacity, 32);
  stack.Clear();
  EXPECT_EQ(stack.m_Size, 0);
  // The array is gone after Clear, so no slot may be read until something is pushed again.
  EXPECT_EQ(stack.m_Elements.items, nullptr);
}

TEST_F(DsContainersTest, QueueCompactsOnlyPastSixteenAndHalfTheTail) {
  CDsQueue queue;
  for (int32_t i = 0; i < 40; ++i) {
    RValue v = Num(i);
    queue.Enqueue(&v);
  }
  for (int32_t i = 0; i < 20; ++i) {
    RValue* slot = queue.Dequeue();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(NumberOf(slot), i) << "FIFO";
    // Dequeue hands out a pointer into the queue's own array, and the caller resets the slot once
    // it has used the value.
    SetRValueReal(slot, 0);
  }
  EXPECT_EQ(queue.m_Head, 20) << "20 of 40: not past half the tail";
  EXPECT_EQ(queue.m_Tail, 40);
  // The head becomes 21, more than half of 40, so the 19 remaining values move to the front. The
  // pointer returned must still show 20 afterwards, although the slots below it have been
  // rewritten.
  RValue* slot = queue.Dequeue();
  EXPECT_EQ(NumberOf(slot), 20) << "the dequeued value survives the compaction";
  EXPECT_EQ(queue.m_Head, 0);
  EXPECT_EQ(queue.m_Tail, 19);
  EXPECT_EQ(queue.Size(), 19);
  EXPECT_EQ(NumberOf(&queue.m_Elements.items[0]), 21);
  // The drain starts at 21 and ends at 40 only if the values 21 to 39 come out in order, none lost
  // or repeated by the move.
  int32_t next = 21;
  while (RValue* s = queue.Dequeue()) EXPECT_EQ(NumberOf(s), next++);
  EXPECT_EQ(next, 40);
  EXPECT_EQ(queue.Dequeue(), nullptr);
  EXPECT_EQ(queue.Size(), 0);

  CDsQueue small;
  for (int32_t i = 0; i < 3; ++i) {
    RValue v = Num(i);
    small.Enqueue(&v);
  }
  small.Dequeue();
  CDsQueue copy;
  // The copy keeps head 1 and tail 3 as they are; it is not packed to start at 0.
  copy.Assign(&small);
  EXPECT_EQ(copy.m_Head, 1);
  EXPECT_EQ(copy.m_Tail, 3);
  small.Clear();
  EXPECT_EQ(small.Size(), 0);
  EXPECT_EQ(small.m_Elements.capacity, 0);
  RValue v = Num(8);
  small.Enqueue(&v);
  // Clear drops the capacity to 0, so the next value has to start the growth again.
  EXPECT_EQ(small.m_Elements.capacity, 16);
}

TEST_F(DsContainersTest, PriorityExtremesTieToTheEarliestEntry) {
  CDsPriority queue;
  const char* names[] = {"a", "b", "c", "d"};
  // "b" and "c" share the lowest priority, 1, and "b" was added first.
  const double priorities[] = {3, 1, 1, 2};
  for (int32_t i = 0; i < 4; ++i) {
    RValue name = objtest::String(names[i]);
    queue.Add(&name, priorities[i]);
    FreeRValue(&name);
  }
  EXPECT_STREQ(RValueStringOrEmpty(queue.FindMin()), "b");
  EXPECT_STREQ(RValueStringOrEmpty(queue.FindMax()), "a");
  RValue out = Num(-1);
  queue.DeleteMin(&out);
  EXPECT_STREQ(RValueStringOrEmpty(&out), "b");
  FreeRValue(&out);
  // Removal fills the gap from the end instead of shifting, so a, b, c, d becomes a, d, c. After a
  // removal, ties therefore follow the position in the array, which may no longer be the order of
  // adding.
  EXPECT_STREQ(RValueStringOrEmpty(&queue.m_Values.items[1]), "d") << "the last entry moves into the gap";
  EXPECT_STREQ(RValueStringOrEmpty(queue.FindMin()), "c");
  EXPECT_EQ(queue.m_Size, 3);

  RValue c = objtest::String("c");
  RValue nine = Num(9);
  queue.ChangePriority(&c, &nine);
  EXPECT_EQ(NumberOf(queue.FindPriority(&c)), 9);
  queue.DeleteValue(&c);
  EXPECT_EQ(queue.FindPriority(&c), nullptr);
  FreeRValue(&c);
  EXPECT_EQ(queue.m_Size, 2);

  CDsPriority ties;
  RValue first = Num(10), second = Num(20);
  ties.Add(&first, 5.0);
  ties.Add(&second, 5.0);
  EXPECT_EQ(NumberOf(ties.FindMax()), 10);
  RValue third = Num(30);
  // The third priority is slightly higher, but a plain greater-than comparison would wrongly
  // prefer it here.
  ties.Add(&third, 5.0 + 1e-9);
  EXPECT_EQ(NumberOf(ties.FindMax()), 10) << "within the precision counts as a tie";

  CDsPriority empty;
  EXPECT_EQ(empty.FindMin(), nullptr);
  RValue none = objtest::String("x");
  // With no entry to remove, the out value is still written: the string is replaced by the number
  // 0.
  empty.DeleteMin(&none);
  EXPECT_EQ(NumberOf(&none), 0);
}

TEST_F(DsContainersTest, PriorityAssignCopiesEveryEntry) {
  CDsPriority source, dest;
  for (int32_t i = 0; i < 20; ++i) {
    RValue v = Num(i);
    source.Add(&v, 20.0 - i);
  }
  RValue v = Num(99);
  // Priority 0 is lower than the source's lowest, 20 - 19 = 1. If this old entry survived the
  // assignment, FindMin would answer 99 instead of 19.
  dest.Add(&v, 0.0);
  dest.Assign(&source);
  EXPECT_EQ(dest.m_Size, 20);
  EXPECT_EQ(NumberOf(dest.FindMin()), 19);
  dest.Clear();
  EXPECT_EQ(dest.FindMin(), nullptr);
}

TEST_F(DsContainersTest, EveryKindKeepsAStructHeldOnlyByItAlive) {
  // Each row gives one container kind the same three steps: store a value, clear, and read the
  // holder. The lambdas capture nothing, so they convert to function pointers and have to find
  // their container through index 0.
  const struct {
    const char* what;
    void (*store)(const RValue* value);
    void (*clear)();
    DsReference* (*holder)();
  } cases[] = {
      {"list", [](const RValue* v) { DsList_Get(0)->Add(v); }, [] { DsList_Get(0)->Clear(); },
       [] { return DsList_Get(0)->m_Holder; }},
      {"stack", [](const RValue* v) { DsStack_Get(0)->Push(v); }, [] { DsStack_Get(0)->Clear(); },
       [] { return DsStack_Get(0)->m_Holder; }},
      {"queue", [](const RValue* v) { DsQueue_Get(0)->Enqueue(v); }, [] { DsQueue_Get(0)->Clear(); },
       [] { return DsQueue_Get(0)->m_Holder; }},
      {"priority", [](const RValue* v) { DsPriority_Get(0)->Add(v, 1.0); }, [] { DsPriority_Get(0)->Clear(); },
       [] { return DsPriority_Get(0)->m_Holder; }},
      {"grid", [](const RValue* v) { DsGrid_Get(0)->Set(1, 1, v); }, [] { DsGrid_Get(0)->Resize(2, 2); },
       [] { return DsGrid_Get(0)->m_Holder; }},
  };
  // The table above has index 0 written into it, so the test must stop if any container gets
  // another one.
  ASSERT_EQ(DsList_Create(), 0);
  ASSERT_EQ(DsStack_Create(), 0);
  ASSERT_EQ(DsQueue_Create(), 0);
  ASSERT_EQ(DsPriority_Create(), 0);
  RValue grid;
  SetRValueUndefined(&grid);
  CreateDsGrid(&grid, 2, 2);
  ASSERT_EQ(RefIndexOf(&grid), 0);
  for (const auto& c : cases) {
    RValue number = Num(1);
    c.store(&number);
    // The holder is created only once a value needs the garbage collector, so storing a number
    // must leave it null.
    EXPECT_EQ(c.holder(), nullptr) << c.what << ": numbers need no holder";
    QVObjectBase* held = gctest::NewStruct();
    RValue value = gctest::StructValue(held);
    c.store(&value);
    ASSERT_NE(c.holder(), nullptr) << c.what;
    GC_Collect(4);
    // The local variable still refers to the struct but does not protect it: after clearing, the
    // same struct is collected while the variable is in scope.
    EXPECT_TRUE(gctest::InTable(held)) << c.what << ": held only by the container";
    c.clear();
    // The holder check is left out for the grid, whose clear step is a resize to the same size.
    // The struct must still become collectable.
    if (std::string(c.what) != "grid") {
      EXPECT_EQ(c.holder(), nullptr) << c.what << ": clearing releases the holder";
    }
    GC_Collect(4);
    EXPECT_FALSE(gctest::InTable(held)) << c.what;
  }
}

}  // namespace
