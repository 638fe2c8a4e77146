// The ds_list, ds_stack, ds_queue and ds_priority builtins called by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "support/ConsoleCapture.h"
#include "support/DsTestSupport.h"
#include "support/ObjectTestSupport.h"

namespace {

// Calls the list, stack, queue and priority functions by name and compares their results, kinds
// and dumps. Each test starts with the functions freshly registered, creates its structures and
// passes their references to later calls, so most steps depend on the contents left by the steps
// before. String arguments stay owned by the fixture until the test is over, while the result
// helpers copy what they need and free the result at once.
RValue Num(double d) { return objtest::Number(d); }

class DsListBuiltinsTest : public dstest::ContainerTest {
 protected:
  void SetUp() override {
    dstest::ContainerTest::SetUp();
    Function_ResetRegistry();
    DS_InitFunctions();
  }
  void TearDown() override {
    // The strings handed out by Str are released here, once no call can use them any more.
    for (RValue& v : texts_) FreeRValue(&v);
    dstest::ContainerTest::TearDown();
    Function_ResetRegistry();
  }
  // A string argument, released after the test.
  RValue Str(const std::string& text) {
    texts_.push_back(objtest::String(text.c_str()));
    // The copy returned shares its string with the entry in texts_, so a caller must not free it.
    return texts_.back();
  }
  std::vector<RValue> texts_;
  // A new structure's reference.
  RValue Create(const char* name) { return call.Call(name, {}); }
  std::string Text(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    // The text is copied out before the result is freed. Other kinds give a marker, so a wrong
    // kind fails the comparison visibly.
    std::string out = GetRValueKind(&r) == VALUE_STRING ? RValueStringOrEmpty(&r) : "<not a string>";
    FreeRValue(&r);
    return out;
  }
  uint32_t Kind(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    const uint32_t kind = GetRValueKind(&r);
    FreeRValue(&r);
    return kind;
  }
};

TEST_F(DsListBuiltinsTest, StacksPopLastInAndQueuesFirstIn) {
  RValue s = Create("ds_stack_create");
  RValue q = Create("ds_queue_create");
  EXPECT_EQ(RefTypeOf(&s), RefKind::DsStack);
  EXPECT_EQ(RefTypeOf(&q), RefKind::DsQueue);
  // One call adds several values in argument order, so 3 ends up on top of the stack and 1 at the
  // head of the queue.
  call.Call("ds_stack_push", {s, Num(1), Num(2), Num(3)});
  call.Call("ds_queue_enqueue", {q, Num(1), Num(2), Num(3)});
  EXPECT_EQ(call.Number("ds_stack_top", {s}), 3);
  EXPECT_EQ(call.Number("ds_queue_head", {q}), 1);
  EXPECT_EQ(call.Number("ds_queue_tail", {q}), 3);
  for (double expected : {3, 2, 1}) EXPECT_EQ(call.Number("ds_stack_pop", {s}), expected);
  for (double expected : {1, 2, 3}) EXPECT_EQ(call.Number("ds_queue_dequeue", {q}), expected);
  // Taking from an empty stack or queue gives undefined, which cannot be confused with a stored
  // number.
  EXPECT_EQ(Kind("ds_stack_pop", {s}), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Kind("ds_queue_dequeue", {q}), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Kind("ds_queue_head", {q}), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Kind("ds_queue_empty", {q}), static_cast<uint32_t>(VALUE_REAL)) << "a number, not a bool";
  EXPECT_EQ(call.Number("ds_stack_empty", {s}), 1);
  EXPECT_EQ(Text("ds_stack_write", {s}), "6700000000000000");

  call.Call("ds_queue_enqueue", {q, Num(7), Num(8)});
  // Removes 7 before the dump is taken. The dump must hold only what is still queued, so the queue
  // read from it has size 1 and head 8.
  call.Call("ds_queue_dequeue", {q});
  const std::string dump = Text("ds_queue_write", {q});
  RValue other = Create("ds_queue_create");
  call.Call("ds_queue_read", {other, Str(dump)});
  EXPECT_EQ(call.Number("ds_queue_size", {other}), 1);
  EXPECT_EQ(call.Number("ds_queue_head", {other}), 8);
  call.Call("ds_stack_read", {s, Str(dump)});
  EXPECT_EQ(call.Number("ds_stack_size", {s}), 0) << "a queue dump leaves a stack";
  call.Call("ds_stack_push", {s, Num(5)});
  // Copying a stack onto itself must keep its element; clearing the target first would empty the
  // source as well.
  call.Call("ds_stack_copy", {s, s});
  EXPECT_EQ(call.Number("ds_stack_size", {s}), 1);

  // Only one stack exists, so the message gives 1 as the limit, not the highest valid index.
  call.Call("ds_stack_size", {Num(99)});
  EXPECT_EQ(call.TakeErrors(), "ds_stack_size argument 1 invalid reference to (ds_stack) - requested 99 max is 1");
}

TEST_F(DsListBuiltinsTest, ListPositionsMarksAndMessages) {
  RValue l = Create("ds_list_create");
  EXPECT_EQ(RefTypeOf(&l), RefKind::DsList);
  call.Call("ds_list_add", {l, Num(3), Str("b"), Num(1)});
  EXPECT_EQ(call.Number("ds_list_size", {l}), 3);
  // The result is a position counted from 0: the number 1 was added third.
  EXPECT_EQ(call.Number("ds_list_find_index", {l, Num(1)}), 2);

  test::ConsoleCapture console;
  // A negative position is reported on the console, while a replace at position 3 of three
  // elements goes to the error list.
  call.Call("ds_list_set", {l, Num(-2), Num(0)});
  EXPECT_TRUE(console.Contains("LIST 0 index is negative (-2)\n"));
  call.Call("ds_list_replace", {l, Num(3), Num(0)});
  EXPECT_EQ(call.TakeErrors(), "ds_list_replace :: Trying to access an out-of-bounds index [| 3]");

  // The post form returns the old value 3 and the pre form the new value 4. The list then holds 4,
  // "b", 1.
  EXPECT_EQ(call.Number("ds_list_set_post", {l, Num(0), Num(9)}), 3);
  EXPECT_EQ(call.Number("ds_list_set_pre", {l, Num(0), Num(4)}), 4);
  EXPECT_EQ(call.Number("ds_list_mark_as_map", {l, Num(5)}), -1) << "outside the list";
  EXPECT_EQ(call.Number("ds_list_mark_as_list", {l, Num(2)}), 1) << "the element without its mark";
  RValue isList = call.Call("ds_list_is_list", {l, Num(2)});
  EXPECT_EQ(GetRValueKind(&isList), static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_TRUE(isList.val != 0);
  // The mark is a bit kept in the stored kind, and reading the element hides it: the value still
  // comes back as a plain number.
  EXPECT_EQ(Kind("ds_list_find_value", {l, Num(2)}), static_cast<uint32_t>(VALUE_REAL));
  // The element would otherwise claim that its value 1 is the index of a nested list. Clearing the
  // bit directly makes it an ordinary number again for the steps below.
  DsList_Get(0)->m_Elements.items[2].kind &= ~DS_MARK_LIST;  // names no list here

  // Removing "b" leaves 4, 1; adding gives 4, 1, 7, 2; sorting with 0 gives 7, 4, 2, 1. Position 0
  // is then 7 and position 3 is 1.
  call.Call("ds_list_delete", {l, Num(1)});
  call.Call("ds_list_add", {l, Num(7), Num(2)});
  call.Call("ds_list_sort", {l, Num(0)});
  EXPECT_EQ(call.Number("ds_list_find_value", {l, Num(0)}), 7) << "descending";
  EXPECT_EQ(call.Number("ds_list_find_value", {l, Num(3)}), 1);

  const std::string before = Text("ds_list_write", {l});
  call.Call("ds_list_read", {l, Str("9101000000000000")});
  EXPECT_EQ(Text("ds_list_write", {l}), before) << "a map dump leaves the list";
  // The source is also the target, so the contents must survive the copy unchanged.
  call.Call("ds_list_copy", {l, l});
  EXPECT_EQ(Text("ds_list_write", {l}), before);
  EXPECT_EQ(call.Number("ds_list_empty", {l}), 0);
  call.Call("ds_list_clear", {l});
  EXPECT_EQ(call.Number("ds_list_empty", {l}), 1);
  call.Call("ds_list_destroy", {l});
  call.Call("ds_list_destroy", {l});
  EXPECT_EQ(call.TakeErrors(), "") << "destroying a freed list is quiet";
}

TEST_F(DsListBuiltinsTest, PriorityQueueExtremes) {
  RValue p = Create("ds_priority_create");
  EXPECT_EQ(RefTypeOf(&p), RefKind::DsPriority);
  // The two functions differ on an empty queue: deleting gives the number 0, finding gives
  // undefined.
  EXPECT_EQ(call.Number("ds_priority_delete_min", {p}), 0) << "empty gives the number 0";
  EXPECT_EQ(Kind("ds_priority_find_min", {p}), static_cast<uint32_t>(VALUE_UNDEFINED));
  const double priorities[] = {3, 1, 1, 2};
  // Adds 10, 11, 12 and 13 with priorities 3, 1, 1 and 2. 11 and 12 tie for the lowest, and the
  // one added first is found and deleted first.
  for (int i = 0; i < 4; ++i) call.Call("ds_priority_add", {p, Num(10 + i), Num(priorities[i])});
  EXPECT_EQ(call.Number("ds_priority_find_min", {p}), 11);
  EXPECT_EQ(call.Number("ds_priority_find_max", {p}), 10);
  EXPECT_EQ(call.Number("ds_priority_delete_min", {p}), 11);
  EXPECT_EQ(call.Number("ds_priority_find_min", {p}), 12);
  // Raising 12 from priority 1 to 9 moves it from the lowest end to the highest, so delete_max now
  // returns it. That leaves 10 and 13.
  call.Call("ds_priority_change_priority", {p, Num(12), Num(9)});
  EXPECT_EQ(call.Number("ds_priority_find_priority", {p, Num(12)}), 9);
  EXPECT_EQ(call.Number("ds_priority_delete_max", {p}), 12);
  EXPECT_EQ(call.Number("ds_priority_size", {p}), 2);
  const std::string dump = Text("ds_priority_write", {p});
  RValue copy = Create("ds_priority_create");
  call.Call("ds_priority_read", {copy, Str(dump)});
  // Reading the dump and writing it again must give the same text, which covers the priorities as
  // well as the values if the dump holds both.
  EXPECT_EQ(Text("ds_priority_write", {copy}), dump);
}

}  // namespace
