// Binary buffers: alignment, the three end behaviours, typed encodings and
// the string routines.
#include "Files/Buffer/IBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/RefString.h"
#include "support/ObjectTestSupport.h"

namespace {

RValue Num(double d) { return objtest::Number(d); }

// Does no range check: from + n has to stay within the buffer's size.
std::vector<uint8_t> Bytes(const IBuffer& b, int32_t from, int32_t n) {
  return std::vector<uint8_t>(b.data + from, b.data + from + n);
}

TEST(IBuffer, AlignmentRoundsUpToAPowerOfTwoWithinRange) {
  // Requests below 1 become 1, others round up to the next power of two (3 to 4, 100 to 128), and
  // 1024 is the ceiling, so 5000 gives 1024.
  const struct {
    int32_t requested, expected;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {1000, 1024}, {5000, 1024}, {-7, 1}};
  for (const auto& c : cases) {
    IBuffer b(16, BUFFER_FIXED, c.requested);
    EXPECT_EQ(b.alignment, c.expected) << c.requested;
    // The start of the data is itself aligned in memory, not just the positions counted from it.
    // The block is larger than the size by one alignment, for example 16 + 4 = 20.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % static_cast<uintptr_t>(c.expected), 0u) << c.requested;
    EXPECT_EQ(b.blockSize, static_cast<uint32_t>(16 + c.expected));
  }
}

TEST(IBuffer, TypedWritesLandOnAlignedPositionsAndReadBack) {
  // With alignment 4 the byte goes to 0, position 1 rounds up to 4 for the int32, and position 8
  // needs no rounding. Padding is added before a value, not after it, so the used size ends at 9
  // and not at 12.
  IBuffer b(16, BUFFER_FIXED, 4);
  RValue one = Num(7), two = Num(-2), three = Num(9);
  ASSERT_EQ(b.Write(BUFFER_U8, &one), BUFFER_OK);
  ASSERT_EQ(b.Write(BUFFER_S32, &two), BUFFER_OK);
  ASSERT_EQ(b.Write(BUFFER_U8, &three), BUFFER_OK);
  EXPECT_EQ(b.data[0], 7);
  EXPECT_EQ(Bytes(b, 4, 4), (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(b.data[8], 9);
  EXPECT_EQ(b.usedSize, 9);

  // Reading has to round positions the same way as writing; otherwise the second value would be
  // taken from byte 1.
  b.Seek(BUFFER_SEEK_START, 0);
  RValue out = Num(0);
  ASSERT_EQ(b.Read(BUFFER_U8, &out), BUFFER_OK);
  EXPECT_EQ(out.kind, uint32_t(VALUE_INT32));
  EXPECT_EQ(out.v32, 7);
  ASSERT_EQ(b.Read(BUFFER_S32, &out), BUFFER_OK);
  EXPECT_EQ(out.v32, -2);
  ASSERT_EQ(b.Read(BUFFER_U8, &out), BUFFER_OK);
  EXPECT_EQ(out.v32, 9);
  EXPECT_EQ(b.position, 9);
}

TEST(IBuffer, ReadsGiveTheKindOfTheirType) {
  // The kind picks the column that is compared: real for VALUE_REAL, word for the integer kinds. A
  // U32 comes back as int64 because 4294967295 does not fit an int32, and a U64 with its top bit
  // set keeps its bits in a signed word.
  const struct {
    int32_t type;
    std::vector<uint8_t> bytes;
    uint32_t kind;
    double real;
    int64_t word;
  } cases[] = {
      {BUFFER_U32, {0xFF, 0xFF, 0xFF, 0xFF}, VALUE_INT64, 0, 4294967295LL},
      {BUFFER_S32, {0xFF, 0xFF, 0xFF, 0xFF}, VALUE_INT32, 0, -1},
      {BUFFER_S8, {0x80}, VALUE_INT32, 0, -128},
      {BUFFER_U16, {0x34, 0x12}, VALUE_INT32, 0, 0x1234},
      {BUFFER_S16, {0xFE, 0xFF}, VALUE_INT32, 0, -2},
      {BUFFER_BOOL, {1}, VALUE_INT32, 0, 1},
      {BUFFER_F32, {0x00, 0x00, 0xC0, 0x3F}, VALUE_REAL, 1.5, 0},
      {BUFFER_F64, {0, 0, 0, 0, 0, 0, 0x04, 0x40}, VALUE_REAL, 2.5, 0},
      {BUFFER_U64, {1, 0, 0, 0, 0, 0, 0, 0x80}, VALUE_INT64, 0, static_cast<int64_t>(0x8000000000000001ull)},
  };
  for (const auto& c : cases) {
    IBuffer b(8, BUFFER_FIXED, 1);
    // The bytes are placed directly, lowest first, so the decoding is checked without relying on
    // Write.
    memcpy(b.data, c.bytes.data(), c.bytes.size());
    RValue out = Num(0);
    ASSERT_EQ(b.Read(c.type, &out), BUFFER_OK) << c.type;
    EXPECT_EQ(out.kind, c.kind) << c.type;
    if (c.kind == VALUE_REAL) {
      EXPECT_EQ(out.val, c.real) << c.type;
    } else if (c.kind == VALUE_INT32) {
      EXPECT_EQ(out.v32, c.word) << c.type;
    } else {
      EXPECT_EQ(out.v64, c.word) << c.type;
    }
  }
}

TEST(IBuffer, FixedBufferRefusesWritesThatDoNotFit) {
  IBuffer b(4, BUFFER_FIXED, 1);
  b.Seek(BUFFER_SEEK_START, 2);
  RValue v = Num(1);
  // Position 2 plus four bytes passes the size of 4. A refused write must leave position and used
  // size alone, so nothing is half written.
  EXPECT_EQ(b.Write(BUFFER_S32, &v), BUFFER_NO_ROOM);
  EXPECT_EQ(b.position, 2);
  EXPECT_EQ(b.usedSize, 0);
  // Seeking to the very end is allowed, but no byte fits there.
  b.Seek(BUFFER_SEEK_START, 4);
  EXPECT_EQ(b.Write(BUFFER_U8, &v), BUFFER_NO_ROOM);
}

TEST(IBuffer, GrowBufferDoublesPastThePosition) {
  // Doubling zero would stay zero, so an empty buffer starts from 4.
  IBuffer empty(0, BUFFER_GROW, 1);
  RValue v = Num(5);
  ASSERT_EQ(empty.Write(BUFFER_U8, &v), BUFFER_OK);
  EXPECT_EQ(empty.size, 4);
  EXPECT_EQ(empty.data[0], 5);

  IBuffer b(4, BUFFER_GROW, 1);
  b.Seek(BUFFER_SEEK_START, 4);
  RValue text = objtest::String("12345678");  // 9 bytes with the terminator
  // Position 4 plus 9 bytes needs 13, so the size doubles twice, from 4 to 8 to 16.
  ASSERT_EQ(b.Write(BUFFER_STRING, &text), BUFFER_OK);
  EXPECT_EQ(b.size, 16);
  EXPECT_EQ(b.position, 13);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data + 4)), "12345678");
  FreeRValue(&text);
}

