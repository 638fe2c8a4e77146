// What the network code relies on of the buffer table: a fixed buffer over a
// received packet, grow buffers that enlarge on writes past their end, fast
// buffers, seeking, and freeing by index.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"
#include "support/Values.h"

namespace {

// Creates buffers through the table's index functions, drives them through the IBuffer pointer
// behind each index, and frees them again. The index is the handle: a lookup gives the pointer
// while the buffer lives and null once it is freed. Both tests also settle who owns the bytes
// passed in.
TEST(BufferServices, AFixedBufferOverMemoryLendsItAndRefusesWritesPastItsEnd) {
  uint8_t packet[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int32_t index = Buffer_CreateFromMemory(packet, 8, false, BUFFER_FIXED, 1);
  ASSERT_GE(index, 0);
  IBuffer* b = Buffer_GetByIndex(index);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->data, packet) << "not owned: the packet itself";
  EXPECT_EQ(b->size, 8);
  EXPECT_EQ(b->type, BUFFER_FIXED);
  RValue v = test::Real(0x01020304);
  EXPECT_EQ(b->Write(BUFFER_U32, &v), BUFFER_OK);
  EXPECT_EQ(b->position, 4);
  EXPECT_EQ(b->Seek(BUFFER_SEEK_END, 0), 8);
  // The end offset is subtracted: 8 - 10 = -2, which is clamped to 0.
  EXPECT_EQ(b->Seek(BUFFER_SEEK_END, 10), 0) << "back from the end, clamped at the start";
  EXPECT_EQ(b->Seek(BUFFER_SEEK_RELATIVE, -3), 0);
  EXPECT_EQ(b->Seek(BUFFER_SEEK_START, 6), 6);
  // From position 6 two bytes remain, so a four-byte write must fail without enlarging the buffer.
  EXPECT_NE(b->Write(BUFFER_U32, &v), BUFFER_OK) << "no room for four bytes";
  EXPECT_EQ(b->size, 8);
  Buffer_FreeIndex(index);
  EXPECT_EQ(Buffer_GetByIndex(index), nullptr);
  EXPECT_EQ(packet[7], 8) << "the lent memory outlives the buffer";
}

TEST(BufferServices, GrowAndFastBuffersTakeTypedAndRawWrites) {
  const struct {
    int32_t type;
    bool grows;
  } cases[] = {{BUFFER_GROW, true}, {BUFFER_FAST, false}};
  for (const auto& c : cases) {
    const int32_t index = Buffer_ReserveIndex();
    ASSERT_GE(index, 0);
    Buffer_FreeIndex(index);
    // The block comes from MemoryManager, not the stack, because the grow buffer takes it over and
    // has to enlarge it.
    uint8_t* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(4, __FILE__, __LINE__, true));
    // A fast buffer copies the memory, so it stays the caller's.
    const int32_t b = Buffer_CreateFromMemory(bytes, 4, c.grows, c.type, 1);
    ASSERT_GE(b, 0) << c.type;
    IBuffer* buffer = Buffer_GetByIndex(b);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->type, c.type);
    const uint8_t raw[6] = {9, 8, 7, 6, 5, 4};
    const int32_t wrote = buffer->WriteBytes(raw, 1, 6);
    if (c.grows) {
      EXPECT_EQ(wrote, 6) << "a grow buffer enlarges itself";
      EXPECT_GE(buffer->size, 6);
      EXPECT_EQ(buffer->position, 6);
      EXPECT_EQ(std::memcmp(buffer->data, raw, 6), 0);
    } else {
      // Six bytes go into four, so only the limits are checked here, not how many bytes were
      // taken.
      EXPECT_LE(buffer->position, buffer->size) << "a fast buffer stays its size";
      EXPECT_EQ(buffer->size, 4);
    }
    EXPECT_EQ(buffer->Seek(BUFFER_SEEK_START, 0), 0);
    EXPECT_EQ(buffer->Seek(BUFFER_SEEK_RELATIVE, 2), 2);
    Buffer_FreeIndex(b);
    EXPECT_EQ(Buffer_GetByIndex(b), nullptr);
    // The grow buffer was created as owner, so freeing its block here would free it twice.
    if (!c.grows) MemoryManager::Free(bytes);
  }
}

}  // namespace
