// Raw byte ranges: arrays, copies from memory and between buffers, fills
// and resizing, with the clipping, growing and wrapping of each type.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"
#include "support/ObjectTestSupport.h"

namespace {

RValue Num(double d) { return objtest::Number(d); }

// Takes the whole allocated size, not just the used part, so the tests can also check bytes an
// operation had to leave alone.
std::vector<uint8_t> Bytes(const IBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.size); }

// Consecutive values make each byte reveal its source index: Counting(16, 1) holds 1 to 16, so
// value 5 came from index 4. The element type is a byte, so a count passing 255 restarts at 0.
std::vector<uint8_t> Counting(int n, int from = 0) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), static_cast<uint8_t>(from));
  return v;
}

TEST(IBufferRange, WriteAndReadBytesAtTheEnds) {
  const auto src = Counting(10);
  IBuffer fixed(8, BUFFER_FIXED, 1);
  fixed.position = 6;
  // From position 6 only two of the ten bytes fit into size 8; the result is the number written,
  // not the number asked for.
  EXPECT_EQ(fixed.WriteBytes(src.data(), 1, 10), 2);
  EXPECT_EQ(fixed.position, 8);
  uint8_t out[4] = {};
  EXPECT_EQ(fixed.ReadBytes(out, 4), 0) << "at the end";
  IBuffer grow(4, BUFFER_GROW, 1);
  grow.position = 2;
  // The two numbers multiply: 2 * 5 = 10 bytes from position 2 need a size of 12. WriteBytes grows
  // to just that, while WriteArray below doubles.
  EXPECT_EQ(grow.WriteBytes(src.data(), 2, 5), 10);
  EXPECT_EQ(grow.size, 12) << "exactly what is needed";
  grow.position = 9;
  // A write of nothing at 9 must not pull the used size back from 12: a write can raise it but not
  // lower it.
  EXPECT_EQ(grow.WriteBytes(src.data(), 1, 0), 0);
  EXPECT_EQ(grow.usedSize, 12);
  IBuffer fresh(8, BUFFER_FIXED, 1);
  fresh.position = 5;
  fresh.WriteBytes(src.data(), 1, 0);
  EXPECT_EQ(fresh.usedSize, 5) << "an empty write still raises the used size to the position";
}

TEST(IBufferRange, WriteArrayTakesOnlyBytesAndGrowsByDoubling) {
  const auto src = Counting(6);
  IBuffer fixed(4, BUFFER_FIXED, 1);
  // The element type decides here, not its width: S8 is one byte wide too and is still refused.
  EXPECT_EQ(fixed.WriteArray(BUFFER_S8, src.data(), 1), BUFFER_ONLY_U8);
  EXPECT_EQ(fixed.WriteArray(BUFFER_U8, src.data(), 6), BUFFER_NO_ROOM);
  IBuffer wrap(4, BUFFER_WRAP, 1);
  EXPECT_EQ(wrap.WriteArray(BUFFER_U8, src.data(), 6), BUFFER_NO_ROOM) << "no wrapping here";
  IBuffer grow(4, BUFFER_GROW, 1);
  grow.position = 1;
  // Position 1 plus 6 bytes needs 7, so size 4 doubles once to 8.
  EXPECT_EQ(grow.WriteArray(BUFFER_U8, src.data(), 6), BUFFER_OK);
  EXPECT_EQ(grow.size, 8);
  EXPECT_EQ(grow.position, 7);
  EXPECT_EQ(grow.usedSize, 7);
}