TEST(IBuffer, WrapBufferCarriesTheAlignmentPhaseAcrossTheEnd) {
  // Size 5 is no multiple of the alignment 4, so positions shift against the alignment at each
  // pass. The int32 fills 4, 0, 1 and 2 and ends at 3. The phase 5 mod 4 = 1 records the shift: 3
  // + 1 = 4 is aligned, so the next byte goes to 3 without padding. From the position alone it
  // would move on to 4.
  IBuffer b(5, BUFFER_WRAP, 4);
  b.Seek(BUFFER_SEEK_START, 4);
  RValue v = Num(static_cast<double>(0x04030201));
  ASSERT_EQ(b.Write(BUFFER_S32, &v), BUFFER_OK);
  EXPECT_EQ(b.data[4], 1);
  EXPECT_EQ(Bytes(b, 0, 3), (std::vector<uint8_t>{2, 3, 4}));
  EXPECT_EQ(b.position, 3);
  EXPECT_EQ(b.alignPhase, 1);
  RValue one = Num(9);
  ASSERT_EQ(b.Write(BUFFER_U8, &one), BUFFER_OK);  // 3 + phase 1 is aligned
  EXPECT_EQ(b.data[3], 9);
}

TEST(IBuffer, StringReadWithoutTerminatorStopsAtTheEnd) {
  IBuffer b(3, BUFFER_FIXED, 1);
  memcpy(b.data, "abc", 3);
  RValue out = Num(0);
  // The missing terminator is still counted, so the position becomes 4, one past the size of 3.
  ASSERT_EQ(b.Read(BUFFER_STRING, &out), BUFFER_OK);
  EXPECT_STREQ(out.pRefString->text, "abc");
  EXPECT_EQ(b.position, 4);
  // From position 4 the eight-byte read cannot succeed. The result variable then holds the real
  // -3.0 instead of its former text.
  ASSERT_EQ(b.Read(BUFFER_F64, &out), BUFFER_BAD_TYPE);  // frees the string
  EXPECT_EQ(out.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(out.val, -3.0);
}

TEST(IBuffer, NullStringIsStoredAsTheByte04) {
  IBuffer b(8, BUFFER_GROW, 1);
  // A null text is written as the byte 0x04 and a terminator. Reading does not turn it back:
  // ReadString gives the one-character text "\x04", a block the caller frees.
  ASSERT_EQ(b.WriteString(nullptr), BUFFER_OK);
  EXPECT_EQ(Bytes(b, 0, 2), (std::vector<uint8_t>{0x04, 0x00}));
  EXPECT_EQ(b.scratch.kind, uint32_t(VALUE_UNDEFINED));
  b.Seek(BUFFER_SEEK_START, 0);
  char* text = b.ReadString();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "\x04");
  MemoryManager::Free(text);
}

