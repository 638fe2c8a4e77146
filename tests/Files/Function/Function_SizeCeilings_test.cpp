// Sizes, counts and positions that grow an array, a list, a grid or a buffer
// in one call: read without wrapping, refused past each kind's ceiling with
// the builtin's own message, the container left as it was and no memory
// asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <vector>
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Math.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Host/Heap/Heap.h"
#include "Platform/MemoryManager.h"
#include "support/DsTestSupport.h"
#include "support/Values.h"

namespace {

using test::Real;

// Drives the builtins by name with oversized numbers, then compares the reported text, the
// container's size and the heap's peak counter with what a refusal should leave behind. Calls go
// through the fixture's call object, whose TakeErrors joins the pending reports with a bar and
// empties them, so a check sees what was reported since the last one. Values that must outlive a
// call pass through Keep and are released in TearDown, while results nobody reads pass through Do.
// Some checks call CDsList or Buffer_Create directly, to meet the limit without the script layer
// in between.
class SizeCeilingTest : public dstest::ContainerTest {
 protected:
  void SetUp() override {
    dstest::ContainerTest::SetUp();
    // The registry is emptied before the three groups register, so a test finds these builtins
    // whatever ran before it.
    Function_ResetRegistry();
    Math_InitFunctions();
    DS_InitFunctions();
    Buffer_InitFunctions();
    // Starting from an empty buffer table makes the first buffer of a test index 0; the last test
    // relies on that when it expects index 1 for its second one.
    Buffer_FreeAll();
  }
  void TearDown() override {
    // Kept values are released first, while the buffers that some of them refer to are still in
    // the table.
    for (RValue& v : kept_) FreeRValue(&v);
    Buffer_FreeAll();
    Function_ResetRegistry();
    dstest::ContainerTest::TearDown();
  }
  RValue Keep(RValue v) {
    // TearDown frees the stored copy, so a caller may go on using the returned value but must not
    // free it as well.
    kept_.push_back(v);
    return v;
  }
  void Do(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    FreeRValue(&r);
  }
  // The heap's high-water mark moves by less than this when nothing large was asked for.
  static uint64_t Peak() { return MemoryManager::GetHeapCounters().peakBytes; }
  // 1 MiB leaves room for the test's own small containers and strings, and is far below the
  // smallest refused size, a buffer of just over 1 GiB.
  static constexpr uint64_t kSmall = 1 << 20;
  std::vector<RValue> kept_;
};

TEST_F(SizeCeilingTest, SizesBeyondThe32BitRangeSaturateInsteadOfWrapping) {
  // 4294967297 is 2^32 + 1 and would wrap to 1. Out-of-range numbers stop at the nearer end of the
  // int32 range instead, for reals and 64-bit integers alike; NaN reads as 0, and 7.9 loses its
  // fraction.
  RValue big[] = {Real(4294967297.0), Real(1e10), Real(-1e10), Real(NAN), test::Int64(int64_t{1} << 40), Real(7.9)};
  const int32_t want[] = {INT32_MAX, INT32_MAX, INT32_MIN, 0, INT32_MAX, 7};
  for (size_t i = 0; i < std::size(big); ++i) EXPECT_EQ(QVGSize(big, static_cast<int>(i)), want[i]) << i;
  // Wrapped, these would be small sizes that quietly succeed.
  RValue a = Keep(call.Call("array_create", {Real(3)}));
  // A wrapped size of 1 would have cut the array down to one element, so the length of 3 shows
  // that the refusal came before any change.
  Do("array_resize", {a, Real(4294967297.0)});
  EXPECT_EQ(a.pArray->length, 3);
  // The count is 2^32 + 3, which wrapped would give three elements. A refused creation still
  // answers an array, but an empty one.
  RValue made = Keep(call.Call("array_create", {Real(4294967299.0)}));
  EXPECT_EQ(made.pArray->length, 0);
  RValue grid = call.Call("ds_grid_create", {Real(4294967297.0), Real(2)});
  EXPECT_EQ(RefIndexOf(&grid), -1);
  RValue buffer = Keep(call.Call("buffer_create", {Real(16), Real(BUFFER_GROW), Real(1)}));
  // Seeking is not bound by the 16 bytes the buffer has: the saturated position is accepted and
  // returned, and no report is made for it.
  EXPECT_EQ(call.Number("buffer_seek", {buffer, Real(BUFFER_SEEK_START), Real(4294967297.0)}), INT32_MAX);
  // Both array messages name 2147483647 * 16 = 34359738352 bytes, so the size is saturated first
  // and multiplied in 64 bits afterwards.
  EXPECT_EQ(call.TakeErrors(),
            "Memory allocation failed: Attempting to allocate 34359738352 bytes\n|"
            "Memory allocation failed: Attempting to allocate 34359738352 bytes\n|"
            "ds_grid_create :: invalid ds_grid size (2147483647, 2)");
  // A repeat count past the range meets the text ceiling; below it, nothing
  // and no report.
  struct Repeat {
    RValue count;
    const char* errors;
  };
  const char* const tooLong = "Memory allocation failed: Attempting to allocate 2147483648 bytes\n";
  // Wrapped, the four counts would be 3, 2, 1 and 1, each giving a short string of x. The positive
  // ones saturate to 2147483647 copies, which with the terminator make the 2147483648 bytes of the
  // message.
  const Repeat repeats[] = {{Real(4294967299.0), tooLong},
                            {test::Int64((int64_t{1} << 32) + 2), tooLong},
                            {Real(-4294967295.0), ""},
                            {test::Int64(-(int64_t{1} << 32) + 1), ""}};
  for (const Repeat& r : repeats) {
    RValue text = Keep(test::StringValue("x"));
    RValue repeated = Keep(call.Call("string_repeat", {text, r.count}));
    // The kind is asserted first because the next line reads the string pointer.
    ASSERT_EQ(GetRValueKind(&repeated), VALUE_STRING);
    EXPECT_STREQ(repeated.pRefString->Text(), "") << RValueToReal(&r.count);
    EXPECT_EQ(call.TakeErrors(), r.errors) << RValueToReal(&r.count);
  }
}

TEST_F(SizeCeilingTest, AListPositionAtTheTopOfTheRangeIsRefusedWithoutOverflow) {
  RValue list = call.Call("ds_list_create", {});
  Do("ds_list_add", {list, Real(5)});
  // Storing at index 2147483647 needs a count of one more, which does not fit in int32. The
  // message shows the sum done in wider arithmetic: (2147483647 + 1 + 16) * 16 = 34359738624
  // bytes, where the 16 extra values are room for growth.
  Do("ds_list_set", {list, Real(2147483647.0), Real(1)});
  // This variant answers a value that the caller owns, so it is freed even though the store was
  // refused.
  RValue old = call.Call("ds_list_set_post", {list, Real(2147483647.0), Real(1)});
  FreeRValue(&old);
  EXPECT_EQ(call.Number("ds_list_size", {list}), 1);
  EXPECT_EQ(call.Number("ds_list_find_value", {list, Real(0)}), 5);
  EXPECT_EQ(call.TakeErrors(),
            "Memory allocation failed: Attempting to allocate 34359738624 bytes\n|"
            "Memory allocation failed: Attempting to allocate 34359738624 bytes\n");
  CDsList direct;
  RValue v = Real(1);
  // The same index given to the class itself: a null result signals the refusal, and the size
  // stays 0.
  EXPECT_EQ(direct.Set(INT32_MAX, &v, nullptr), nullptr);
  EXPECT_EQ(direct.m_Size, 0);
  call.TakeErrors();
}

// A list holds exactly the ceiling's count of values: the last index asks the
// heap for the whole block (refused here by the heap, so that the test needs
// no 2 GiB), one more is refused before the heap is asked. Called on the list
// itself, so that the heap's refusal meets that one request.
TEST_F(SizeCeilingTest, AListGrowsToItsCeilingAndNoFurther) {
  struct Case {
    int32_t index;
    bool heapAsked;
    const char* errors;
  };
  // The extra 16 values are trimmed at the ceiling. The last valid index asks for exactly
  // 2147483648 bytes, 134217728 values of 16 bytes. One index further the need itself is too
  // large, and the report gives the untrimmed (134217728 + 17) * 16 = 2147483920.
  const Case cases[] = {
      {int32_t{kDsMaxValues} - 1, true, "Memory allocation failed: Attempting to allocate 2147483648 bytes\n"},
      {int32_t{kDsMaxValues}, false, "Memory allocation failed: Attempting to allocate 2147483920 bytes\n"},
  };
  const uint64_t before = Peak();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    CDsList list;
    RValue v = Real(1);
    // Armed just before the store, so that the refused allocation is the list's own block and not
    // one made by the test around it.
    if (c.heapAsked) host::heap::FailNextAllocations(1);
    EXPECT_EQ(list.Set(c.index, &v, nullptr), nullptr);
    // Disarmed in both cases, so that no pending failure reaches a later allocation.
    host::heap::FailNextAllocations(0);
    EXPECT_EQ(call.TakeErrors(), c.errors);
    EXPECT_EQ(list.m_Size, 0);
  }
  EXPECT_LT(Peak() - before, kSmall);
}