TEST(IBufferRange, CopyFromMemoryClipsGrowsAndWraps) {
  const auto src = Counting(16, 1);
  IBuffer grow(4, BUFFER_GROW, 1);
  // Length -1 means everything from the source offset on. The result is the position after the
  // last byte in the destination, here 2 + 16 = 18, not a byte count. The three flags are grow,
  // wrap the destination and wrap the source.
  EXPECT_EQ(grow.CopyFromMemory(src.data(), 16, 0, -1, 2, true, false, false), 18);
  EXPECT_EQ(grow.size, 18);
  EXPECT_EQ(grow.data[2], 1);
  EXPECT_EQ(grow.data[17], 16);

  IBuffer fixed(8, BUFFER_FIXED, 1);
  // Source offset 4 starts at value 5, and just three of the twelve bytes left fit between 5 and
  // 8.
  EXPECT_EQ(fixed.CopyFromMemory(src.data(), 16, 4, -1, 5, false, false, false), 8);
  EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0, 0, 0, 0, 5, 6, 7}));
  EXPECT_EQ(fixed.usedSize, 8);
  // An offset equal to the size is already refused, both for the destination (8 of 8) and for the
  // source (16 of 16 on the next check).
  EXPECT_EQ(fixed.CopyFromMemory(src.data(), 16, 0, 4, 8, false, false, false), -1) << "offset past the end";
  EXPECT_EQ(fixed.CopyFromMemory(src.data(), 16, 16, 4, 0, false, false, false), -1) << "source offset past its end";
  EXPECT_EQ(fixed.CopyFromMemory(nullptr, 16, 0, 4, 0, false, false, false), -1);

  IBuffer wrap(8, BUFFER_WRAP, 1);
  // Values 1 and 2 go to 6 and 7, then 3, 4 and 5 to 0, 1 and 2. The end position 11 is given
  // modulo 8, so 3.
  EXPECT_EQ(wrap.CopyFromMemory(src.data(), 16, 0, 5, 6, false, true, false), 3);
  EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{3, 4, 5, 0, 0, 0, 1, 2}));
  // A wrapping source continues at its start.
  IBuffer plain(8, BUFFER_FIXED, 1);
  // With a wrapping source, offset -1 is the last byte: index 3, then 0 and 1.
  EXPECT_EQ(plain.CopyFromMemory(src.data(), 4, -1, 3, 0, false, false, true), 3);
  EXPECT_EQ(plain.data[0], 4);
  EXPECT_EQ(plain.data[1], 1);
  EXPECT_EQ(plain.data[2], 2);
}

TEST(IBufferRange, CopyBetweenBuffersHonoursTheUsedPart) {
  IBuffer source(16, BUFFER_FIXED, 1);
  for (int i = 0; i < 16; ++i) source.data[i] = static_cast<uint8_t>(i + 1);
  source.usedSize = 10;
  IBuffer destination(16, BUFFER_FIXED, 1);
  EXPECT_EQ(source.Copy(10, 4, &destination, 0, true), -1) << "nothing used at or after 10";
  EXPECT_EQ(destination.usedSize, 0);
  // Only the start is compared with the used size of 10. Offset 8 passes, and bytes 8 to 11 are
  // copied although 10 and 11 are unused.
  EXPECT_EQ(source.Copy(8, 4, &destination, 0, true), 4) << "the range is not cut to the used part";
  EXPECT_EQ(destination.data[3], 12);
  IBuffer empty(0, BUFFER_FIXED, 1);
  EXPECT_EQ(source.Copy(0, -1, &empty, 0, false), -1);
  EXPECT_EQ(source.Copy(0, 4, nullptr, 0, false), -1);
}

TEST(IBufferRange, FillPlacesByAlignmentOrStride) {
  RValue seven = Num(7);
  IBuffer aligned(8, BUFFER_FIXED, 4);
  // The 0xEE marker tells a gap the fill set to zero from a byte it never touched.
  memset(aligned.data, 0xEE, 8);
  aligned.Fill(0, -1, BUFFER_U8, &seven, -1, true);
  EXPECT_EQ(Bytes(aligned), (std::vector<uint8_t>{7, 0, 0, 0, 7, 0, 0, 0}));
  EXPECT_EQ(aligned.usedSize, 8);

  IBuffer fromOne(8, BUFFER_FIXED, 4);
  memset(fromOne.data, 0xEE, 8);
  // The range is bytes 1 to 6. The first multiple of 4 in it is 4, so 7 goes there; 1 to 3 and 5
  // to 6 are cleared as gaps, and 0 and 7 lie outside.
  fromOne.Fill(1, 6, BUFFER_U8, &seven, -1, true);
  EXPECT_EQ(Bytes(fromOne), (std::vector<uint8_t>{0xEE, 0, 0, 0, 7, 0, 0, 0xEE}));

  IBuffer kept(8, BUFFER_FIXED, 4);
  memset(kept.data, 0xEE, 8);
  kept.Fill(0, -1, BUFFER_U8, &seven, -1, false);
  EXPECT_EQ(Bytes(kept), (std::vector<uint8_t>{7, 0xEE, 0xEE, 0xEE, 7, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(kept.usedSize, 8) << "gaps only raise the used size";

  RValue word = Num(0x04030201);
  IBuffer strided(12, BUFFER_FIXED, 1);
  // A stride of 3 is shorter than the four-byte value, so the byte 4 never shows: 1, 2, 3 repeat
  // from 0, 3, 6 and 9. The last place has just three bytes left and still takes them.
  strided.Fill(0, -1, BUFFER_S32, &word, 3, false);
  EXPECT_EQ(Bytes(strided), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));

  IBuffer tail(6, BUFFER_FIXED, 1);
  memset(tail.data, 0xEE, 6);
  // The second place, 4, has two bytes left for a step of four. They keep their marker even though
  // clearing gaps is on.
  tail.Fill(0, -1, BUFFER_S32, &word, -1, true);
  EXPECT_EQ(Bytes(tail), (std::vector<uint8_t>{1, 2, 3, 4, 0xEE, 0xEE})) << "fewer than n bytes left stay";

  IBuffer wrap(4, BUFFER_WRAP, 1);
  // A wrapping buffer takes a start past its size: offsets 6 to 9 land on 2, 3, 0 and 1.
  wrap.Fill(6, 4, BUFFER_U8, &seven, -1, true);
  EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{7, 7, 7, 7}));

  // An empty text would never move the fill on: it fills nothing.
  RValue empty = objtest::String("");
  IBuffer text(8, BUFFER_FIXED, 1);
  text.Fill(0, -1, BUFFER_TEXT, &empty, -1, true);
  EXPECT_EQ(text.usedSize, 0);
  FreeRValue(&empty);
}