TEST(IBuffer, SeekBases) {
  // From the end, the offset counts backwards: 10 - 3 = 7, and -5 would give 15, which is cut to
  // 10. Relative -20 from 3 is -17: a fixed buffer stops at 0, a wrapping one gives -17 + 20 = 3.
  // A relative move forward is not cut, so 23 lies past the size. An unknown base such as 7 leaves
  // the position as it was.
  const struct {
    int32_t type, start, base, offset, expected;
  } cases[] = {
      {BUFFER_FIXED, 0, BUFFER_SEEK_END, 3, 7},
      {BUFFER_FIXED, 0, BUFFER_SEEK_END, -5, 10},
      {BUFFER_FIXED, 3, BUFFER_SEEK_RELATIVE, -20, 0},
      {BUFFER_WRAP, 3, BUFFER_SEEK_RELATIVE, -20, 3},
      {BUFFER_FIXED, 3, BUFFER_SEEK_RELATIVE, 20, 23},
      {BUFFER_FIXED, 3, BUFFER_SEEK_START, -1, 0},
      {BUFFER_FIXED, 3, 7, 5, 3},
  };
  for (const auto& c : cases) {
    IBuffer b(10, c.type, 1);
    b.position = c.start;
    EXPECT_EQ(b.Seek(c.base, c.offset), c.expected) << c.type << " " << c.base << " " << c.offset;
    EXPECT_EQ(b.position, c.expected);
  }
}