// Each would have asked for gigabytes.
TEST_F(SizeCeilingTest, RequestsPastTheCeilingAreRefusedBeforeAnyMemoryIsAskedFor) {
  // Read before the small containers are made, so their memory counts towards the limit too.
  const uint64_t before = Peak();
  RValue a = Keep(call.Call("array_create", {Real(3)}));
  RValue list = call.Call("ds_list_create", {});
  RValue buffer = Keep(call.Call("buffer_create", {Real(16), Real(BUFFER_GROW), Real(1)}));
  RValue grid = call.Call("ds_grid_create", {Real(4), Real(4)});
  call.TakeErrors();
  struct Case {
    const char* what;
    // The calls are stored and run later in the loop; they capture by reference, so the containers
    // above must outlive the table.
    std::function<void()> call;
    const char* errors;
  };
  const Case cases[] = {
      {"array_create", [&] { Keep(call.Call("array_create", {Real(1e10)})); },
       "Memory allocation failed: Attempting to allocate 34359738352 bytes\n"},
      {"array_create past the ceiling", [&] { Keep(call.Call("array_create", {Real(kScriptArrayMaxLength + 1.0)})); },
       "Memory allocation failed: Attempting to allocate 2147483664 bytes\n"},
      {"array_resize",
       [&] {
         Do("array_resize", {a, Real(3e8)});
       },
       "Memory allocation failed: Attempting to allocate 4800000000 bytes\n"},
      {"array_set far out",
       [&] {
         // Two reports for one call: growing to 300000001 elements is refused first, and the store
         // then finds its index outside the unchanged three.
         Do("array_set", {a, Real(3e8), Real(1)});
       },
       "Memory allocation failed: Attempting to allocate 4800000016 bytes\n|"
       "array_set :: variable Index [300000000] out of range [3]"},
      {"array_insert far out",
       [&] {
         Do("array_insert", {a, Real(1e9), Real(1)});
       },
       "Memory allocation failed: Attempting to allocate 16000000016 bytes\n"},
      {"array_insert of many values past the end",
       [&] {
         // The index alone would fit. Two values placed there need the ceiling plus one element,
         // (134217728 + 1) * 16 = 2147483664 bytes, so the check has to cover the end of the
         // inserted run.
         Do("array_insert", {a, Real(kScriptArrayMaxLength - 1.0), Real(1), Real(2)});
       },
       "Memory allocation failed: Attempting to allocate 2147483664 bytes\n"},
      {"string_repeat",
       [&] {
         Keep(call.Call("string_repeat", {Keep(test::StringValue("x")), Real(1e10)}));
       },
       "Memory allocation failed: Attempting to allocate 2147483648 bytes\n"},
      {"ds_list_set",
       [&] {
         Do("ds_list_set", {list, Real(4e8), Real(1)});
       },
       "Memory allocation failed: Attempting to allocate 6400000272 bytes\n"},
      {"ds_grid_create",
       [&] {
         // Either side is harmless alone; it is the product of 10000000000 cells that is refused.
         Do("ds_grid_create", {Real(100000), Real(100000)});
       },
       "ds_grid_create :: invalid ds_grid size (100000, 100000)"},
      {"ds_grid_resize",
       [&] {
         Do("ds_grid_resize", {grid, Real(1e10), Real(1e10)});
       },
       "ds_grid_resize :: invalid ds_grid size (2147483647, 2147483647)"},
      {"buffer_create",
       [&] {
         Keep(call.Call("buffer_create", {Real(1e10), Real(BUFFER_GROW), Real(1)}));
       },
       "buffer_create: Illegal size 2147483647"},
      {"buffer_create past the ceiling",
       [&] {
         Keep(call.Call("buffer_create", {Real(kBufferMaxSize + 1.0), Real(BUFFER_GROW), Real(1)}));
       },
       "buffer_create: Illegal size 1073741825"},
      {"buffer_resize",
       [&] {
         Do("buffer_resize", {buffer, Real(2147483647.0)});
       },
       "buffer_resize: Illegal size 2147483647"},
      {"a write after a far seek",
       [&] {
         // The seek succeeds and the write pays for it: growing to hold that position is refused
         // through the return code, with no error text.
         Do("buffer_seek", {buffer, Real(BUFFER_SEEK_START), Real(2147483000.0)});
         EXPECT_EQ(call.Number("buffer_write", {buffer, Real(1), Real(7)}), BUFFER_NO_ROOM);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(call.TakeErrors(), c.errors);
  }
  EXPECT_EQ(a.pArray->length, 3);
  EXPECT_EQ(call.Number("ds_list_size", {list}), 0);
  EXPECT_EQ(call.Number("ds_grid_width", {grid}), 4);
  EXPECT_EQ(call.Number("buffer_get_size", {buffer}), 16);
  // Nothing but the four small containers was made.
  RValue next = Keep(call.Call("buffer_create", {Real(8), Real(BUFFER_FIXED), Real(1)}));
  // Index 0 is the first buffer. Getting 1 here proves that the refused creations used up no slot.
  EXPECT_EQ(RefIndexOf(&next), 1);
  EXPECT_LT(Peak() - before, kSmall);
  // The same from C: an extension asking for too much gets no buffer.
  EXPECT_EQ(Buffer_GetByIndex(Buffer_Create(kBufferMaxSize + 1, BUFFER_GROW, 1)), nullptr);
  call.TakeErrors();
}

}  // namespace
