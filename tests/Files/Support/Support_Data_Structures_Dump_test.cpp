// The dump format: golden texts, the older layouts, the legacy map text and
// crafted dumps that must be refused without touching the container.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Files/Support/Support_Data_Structures_Dump.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/MemoryManager.h"
#include "support/ConsoleCapture.h"
#include "support/DsTestSupport.h"
#include "support/GCTestSupport.h"
#include "support/ObjectTestSupport.h"

namespace {

// Writes containers to hex text with DsWriteDump, reads text back with DsReadDump and compares
// containers by dumping them again. A dump starts with a version word, a base for the kind plus a
// subversion such as 303 for lists, followed by counts and values. W and NumberValue build such
// text by hand, for exact comparisons, for older layouts and for broken dumps. A refused dump must
// leave the container as it was, except for maps, which may be cleared first. The last test nests
// arrays up to and past the depth limit.
RValue Num(double d) { return objtest::Number(d); }

// The writer's text belongs to the caller and goes back to MemoryManager once copied. A null
// result becomes an empty string, which the depth test takes to mean that nothing was written.
std::string Dump(int32_t kind, const void* container) {
  char* text = DsWriteDump(kind, container);
  std::string out = text != nullptr ? text : "";
  MemoryManager::Free(text);
  return out;
}

// Little-endian hex of a 32-bit word, for building dumps by hand.
std::string W(uint32_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // The lowest byte comes first, but within a byte the high digit leads: 303 is 0x12F and becomes
  // 2F010000.
  for (int i = 0; i < 4; ++i) {
    const uint8_t b = static_cast<uint8_t>(v >> (8 * i));
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
const std::string kOne = "000000000000F03F";  // the double 1.0
// A number is the kind word 0 and the double's eight bytes: 8 + 16 = 24 digits.
std::string NumberValue() { return W(0) + kOne; }

using DsDumpTest = dstest::ContainerTest;

TEST_F(DsDumpTest, GoldenTexts) {
  CDsList list;
  EXPECT_EQ(Dump(DS_KIND_LIST, &list), "2F01000000000000");
  RValue one = Num(1);
  RValue ab = objtest::String("ab");
  list.Add(&one);
  list.Add(&ab);
  // After version and count come kind 0 with the double 1.0, then kind 1, length 2 and the bytes
  // 61 62. The string has no terminator in the dump.
  EXPECT_EQ(Dump(DS_KIND_LIST, &list), "2F0100000200000000000000000000000000F03F01000000020000006162");
  FreeRValue(&ab);
  CDsMap map;
  EXPECT_EQ(Dump(DS_KIND_MAP, &map), "9301000000000000");
  CDsStack stack;
  EXPECT_EQ(Dump(DS_KIND_STACK, &stack), "6700000000000000");
  // A grid writes width and height before its cells. Both cells of a new grid are the number 0.
  CDsGrid grid(1, 2);
  EXPECT_EQ(Dump(DS_KIND_GRID, &grid), W(603) + W(1) + W(2) + W(0) + "0000000000000000" + W(0) + "0000000000000000");
}

TEST_F(DsDumpTest, EveryKindReadsBackWhatItWrote) {
  RValue values[] = {Num(2.5), objtest::String("text"), Num(-1)};
  CDsList list;
  CDsStack stack;
  CDsPriority priority;
  CDsGrid grid(2, 2);
  CDsMap map;
  for (int32_t i = 0; i < 3; ++i) {
    list.Add(&values[i]);
    stack.Push(&values[i]);
    priority.Add(&values[i], static_cast<double>(i));
    // Fills (0,0), (1,0) and (0,1); cell (1,1) keeps its initial value and is written as well.
    grid.Set(i % 2, i / 2, &values[i]);
    RValue key = Num(i);
    map.Add(&key, &values[i]);
  }
  // The list alone gets a fourth element, an int32, to take that kind through the dump too.
  RValue int32;
  SetRValueInt32(&int32, 77);
  list.Add(&int32);
  const struct {
    int32_t kind;
    void* written;
    void* read;
  } cases[] = {
      {DS_KIND_LIST, &list, new CDsList()},
      {DS_KIND_STACK, &stack, new CDsStack()},
      {DS_KIND_PRIORITY, &priority, new CDsPriority()},
      {DS_KIND_GRID, &grid, new CDsGrid(0, 0)},
      {DS_KIND_MAP, &map, new CDsMap()},
  };
  for (const auto& c : cases) {
    const std::string text = Dump(c.kind, c.written);
    ASSERT_TRUE(DsReadDump(c.kind, c.read, text.c_str(), false)) << c.kind;
    // Dumping again and comparing the texts checks every value and its order without a separate
    // comparison for each container.
    EXPECT_EQ(Dump(c.kind, c.read), text) << c.kind;
  }
  // The table holds void pointers, so each must be cast back to its real type for the right
  // destructor to run.
  delete static_cast<CDsList*>(cases[0].read);
  delete static_cast<CDsStack*>(cases[1].read);
  delete static_cast<CDsPriority*>(cases[2].read);
  delete static_cast<CDsGrid*>(cases[3].read);
  delete static_cast<CDsMap*>(cases[4].read);
  for (auto& v : values) FreeRValue(&v);
}

TEST_F(DsDumpTest, QueueDumpRestoresHeadTailAndCapacity) {
  CDsQueue queue;
  for (int32_t i = 0; i < 5; ++i) {
    RValue v = Num(i);
    queue.Enqueue(&v);
  }
  // Dequeue returns a pointer to the slot. Two calls move the head to 2, while the tail stays at
  // 5.
  SetRValueReal(queue.Dequeue(), 0);
  SetRValueReal(queue.Dequeue(), 0);
  const std::string text = Dump(DS_KIND_QUEUE, &queue);
  CDsQueue back;
  ASSERT_TRUE(DsReadDump(DS_KIND_QUEUE, &back, text.c_str(), false));
  EXPECT_EQ(back.m_Head, 2);
  EXPECT_EQ(back.m_Tail, 5);
  EXPECT_EQ(back.m_Elements.capacity, 16);
  // The elements are restored at their old positions rather than moved to the front: index 2 still
  // holds the third value.
  EXPECT_EQ(back.m_Elements.items[2].val, 2);
}

TEST_F(DsDumpTest, UnsupportedKindsAreSkippedBothWaysAndMarksAreNotWritten) {
  CDsList list;
  QVObjectBase* held = gctest::NewStruct();
  RValue s = gctest::StructValue(held);
  list.Add(&s);
  RValue marked = Num(3);
  list.Add(&marked);
  // Marks the plain number 3 as a nested map. The mark is taken off again after the dump, before
  // the list is destroyed with it.
  list.m_Elements.items[1].kind |= DS_MARK_MAP;
  test::ConsoleCapture console;
  const std::string text = Dump(DS_KIND_LIST, &list);
  list.m_Elements.items[1].kind &= ~DS_MARK_MAP;
  EXPECT_TRUE(console.Contains("Attempting to WriteValue for unsupported type 6\n"));
  // The struct leaves just its kind word 6, with no payload. The replace swaps the 16 digits after
  // the number's kind word for those of 3.0.
  EXPECT_EQ(text, W(303) + W(2) + W(6) + NumberValue().replace(8, 16, "0000000000000840"));
  CDsList back;
  ASSERT_TRUE(DsReadDump(DS_KIND_LIST, &back, text.c_str(), false));
  EXPECT_TRUE(console.Contains("Attempting to ReadValue for unsupported type 6\n"));
  ASSERT_EQ(back.m_Size, 2);
  // The unsupported element still fills its slot, as undefined. The count stays 2 and the number
  // keeps index 1.
  EXPECT_EQ(GetRValueKind(&back.m_Elements.items[0]), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(back.m_Elements.items[1].kind, static_cast<uint32_t>(VALUE_REAL)) << "read back as a plain number";
}

TEST_F(DsDumpTest, OlderLayoutsAndLowerCaseDigits) {
  // Subversion 2: a first array count of 1 is a flat array, of 2 two rows.
  const std::string flat = W(302) + W(1) + W(2) + W(1) + W(2) + NumberValue() + NumberValue();
  // Two rows: the first has one number, the second has a length of 0 and must become an empty
  // array, not a missing one.
  const std::string rows = W(302) + W(1) + W(2) + W(2) + W(1) + NumberValue() + W(0);
  CDsList list;
  ASSERT_TRUE(DsReadDump(DS_KIND_LIST, &list, flat.c_str(), false));
  ASSERT_EQ(GetRValueKind(&list.m_Elements.items[0]), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(list.m_Elements.items[0].pArray->length, 2);
  EXPECT_EQ(GetRValueKind(&list.m_Elements.items[0].pArray->items[0]), static_cast<uint32_t>(VALUE_REAL));
  // Reading into the same list replaces what the flat dump put there.
  ASSERT_TRUE(DsReadDump(DS_KIND_LIST, &list, rows.c_str(), false));
  ScriptArray* outer = list.m_Elements.items[0].pArray;
  ASSERT_EQ(outer->length, 2);
  EXPECT_EQ(GetRValueKind(&outer->items[0]), static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(outer->items[1].pArray->length, 0);

  // The legacy request: kind, double, then a text.
  const std::string legacy = W(303) + W(2) + W(0) + kOne + W(0) + W(1) + "0000000000000000" + W(2) + "6162";
  ASSERT_TRUE(DsReadDump(DS_KIND_LIST, &list, legacy.c_str(), true));
  EXPECT_EQ(list.m_Elements.items[0].val, 1);
  EXPECT_STREQ(RValueStringOrEmpty(&list.m_Elements.items[1]), "ab");

  // The Z is no hex digit and ends the text; what stands before it is a complete dump.
  std::string lower = "2f0100000100000000000000000000000000f03fZZ";
  ASSERT_TRUE(DsReadDump(DS_KIND_LIST, &list, lower.c_str(), false)) << "reading stops at the first non-digit";
  EXPECT_EQ(list.m_Size, 1);
  EXPECT_EQ(list.m_Elements.items[0].val, 1);
}

TEST_F(DsDumpTest, LegacyMapText) {
  CDsMap map;
  // Each entry is a type digit, the key and the value, closed by a comma. Type 1 is a text key
  // with a number, 2 the reverse, 0 two numbers. Doubles are written high digit first here:
  // 4004000000000000 is 2.5.
  ASSERT_TRUE(DsReadDump(DS_KIND_MAP, &map, "1:6B6579:4004000000000000,", false));
  RValue key = objtest::String("key");
  ASSERT_NE(map.Find(&key), nullptr);
  EXPECT_EQ(map.Find(&key)->value.val, 2.5);
  FreeRValue(&key);
  ASSERT_TRUE(DsReadDump(DS_KIND_MAP, &map, "0:3FF0:61626,", false) == false) << "an odd number of digits";
  EXPECT_EQ(map.Count(), 0) << "a map is cleared first";
  // A number may leave off its trailing zeros: 3FF0 is filled up to 3FF0000000000000, which is
  // 1.0.
  ASSERT_TRUE(DsReadDump(DS_KIND_MAP, &map, "2:3FF0:616263,", false));
  RValue one = Num(1);
  ASSERT_NE(map.Find(&one), nullptr);
  EXPECT_STREQ(RValueStringOrEmpty(&map.Find(&one)->value), "abc");
  // 4004 with 14 zeros makes 18 digits, two more than a double has.
  EXPECT_FALSE(DsReadDump(DS_KIND_MAP, &map, "0:400400000000000000:00,", false)) << "more than 16 digits";
}

TEST_F(DsDumpTest, CraftedDumpsAreRefusedAndLeaveTheContainer) {
  // One list element holding 200 arrays, each with a single element, around a last value of kind
  // 5. Every count is valid, so the nesting alone is wrong.
  std::string deep = W(303) + W(1);
  for (int i = 0; i < 200; ++i) deep += W(2) + W(1);
  deep += W(5);
  const struct {
    const char* what;
    int32_t kind;
    // Queue words come as tail, head and capacity. 65536 * 65536 is 2^32 and wraps to 0 in 32
    // bits; 0x40000001 * 4 wraps to 4. A check on the wrapped product would let both grids
    // through. Taking a base of 300 from 0x80000050 would go below the smallest 32-bit integer.
    std::string text;
  } cases[] = {
      {"no version", DS_KIND_LIST, ""},
      {"another kind's version", DS_KIND_LIST, W(103) + W(0)},
      {"subversion 4", DS_KIND_LIST, W(304) + W(0)},
      {"version word near the smallest integer", DS_KIND_LIST, W(0x80000050) + W(0)},
      {"huge list count", DS_KIND_LIST, W(303) + W(0x7FFFFFFF) + NumberValue()},
      {"negative count", DS_KIND_LIST, W(303) + W(0xFFFFFFFF)},
      {"huge string", DS_KIND_LIST, W(303) + W(1) + W(1) + W(0x7FFFFFF0) + "6162"},
      {"huge array", DS_KIND_LIST, W(303) + W(1) + W(2) + W(0x10000000)},
      {"deep nesting", DS_KIND_LIST, deep},
      {"huge stack", DS_KIND_STACK, W(103) + W(1000000)},
      {"head past tail", DS_KIND_QUEUE, W(203) + W(1) + W(2) + W(2) + NumberValue() + NumberValue()},
      {"negative head", DS_KIND_QUEUE, W(203) + W(1) + W(0xFFFFFFFF) + W(1) + NumberValue()},
      {"tail past capacity", DS_KIND_QUEUE, W(203) + W(3) + W(0) + W(1) + NumberValue()},
      {"huge queue", DS_KIND_QUEUE, W(203) + W(0) + W(0) + W(0x40000000)},
      {"huge grid", DS_KIND_GRID, W(603) + W(65536) + W(65536) + NumberValue()},
      {"grid product past 32 bits", DS_KIND_GRID, W(603) + W(0x40000001) + W(4)},
      {"cut string in a list", DS_KIND_LIST, W(303) + W(2) + W(1) + W(2) + "6162"},
      {"huge priority", DS_KIND_PRIORITY, W(503) + W(0x20000000)},
      {"huge map", DS_KIND_MAP, W(403) + W(0x7FFFFFFF)},
  };
  for (const auto& c : cases) {
    CDsList list;
    CDsStack stack;
    CDsQueue queue;
    CDsGrid grid(2, 1);
    CDsPriority priority;
    CDsMap map;
    // Each container but the map starts with one entry, so a reader that clears or half fills it
    // before refusing changes the second dump.
    RValue seven = Num(7);
    list.Add(&seven);
    stack.Push(&seven);
    queue.Enqueue(&seven);
    grid.Set(1, 0, &seven);
    priority.Add(&seven, 1.0);
    void* target = nullptr;
    switch (c.kind) {
      case DS_KIND_LIST: target = &list; break;
      case DS_KIND_STACK: target = &stack; break;
      case DS_KIND_QUEUE: target = &queue; break;
      case DS_KIND_GRID: target = &grid; break;
      case DS_KIND_PRIORITY: target = &priority; break;
      default: target = &map; break;
    }
    const std::string before = Dump(c.kind, target);
    EXPECT_FALSE(DsReadDump(c.kind, target, c.text.c_str(), false)) << c.what;
    // Reading a map clears it first, so for maps the refusal itself is all that is checked.
    if (c.kind != DS_KIND_MAP) {
      EXPECT_EQ(Dump(c.kind, target), before) << c.what << ": unchanged";
    }
  }
}

// An array nested `levels` deep: the outermost holds the next, the innermost
// the number 1.
RValue Nested(int32_t levels) {
  // With 0 levels the plain number comes back. Each round wraps the value so far in a new array.
  RValue inner = Num(1);
  for (int32_t i = 0; i < levels; ++i) {
    RValue outer = gctest::NewArray();
    gctest::SetElement(&outer, 0, inner);
    // The array keeps its own reference to the element, so the local one is released here and the
    // result owns the whole chain.
    FreeRValue(&inner);
    inner = outer;
  }
  return inner;
}

// Every writer stops at the depth the reader accepts: nesting it reads back
// is written as before; deeper nesting, and an array that holds itself
// (which nested without end), is reported and written as no text.
TEST_F(DsDumpTest, WritersStopAtTheDepthTheReaderAccepts) {
  RValue selfHolding = gctest::NewArray();
  gctest::SetElement(&selfHolding, 0, Num(1));
  // The array now refers to itself, so a writer without a limit would never reach an innermost
  // value.
  gctest::SetElement(&selfHolding, 1, selfHolding);
  // A list's element is at depth 0, so the number inside kDsDumpMaxDepth
  // arrays is the deepest value a dump can hold.
  RValue deepest = Nested(kDsDumpMaxDepth);
  // One more array puts the number one level below the limit.
  RValue tooDeep = Nested(kDsDumpMaxDepth + 1);
  const struct {
    const char* what;
    const RValue* value;
    bool written;
  } values[] = {
      {"deepest", &deepest, true}, {"one level deeper", &tooDeep, false}, {"holds itself", &selfHolding, false}};
  const struct {
    int32_t kind;
    // The script function's name, which opens the error text that the writer reports.
    const char* name;
  } kinds[] = {{DS_KIND_LIST, "ds_list_write"},   {DS_KIND_STACK, "ds_stack_write"},
               {DS_KIND_QUEUE, "ds_queue_write"}, {DS_KIND_MAP, "ds_map_write"},
               {DS_KIND_GRID, "ds_grid_write"},   {DS_KIND_PRIORITY, "ds_priority_write"}};
  for (const auto& v : values) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(v.what) + " in " + k.name);
      CDsList list;
      CDsStack stack;
      CDsQueue queue;
      CDsGrid grid(1, 1);
      CDsPriority priority;
      CDsMap map;
      // All six containers get the value in each round, though only the one picked by k.kind is
      // dumped. This keeps the setup the same for every kind.
      RValue key = Num(0);
      list.Add(v.value);
      stack.Push(v.value);
      queue.Enqueue(v.value);
      grid.Set(0, 0, v.value);
      priority.Add(v.value, 1.0);
      map.Add(&key, v.value);
      void* target = k.kind == DS_KIND_LIST    ? static_cast<void*>(&list)
                     : k.kind == DS_KIND_STACK ? static_cast<void*>(&stack)
                     : k.kind == DS_KIND_QUEUE ? static_cast<void*>(&queue)
                     : k.kind == DS_KIND_GRID  ? static_cast<void*>(&grid)
                     : k.kind == DS_KIND_MAP   ? static_cast<void*>(&map)
                                               : static_cast<void*>(&priority);
      const std::string text = Dump(k.kind, target);
      if (!v.written) {
        EXPECT_EQ(text, "");
        // One report and no more: the nested calls must not each add their own on the way out.
        EXPECT_EQ(call.TakeErrors(), std::string(k.name) + ": value nests too deeply");
        continue;
      }
      EXPECT_EQ(call.TakeErrors(), "");
      EXPECT_NE(text, "");
      void* back = k.kind == DS_KIND_LIST    ? static_cast<void*>(new CDsList())
                   : k.kind == DS_KIND_STACK ? static_cast<void*>(new CDsStack())
                   : k.kind == DS_KIND_QUEUE ? static_cast<void*>(new CDsQueue())
                   : k.kind == DS_KIND_GRID  ? static_cast<void*>(new CDsGrid(0, 0))
                   : k.kind == DS_KIND_MAP   ? static_cast<void*>(new CDsMap())
                                             : static_cast<void*>(new CDsPriority());
      // A failed EXPECT lets the round go on, so the container made above is still deleted by the
      // switch below.
      EXPECT_TRUE(DsReadDump(k.kind, back, text.c_str(), false));
      EXPECT_EQ(Dump(k.kind, back), text);
      switch (k.kind) {
        case DS_KIND_LIST: delete static_cast<CDsList*>(back); break;
        case DS_KIND_STACK: delete static_cast<CDsStack*>(back); break;
        case DS_KIND_QUEUE: delete static_cast<CDsQueue*>(back); break;
        case DS_KIND_GRID: delete static_cast<CDsGrid*>(back); break;
        case DS_KIND_MAP: delete static_cast<CDsMap*>(back); break;
        default: delete static_cast<CDsPriority*>(back); break;
      }
    }
  }
  // The self reference is the array's own; drop it so the array can go.
  SetRValueReal(&selfHolding.pArray->items[1], 0);
  FreeRValue(&selfHolding);
  // Each of these two holds the outermost array, and releasing it releases the arrays inside in
  // turn.
  FreeRValue(&deepest);
  FreeRValue(&tooDeep);
}

}  // namespace