TEST(IBufferRange, ResizeKeepsContentAndRefusesNegativeSizes) {
  IBuffer b(16, BUFFER_GROW, 1);
  for (int i = 0; i < 16; ++i) b.data[i] = static_cast<uint8_t>(i);
  b.position = 12;
  b.usedSize = 14;
  // The used size is cut to the new size, but a position of 12 goes back to 0 rather than to the
  // new end.
  b.Resize(8);
  EXPECT_EQ(b.position, 0);
  EXPECT_EQ(b.usedSize, 8);
  EXPECT_EQ(b.data[7], 7);
  // Growing keeps the eight bytes left and gives zeros after them. The block is the size plus the
  // alignment, 32 + 1.
  b.Resize(32);
  EXPECT_EQ(b.data[7], 7);
  EXPECT_EQ(b.data[20], 0);
  EXPECT_EQ(b.blockSize, 33u);
  b.Resize(-1);
  EXPECT_EQ(b.size, 32);

  uint8_t lent[4] = {9, 9, 9, 9};
  // The buffer starts on memory it does not own. Resize has to move to a block of its own, copy
  // the content and take ownership, since the array on the stack must not be freed.
  CBuffer over(lent, 4, false, BUFFER_GROW, 1);
  over.Resize(8);
  EXPECT_EQ(over.ownsBlock, 1);
  EXPECT_NE(over.data, lent);
  EXPECT_EQ(over.data[3], 9);
  EXPECT_EQ(lent[0], 9) << "lent memory is left alone";
}

TEST(IBufferRange, CopyOutRangeAndMemoryRanges) {
  IBuffer b(8, BUFFER_FIXED, 1);
  for (int i = 0; i < 8; ++i) b.data[i] = static_cast<uint8_t>(i);
  b.usedSize = 6;
  uint8_t* block = nullptr;
  int32_t size = 0;
  // Length -1 runs to the end of the used part, 6 - 4 = 2 bytes, not to the size of 8. The block
  // belongs to the caller, who frees it through MemoryManager.
  EXPECT_EQ(b.CopyOutRange(&block, &size, 4, -1), 1);
  ASSERT_EQ(size, 2);
  EXPECT_EQ(block[0], 4);
  MemoryManager::Free(block);
  EXPECT_EQ(b.CopyOutRange(&block, &size, 9, 3), 1) << "an offset past the used part takes its last byte";
  ASSERT_EQ(size, 1);
  EXPECT_EQ(block[0], 5);
  MemoryManager::Free(block);
  EXPECT_EQ(b.CopyOutRange(nullptr, &size, 0, 1), 0);

  const auto src = Counting(4, 1);
  uint8_t dst[6] = {};
  // Index 2, 3 and then 0 of the source give 3, 4, 1. The result here is a count of bytes, unlike
  // that of CopyFromMemory.
  EXPECT_EQ(Buffer_CopyMemoryRange(dst, 6, src.data(), 4, 2, 3, true), 3);
  EXPECT_EQ(dst[0], 3);
  EXPECT_EQ(dst[2], 1);
  EXPECT_EQ(Buffer_CopyMemoryRange(dst, 6, src.data(), 4, 1, -1, false), 3);
  EXPECT_EQ(Buffer_CopyMemoryRange(dst, 0, src.data(), 4, 0, 1, false), -1);
}

}  // namespace
