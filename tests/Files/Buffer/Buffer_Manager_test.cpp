// The buffer table and the Buffers builtins called by name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Platform/MemoryManager.h"
#include "support/ObjectTestSupport.h"
#include "support/BuiltinCall.h"
#include "support/SlotWork.h"

namespace {

// Calls the buffer builtins by name and checks their results, their reports and the buffers behind
// them, which the tests reach through Buffer_GetByIndex. The table is global: SetUp and TearDown
// empty it, but it keeps its capacity, so messages that name the maximum are built from the
// current value. Tests that need a table of known size swap in an empty record and put the old one
// back. Reports collect in call until TakeErrors() returns them joined by "|" and clears them.
// Holders are imitated by raising a buffer's reference count.
RValue Num(double d) { return objtest::Number(d); }
// Packs the reference kind into the upper 32 bits and the index into the lower 32. The index
// passes through uint32_t first, because a negative one would otherwise be sign-extended over the
// kind.
RValue BufferRef(int32_t index) {
  RValue v;
  v.v64 = static_cast<int64_t>((static_cast<uint64_t>(RefKind::Buffer) << 32) | static_cast<uint32_t>(index));
  v.flags = 0;
  v.kind = VALUE_REF;
  return v;
}

class BufferBuiltinsTest : public ::testing::Test {
 protected:
  // The registry is emptied before the builtins are registered, since the tests rely on exactly
  // one set starting at position 0.
  void SetUp() override {
    Buffer_FreeAll();
    Function_ResetRegistry();
    Buffer_InitFunctions();
  }
  void TearDown() override {
    Buffer_FreeAll();
    Function_ResetRegistry();
  }
  // buffer_create's result as an index; -1 for the failure number.
  int32_t Create(int32_t size, int32_t type, int32_t alignment) {
    RValue r = call.Call("buffer_create", {Num(size), Num(type), Num(alignment)});
    // Success comes back as a reference and failure as a plain number, so the kind has to be
    // tested before either is read.
    if (r.kind == VALUE_REF) {
      EXPECT_EQ(RefTypeOf(&r), RefKind::Buffer);
      return RefIndexOf(&r);
    }
    return static_cast<int32_t>(r.val);
  }
  test::BuiltinCaller call;
};

TEST_F(BufferBuiltinsTest, GroupRegistersFortyFiveNamesInOrder) {
  // ASSERT, because the lines below index the table up to entry 44.
  ASSERT_EQ(g_BuiltinCount, 45);
  EXPECT_STREQ(g_BuiltinTable[0].name, "buffer_create");
  EXPECT_EQ(g_BuiltinTable[0].argc, 3);
  EXPECT_STREQ(g_BuiltinTable[18].name, "buffer_copy_stride");
  EXPECT_EQ(g_BuiltinTable[18].argc, 8);
  EXPECT_STREQ(g_BuiltinTable[44].name, "buffer_decompress");
}

TEST_F(BufferBuiltinsTest, TableStartsAtThirtyTwoDoublesAndReusesSlots) {
  // A fresh table for this test; the process's own comes back afterwards.
  const BufferTableRecord saved = g_BufferTable;
  // Starts from a record without slots, so the first create has to allocate the table and the
  // capacities below do not depend on earlier tests.
  g_BufferTable = BufferTableRecord{};
  for (int i = 0; i < 32; ++i) ASSERT_EQ(Create(1, BUFFER_FIXED, 1), i);
  EXPECT_EQ(g_BufferTable.capacity, 32);
  // Indices 0 to 31 are taken, so the 33rd buffer gets index 32 and forces the table from 32 to 64
  // slots.
  EXPECT_EQ(Create(1, BUFFER_FIXED, 1), 32);
  EXPECT_EQ(g_BufferTable.capacity, 64);
  call.Call("buffer_delete", {Num(5)});
  // The freed slot 5 is taken before the unused slot 33, whatever the type of its former buffer.
  EXPECT_EQ(Create(1, BUFFER_GROW, 1), 5);
  EXPECT_EQ(call.TakeErrors(), "");
  // The buffers go first, then the slot array that points to them, and last the saved record
  // returns. Restoring it earlier would lose the only pointer to this array.
  Buffer_FreeAll();
  MemoryManager::Free(g_BufferTable.slots);
  g_BufferTable = saved;
}

TEST_F(BufferBuiltinsTest, ReservingAnIndexTakesTheSameWorkHoweverManyAreHeld) {
  const BufferTableRecord saved = g_BufferTable;
  g_BufferTable = BufferTableRecord{};
  // Gives the churn helper three things: how to take an index, how to give one back, and a counter
  // of the looks made in the freed slots. Work is judged by that counter and not by time.
  const test::IndexTable buffers{[this] { return Create(1, BUFFER_FIXED, 1); },
                                 [this](int32_t i) { call.Call("buffer_delete", {Num(i)}); },
                                 [] { return g_BufferTable.freed.Looks(); }};
  test::ExpectLinearWork([&buffers](int32_t n) { return test::ChurnWork(buffers, n); }, 2000);
  EXPECT_EQ(call.TakeErrors(), "");
  Buffer_FreeAll();
  EXPECT_EQ(Create(1, BUFFER_FIXED, 1), 0) << "an emptied table starts again at 0";
  // Needed a second time, because the check above has just put a new buffer into the table.
  Buffer_FreeAll();
  MemoryManager::Free(g_BufferTable.slots);
  g_BufferTable = saved;
}

TEST_F(BufferBuiltinsTest, CreateChecksSizeAlignmentAndType) {
  const struct {
    int32_t size, type, alignment;
    const char* message;
  } failures[] = {
      {-1, BUFFER_FIXED, 1, "buffer_create: Illegal size -1"},
      {16, BUFFER_FIXED, 0, "buffer_create: Illegal alignment size 0"},
      {16, BUFFER_FIXED, 1025, "buffer_create: Illegal alignment size 1025"},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(Create(f.size, f.type, f.alignment), -1) << f.message;
    EXPECT_EQ(call.TakeErrors(), f.message);
  }
  // An unknown type is reported, yet the call still returns an index when the report does not
  // leave it. No buffer stands behind that index, so buffer_exists gives 0 and a write reports an
  // illegal index.
  const int32_t index = Create(16, 9, 1);
  EXPECT_EQ(
      call.TakeErrors(),
      "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
  ASSERT_GE(index, 0);
  RValue exists = call.Call("buffer_exists", {BufferRef(index)});
  EXPECT_EQ(exists.val, 0.0);
  EXPECT_EQ(call.Number("buffer_write", {BufferRef(index), Num(BUFFER_U8), Num(1)}), -1);
  EXPECT_EQ(call.TakeErrors(), "Illegal Buffer Index " + std::to_string(index));
  const int32_t fast = Create(4, BUFFER_FAST, 1);
  // The cast gives null for another class, so this checks that the type number chose the right
  // one.
  EXPECT_NE(dynamic_cast<CFastBuffer*>(Buffer_GetByIndex(fast)), nullptr);
}

// A report that leaves the call (a script exception) must not keep the slot
// reserved: the next buffer takes it.
TEST_F(BufferBuiltinsTest, AnUnknownTypeFreesItsSlotEvenWhenTheReportLeavesTheCall) {
  struct Thrown {};
  // Makes a report throw out of Buffer_Create, so whatever has to be undone must be undone before
  // or despite the report.
  Error_SetThrower([](RuntimeErrorThrowInfo&) { throw Thrown{}; });
  int32_t refused = -1;
  EXPECT_THROW(refused = Buffer_Create(16, 9, 1), Thrown);
  // The thrower stays installed until it is replaced; left in place, it would throw from reports
  // in later tests.
  Error_SetThrower(nullptr);
  const int32_t next = Buffer_Create(16, BUFFER_FIXED, 1);
  // SetUp emptied the table, so the refused call had reserved slot 0. A slot still reserved would
  // make this 1.
  EXPECT_EQ(next, 0);
  EXPECT_NE(Buffer_GetByIndex(next), nullptr);
  (void)refused;
}

TEST_F(BufferBuiltinsTest, DeleteRefusesHeldBuffers) {
  const int32_t index = Create(8, BUFFER_FIXED, 1);
  // Stands in for one holder. It is set back to 0 by hand below, which makes the same delete
  // succeed.
  Buffer_GetByIndex(index)->refCount = 1;
  call.Call("buffer_delete", {BufferRef(index)});
  EXPECT_EQ(call.TakeErrors(), "Cannot delete buffer, it's in use by 1 others");
  ASSERT_NE(Buffer_GetByIndex(index), nullptr);
  Buffer_GetByIndex(index)->refCount = 0;
  call.Call("buffer_delete", {BufferRef(index)});
  EXPECT_EQ(Buffer_GetByIndex(index), nullptr);
  // Index 500 lies outside the table, so the argument check answers with the current capacity.
  call.Call("buffer_delete", {Num(500)});
  EXPECT_EQ(call.TakeErrors(), "buffer_delete argument 1 invalid reference to (buffer) - requested 500 max is " +
                                   std::to_string(g_BufferTable.capacity));
}

TEST_F(BufferBuiltinsTest, ReadWritePeekSeekAndSizes) {
  RValue letters = objtest::String("abc");
  EXPECT_EQ(call.Number("buffer_get_type", {letters}), -1) << "no buffer at index 0 yet";
  // Index 0 may also lie outside a table that has never grown.
  ASSERT_FALSE(call.errors.empty());
  // Just the first report is compared, as a second one about index 0 may follow, depending on the
  // table's capacity. The next line throws the rest away.
  EXPECT_EQ(call.errors[0], "buffer_get_type argument 1 incorrect type (string) expecting a Number (QVGI32)");
  call.TakeErrors();
  FreeRValue(&letters);
  const int32_t b = Create(4, BUFFER_FIXED, 1);
  const RValue buf = BufferRef(b);
  EXPECT_EQ(call.Number("buffer_write", {buf, Num(BUFFER_S16), Num(-2)}), 0);
  EXPECT_EQ(call.Number("buffer_tell", {buf}), 2);
  // The position is 2 and the value needs 4 bytes, so it would end at 6 in a fixed buffer of 4.
  // The write returns -2; that is a result code here, not the value written before.
  EXPECT_EQ(call.Number("buffer_write", {buf, Num(BUFFER_S32), Num(1)}), -2);
  EXPECT_EQ(call.Number("buffer_seek", {buf, Num(BUFFER_SEEK_START), Num(0)}), 0);
  EXPECT_EQ(call.Number("buffer_read", {buf, Num(BUFFER_S16)}), -2);
  EXPECT_EQ(call.Number("buffer_seek", {buf, Num(BUFFER_SEEK_END), Num(0)}), 4);
  // The position is 4, just past the last byte: the read gives 0 and reports it.
  EXPECT_EQ(call.Number("buffer_read", {buf, Num(BUFFER_U8)}), 0);
  EXPECT_EQ(call.TakeErrors(), "Attempting to read from outside the buffer, returning 0");
  // Peeking at the same place behaves differently from reading: it gives undefined and makes no
  // report, as the empty error check further down confirms.
  RValue peek = call.Call("buffer_peek", {buf, Num(4), Num(BUFFER_U8)});
  EXPECT_EQ(peek.kind, uint32_t(VALUE_UNDEFINED));
  call.Call("buffer_poke", {buf, Num(3), Num(BUFFER_U8), Num(9)});
  EXPECT_EQ(call.Number("buffer_peek", {buf, Num(3), Num(BUFFER_U8)}), 9);
  EXPECT_EQ(call.Number("buffer_get_size", {buf}), 4);
  EXPECT_EQ(call.Number("buffer_get_type", {buf}), BUFFER_FIXED);
  EXPECT_EQ(call.Number("buffer_get_alignment", {buf}), 1);
  EXPECT_EQ(call.Number("buffer_sizeof", {Num(BUFFER_F64)}), 8);
  // Undefined as the buffer argument gives -1 without a report, unlike the string at the start of
  // this test.
  EXPECT_EQ(call.Number("buffer_get_type", {objtest::Undefined()}), -1);
  EXPECT_EQ(call.TakeErrors(), "");
  RValue address = call.Call("buffer_get_address", {buf});
  EXPECT_EQ(address.kind, uint32_t(VALUE_PTR));
  // The address is that of the block itself, not of a copy.
  EXPECT_EQ(address.ptr, Buffer_GetByIndex(b)->data);
  call.Call("buffer_write", {buf, Num(BUFFER_U8), objtest::Undefined()});
  EXPECT_EQ(call.TakeErrors(), "buffer_write: argument 3 incorrect type (undefined) expecting a Number (QVGR)");
}

TEST_F(BufferBuiltinsTest, UsedSizeOnlyRises) {
  const int32_t b = Create(64, BUFFER_FIXED, 1);
  Buffer_GetByIndex(b)->usedSize = 10;
  // 2 is below the current 10 and changes nothing, while 100 below is cut to the buffer's size of
  // 64.
  call.Call("buffer_set_used_size", {Num(b), Num(2)});
  EXPECT_EQ(call.Number("buffer_get_used_size", {Num(b)}), 10);
  call.Call("buffer_set_used_size", {Num(b), Num(100)});
  EXPECT_EQ(call.Number("buffer_get_used_size", {Num(b)}), 64);
  call.Call("buffer_set_used_size", {Num(b), Num(-1)});
  EXPECT_EQ(call.TakeErrors(), "Illegal size passed to buffer_set_used_size -1");
  // A negative size is reported and leaves the 64 bytes as they are.
  call.Call("buffer_resize", {Num(b), Num(-4)});
  EXPECT_EQ(call.TakeErrors(), "buffer_resize: Illegal size -4");
  EXPECT_EQ(Buffer_GetByIndex(b)->size, 64);
  call.Call("buffer_resize", {Num(b), Num(16)});
  EXPECT_EQ(Buffer_GetByIndex(b)->size, 16);
}

TEST_F(BufferBuiltinsTest, CopyAndCopyStride) {
  const int32_t src = Create(12, BUFFER_FIXED, 1);
  const int32_t dst = Create(8, BUFFER_FIXED, 1);
  IBuffer* s = Buffer_GetByIndex(src);
  for (int i = 0; i < 12; ++i) s->data[i] = static_cast<uint8_t>(i);
  // Writing through data does not move the used size, so it is set by hand to make the 12 bytes
  // count as content.
  s->usedSize = 12;
  call.Call("buffer_copy", {Num(src), Num(0), Num(4), Num(src), Num(0)});
  EXPECT_EQ(call.TakeErrors(), "Source and Destination buffers can't be the same");
  call.Call("buffer_copy", {Num(77), Num(0), Num(4), Num(dst), Num(0)});
  EXPECT_EQ(call.TakeErrors(), "buffer_copy argument 1 invalid reference to (buffer) - requested 77 max is " +
                                   std::to_string(g_BufferTable.capacity) + "|Illegal Source Buffer Index 77");
  // Index 20 lies inside the table but is empty, so one report comes from the lookup. Index 77
  // above lies outside it and gets a second one from the argument check.
  call.Call("buffer_copy", {Num(src), Num(0), Num(4), Num(20), Num(0)});
  EXPECT_EQ(call.TakeErrors(), "Illegal Destination Buffer Index 20");
  // Copies source bytes 2, 3 and 4 to destination bytes 1, 2 and 3.
  call.Call("buffer_copy", {Num(src), Num(2), Num(3), Num(dst), Num(1)});
  IBuffer* d = Buffer_GetByIndex(dst);
  EXPECT_EQ(d->data[1], 2);
  EXPECT_EQ(d->data[3], 4);

  const int32_t packed = Create(6, BUFFER_FIXED, 1);
  // Three elements of 2 bytes are read 4 apart, at 0, 4 and 8, and written 2 apart, at 0, 2 and 4,
  // which leaves no gaps.
  call.Call("buffer_copy_stride", {Num(src), Num(0), Num(2), Num(4), Num(3), Num(packed), Num(0), Num(2)});
  IBuffer* p = Buffer_GetByIndex(packed);
  EXPECT_EQ(std::vector<uint8_t>(p->data, p->data + 6), (std::vector<uint8_t>{0, 1, 4, 5, 8, 9}));
  EXPECT_EQ(p->usedSize, 6);
  const int32_t small = Create(3, BUFFER_FIXED, 1);
  // The second element starts at byte 2 of 3, so its first byte, 4, still fits and its second does
  // not. The copy ends there, within an element.
  call.Call("buffer_copy_stride", {Num(src), Num(0), Num(2), Num(4), Num(3), Num(small), Num(0), Num(2)});
  IBuffer* q = Buffer_GetByIndex(small);
  EXPECT_EQ(std::vector<uint8_t>(q->data, q->data + 3), (std::vector<uint8_t>{0, 1, 4}))
      << "stops at the first outside";
  const int32_t grow = Create(1, BUFFER_GROW, 1);
  // The third element starts at 2 * 3 = 6 and is 2 bytes long, so the buffer has to grow from 1 to
  // 8.
  call.Call("buffer_copy_stride", {Num(src), Num(0), Num(2), Num(4), Num(3), Num(grow), Num(0), Num(3)});
  EXPECT_EQ(Buffer_GetByIndex(grow)->size, 8) << "grown to the farthest element";
  call.Call("buffer_copy_stride", {Num(src), Num(0), Num(-1), Num(4), Num(3), Num(grow), Num(0), Num(3)});
  call.Call("buffer_copy_stride", {Num(src), Num(0), Num(1), Num(4), Num(-3), Num(grow), Num(0), Num(3)});
  EXPECT_EQ(call.TakeErrors(), "Size cannot be a negative number|Count cannot be a negative number");
}

TEST_F(BufferBuiltinsTest, FillSetsAlignedPlacesAndClearsBetween) {
  const int32_t b = Create(8, BUFFER_FIXED, 4);
  IBuffer* buffer = Buffer_GetByIndex(b);
  // Filled with another value first, so that zeros between the elements prove they were cleared
  // and not merely left alone.
  memset(buffer->data, 0xEE, 8);
  // One-byte values in a buffer aligned to 4 land at 0 and 4; bytes 1 to 3 and 5 to 7 become 0.
  call.Call("buffer_fill", {Num(b), Num(0), Num(BUFFER_U8), Num(7), Num(8)});
  EXPECT_EQ(std::vector<uint8_t>(buffer->data, buffer->data + 8), (std::vector<uint8_t>{7, 0, 0, 0, 7, 0, 0, 0}));
}

TEST_F(BufferBuiltinsTest, FreeAllLeavesBuffersHeldByOthersToTheirLastHolder) {
  const int32_t held = Create(8, BUFFER_FIXED, 1);
  IBuffer* buffer = Buffer_GetByIndex(held);
  buffer->refCount = 1;
  // Empties the slot but does not free the object, because its count is still 1. From here the
  // local pointer is the one way to reach it.
  Buffer_FreeAll();
  EXPECT_EQ(Buffer_GetByIndex(held), nullptr) << "a job re-checking by index sees it gone";
  buffer->data[0] = 1;  // still valid memory for its holder
  Buffer_DropRef(buffer);  // the last holder lets go: freed now
  EXPECT_GE(g_BufferTable.capacity, 32) << "the table keeps its size";
}

// A holder (the mixer, the video player, a job) reads the block in place:
// no builtin may move it or free it, and a report that leaves the builtin
// (a script's try) leaves the block as it was too.
TEST_F(BufferBuiltinsTest, AHeldBuffersBlockStaysWhereItIsWhateverTheScriptDoes) {
  const std::string refused = "Cannot resize buffer, it's in use by 1 others";
  struct Case {
    const char* what;
    int32_t type;
    std::function<void(int32_t)> act;
    std::string report;
    bool builtin = true;  // a builtin's report can leave it
  };
  const Case cases[] = {
      {"resize smaller", BUFFER_FIXED,
       [this](int32_t b) { call.Call("buffer_resize", {BufferRef(b), Num(4)}); }, refused},
      {"resize larger", BUFFER_FAST,
       [this](int32_t b) { call.Call("buffer_resize", {BufferRef(b), Num(64)}); }, refused},
      {"a typed write past the end", BUFFER_GROW,
       [this](int32_t b) {
         // Moves to the end of the 16 bytes, so that a 4-byte write would need 20 and the block
         // would have to grow.
         call.Call("buffer_seek", {BufferRef(b), Num(BUFFER_SEEK_START), Num(16)});
         const double written = call.Number("buffer_write", {BufferRef(b), Num(BUFFER_U32), Num(7)});
         // When the report leaves the builtin there is no result to compare, so the code is
         // checked only if the call returned normally.
         if (!call.leaveOnReport) EXPECT_EQ(written, BUFFER_NO_ROOM);
       },
       refused},
      {"a copy that would grow it", BUFFER_GROW,
       [this](int32_t b) {
         const int32_t source = Create(32, BUFFER_FIXED, 1);
         // Marks all 32 bytes as content, so that the copy really needs more than the 16 bytes of
         // the target.
         Buffer_GetByIndex(source)->usedSize = 32;
         call.Call("buffer_copy", {Num(source), Num(0), Num(32), BufferRef(b), Num(0)});
       },
       refused},
      {"a strided copy that would grow it", BUFFER_GROW,
       [this](int32_t b) {
         const int32_t source = Create(32, BUFFER_FIXED, 1);
         // Writing starts at 16, the target's end, so even the first element would need growth.
         call.Call("buffer_copy_stride",
                     {Num(source), Num(0), Num(2), Num(2), Num(8), BufferRef(b), Num(16), Num(8)});
       },
       refused},
      {"bytes from native code", BUFFER_GROW,
       [](int32_t b) {
         Buffer_GetByIndex(b)->position = 16;
         EXPECT_EQ(Buffer_WriteBytesByIndex(b, "more", 4), BUFFER_NO_ROOM);
       },
       refused, false},
      {"its slot freed", BUFFER_FIXED, [](int32_t b) { Buffer_FreeIndex(b); }, "", false},
  };
  for (bool leaves : {false, true}) {
    for (const Case& c : cases) {
      // Leaving on a report is a setting of the builtin caller; cases that call native functions
      // directly would just run the same way twice.
      if (leaves && !c.builtin) continue;
      SCOPED_TRACE(std::string(c.what) + (leaves ? ", the report leaving" : ""));
      const int32_t index = Create(16, c.type, 1);
      IBuffer* buffer = Buffer_GetByIndex(index);
      // Bytes 1 to 16 add up to 136, the sum checked below after the refused action.
      for (int i = 0; i < 16; ++i) buffer->data[i] = static_cast<uint8_t>(i + 1);
      // Raises the count to 1, which is the "1 others" in the expected report.
      Buffer_Hold(buffer);
      const uint8_t* block = buffer->data;
      // Switched on after the buffer has been created and off again before the checks, so it
      // covers the action alone.
      call.leaveOnReport = leaves;
      c.act(index);
      call.leaveOnReport = false;
      EXPECT_EQ(call.TakeErrors(), c.report);
      // An equal size would not be enough: a block moved to a new address would leave the holder
      // reading freed memory.
      EXPECT_EQ(buffer->data, block);
      EXPECT_EQ(buffer->size, 16);
      int sum = 0;
      for (int i = 0; i < 16; ++i) sum += block[i];
      EXPECT_EQ(sum, 136) << "the holder still reads its bytes";
      Buffer_DropRef(buffer);  // freed here when its slot already was
      // Removes the source buffers that some actions create, as well as the tested one if its slot
      // still owns it.
      Buffer_FreeAll();
    }
  }
}

// The holders that write their own buffer do it under the table lock (a
// download, a file load): that growth is kept, as is everyone's growth of a
// buffer nobody holds.
TEST_F(BufferBuiltinsTest, HoldersGrowUnderTheTableLockAndUnheldBuffersAsBefore) {
  const int32_t held = Create(4, BUFFER_GROW, 1);
  IBuffer* buffer = Buffer_GetByIndex(held);
  Buffer_Hold(buffer);
  {
    // The inner braces end the lock before the hold is dropped and the builtin is called.
    MutexScope<LazyMutex> lock(g_BufferTableLock);
    // Eight bytes into a block of 4 make it grow although it is held, which the builtins are
    // refused without the lock.
    EXPECT_GE(buffer->CopyFromMemory("download", 8, 0, -1, 0, true, false, false), 0);
  }
  EXPECT_EQ(buffer->size, 8);
  // The slot still owns the buffer, so dropping the last hold does not free it. It does allow the
  // resize that follows.
  Buffer_DropRef(buffer);
  call.Call("buffer_resize", {BufferRef(held), Num(32)});
  EXPECT_EQ(Buffer_GetByIndex(held)->size, 32);
  EXPECT_EQ(call.TakeErrors(), "");
}

// What the runtime frees by index it frees only while the index still names
// the buffer it made.
TEST_F(BufferBuiltinsTest, FreeIfSameLeavesAnIndexTakenByAnotherBuffer) {
  const int32_t index = Create(4, BUFFER_FIXED, 1);
  // An index can be used again, so the serial number is what identifies this particular buffer; 0
  // means the slot is empty.
  const uint64_t made = Buffer_SerialAt(index);
  EXPECT_NE(made, 0u);
  call.Call("buffer_delete", {BufferRef(index)});
  EXPECT_EQ(Buffer_SerialAt(index), 0u);
  // The test depends on the new buffer getting the same index, so it ends here if that fails.
  ASSERT_EQ(Create(4, BUFFER_FIXED, 1), index);
  // The serial is that of the deleted buffer, so the call refuses and leaves the new one in place.
  // With the current serial it frees it.
  EXPECT_FALSE(Buffer_FreeIfSame(index, made));
  EXPECT_NE(Buffer_GetByIndex(index), nullptr);
  EXPECT_TRUE(Buffer_FreeIfSame(index, Buffer_SerialAt(index)));
  EXPECT_EQ(Buffer_GetByIndex(index), nullptr);
}

TEST_F(BufferBuiltinsTest, CreateFromMemoryLendsOrCopies) {
  uint8_t bytes[4] = {1, 2, 3, 4};
  const int32_t lent = Buffer_CreateFromMemory(bytes, 4, false, BUFFER_FIXED, 3);
  IBuffer* b = Buffer_GetByIndex(lent);
  // The fixed buffer uses the caller's array directly, so the array has to stay valid for as long
  // as the buffer's data is used.
  EXPECT_EQ(b->data, bytes);
  EXPECT_EQ(b->usedSize, 4);
  // The alignment asked for was 3; it is raised to 4, the next power of two.
  EXPECT_EQ(b->alignment, 4);
  const int32_t copied = Buffer_CreateFromMemory(bytes, 4, false, BUFFER_FAST, 1);
  IBuffer* f = Buffer_GetByIndex(copied);
  // A fast buffer gets its own block with the bytes copied in. Its position stays 0, so reading
  // starts at the first byte.
  EXPECT_NE(f->data, bytes);
  EXPECT_EQ(f->data[3], 4);
  EXPECT_EQ(f->usedSize, 4);
  EXPECT_EQ(f->position, 0);
  EXPECT_EQ(Buffer_WriteBytesByIndex(999, bytes, 1), -1);
  EXPECT_EQ(call.TakeErrors(), "Illegal Buffer Index 999");
}

}  // namespace