TEST(IBuffer, PeekAndPokeLeaveThePositionAndRespectTheEnd) {
  IBuffer fixed(4, BUFFER_FIXED, 1);
  RValue v = Num(0x0201);
  fixed.Poke(3, BUFFER_U16, &v);  // does not fit
  EXPECT_EQ(fixed.usedSize, 0);
  // Poke raises the used size to 2 + 2 = 4 although the position stays at 0.
  fixed.Poke(2, BUFFER_U16, &v);
  EXPECT_EQ(Bytes(fixed, 2, 2), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(fixed.usedSize, 4);
  EXPECT_EQ(fixed.position, 0);
  // The starting value 42 shows whether Peek wrote anything; a refused Peek leaves the variable
  // alone.
  RValue out = Num(42);
  fixed.Peek(3, BUFFER_U16, &out);
  EXPECT_EQ(out.val, 42.0);  // out of range: unchanged
  fixed.Peek(2, BUFFER_U16, &out);
  EXPECT_EQ(out.v32, 0x0201);

  IBuffer wrap(4, BUFFER_WRAP, 1);
  // A value may be split by the end: its low byte goes to 3 and its high byte to 0.
  wrap.Poke(3, BUFFER_U16, &v);
  EXPECT_EQ(wrap.data[3], 1);
  EXPECT_EQ(wrap.data[0], 2);
}

TEST(IBuffer, RawBytesCutToAFixedBufferAndWrapRound) {
  const uint8_t src[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  IBuffer fixed(8, BUFFER_FIXED, 1);
  fixed.position = 6;
  EXPECT_EQ(fixed.WriteBytes(src, 1, 10), 2);
  EXPECT_EQ(fixed.position, 8);

  IBuffer wrap(8, BUFFER_WRAP, 1);
  wrap.position = 6;
  // More bytes than the buffer holds are still all counted. The position is (6 + 10) mod 8 = 0.
  EXPECT_EQ(wrap.WriteBytes(src, 1, 10), 10);
  EXPECT_EQ(wrap.position, 0);
  // Bytes 0 and 1 went to 6 and 7 first; bytes 2 to 9 then filled 0 to 7.
  EXPECT_EQ(Bytes(wrap, 0, 8), (std::vector<uint8_t>{2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(IBuffer, DecRefBelowZeroIsReported) {
  test::ConsoleCapture capture;
  IBuffer b(1, BUFFER_FIXED, 1);
  // A new buffer has count 0. The call reports the problem and still lowers the count to -1, and
  // the buffer stays readable.
  b.DecRef();
  EXPECT_EQ(b.refCount, -1);
  EXPECT_NE(test::ConsoleCapture::Text().find("Decrementing buffer ref count to less than zero\n"), std::string::npos);
}

TEST(IBuffer, WriteInt32HelpersStoreSigned32BitNumbers) {
  IBuffer b(8, BUFFER_GROW, 1);
  Buffer_WriteInt32(&b, -5);
  // The bool helper stores the number it is given: 7 stays 7 and does not become 1.
  Buffer_WriteBoolInt32(&b, 7);
  int32_t a, c;
  memcpy(&a, b.data, 4);
  memcpy(&c, b.data + 4, 4);
  EXPECT_EQ(a, -5);
  EXPECT_EQ(c, 7);
}

TEST(IBuffer, ContainsAddressLooksAtTheLiveBuffersOfTheTable) {
  IBuffer b(8, BUFFER_FIXED, 1);
  IBuffer* slots[2] = {nullptr, &b};
  // The table is global and will point at this function's stack, so the old record has to be put
  // back before returning. The checks in between are EXPECT, which carry on after a failure; an
  // ASSERT would return early and skip the restore.
  const BufferTableRecord saved = g_BufferTable;
  g_BufferTable.slots = slots;
  g_BufferTable.capacity = 2;
  EXPECT_TRUE(Buffer_ContainsAddress(b.data));
  // The range ends before data + size: 7 is inside and 8 is not. The empty slot 0 is passed over
  // on the way.
  EXPECT_TRUE(Buffer_ContainsAddress(b.data + 7));
  EXPECT_FALSE(Buffer_ContainsAddress(b.data + 8));
  EXPECT_EQ(Buffer_GetByIndex(1), &b);
  EXPECT_EQ(Buffer_GetByIndex(2), nullptr);
  // A table without slots must give false rather than be read.
  g_BufferTable.slots = nullptr;
  g_BufferTable.capacity = 0;
  EXPECT_FALSE(Buffer_ContainsAddress(b.data));
  g_BufferTable = saved;
}

}  // namespace
