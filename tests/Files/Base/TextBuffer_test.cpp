/*
 * Checks TextBuffer, a plain record of data, length and capacity that static functions change
 * through its address. Printf and Reserve grow it through Grow when space runs out, and the
 * expected capacities pin down that arithmetic. The failure tests require that an append which
 * can't finish leaves the earlier text intact and terminated.
 */
#include "Files/Base/TextBuffer.h"

#include <gtest/gtest.h>

#include <string>

#include "Host/Heap/Heap.h"

namespace {

// The braces zero the record, the empty state the functions start from. The destructor releases
// the block even when an ASSERT leaves the test early.
struct BufferHolder {
  TextBuffer b{};
  ~BufferHolder() { TextBuffer::Free(&b); }
};

// The first request is the format's length or 16, whichever is larger, plus half: "a%d" gives 16 *
// 3 / 2 = 24, and a 20-byte format gives 30.
TEST(TextBufferTest, FirstAppendReservesHalfAgainTheFormatOrSixteen) {
  BufferHolder shortFormat;
  ASSERT_TRUE(TextBuffer::Printf(&shortFormat.b, "a%d", 1));
  EXPECT_EQ(shortFormat.b.capacity, 24);
  EXPECT_STREQ(shortFormat.b.data, "a1");
  BufferHolder longFormat;  // a 20-byte format
  ASSERT_TRUE(TextBuffer::Printf(&longFormat.b, "0123456789abcdefg%d.", 5));
  EXPECT_EQ(longFormat.b.capacity, 30);
  EXPECT_STREQ(longFormat.b.data, "0123456789abcdefg5.");
  EXPECT_EQ(longFormat.b.length, 19);
}

TEST(TextBufferTest, ExactFitRegrowsAndKeepsEveryCharacter) {
  BufferHolder h;
  // Printing nothing still allocates, which gives a known capacity of 24 with length 0 for the
  // next step.
  ASSERT_TRUE(TextBuffer::Printf(&h.b, "%s", ""));
  ASSERT_EQ(h.b.capacity, 24);
  // 23 characters is exactly the offered space (capacity - length - 1).
  const std::string text(23, 'x');
  ASSERT_TRUE(TextBuffer::Printf(&h.b, "%s", text.c_str()));
  EXPECT_EQ(h.b.capacity, 108);  // n = 24 + 48; (0 + 72) * 3 / 2
  EXPECT_EQ(std::string(h.b.data), text);
  EXPECT_EQ(h.b.data[h.b.length], '\0');
  // 22 characters fit without growing.
  BufferHolder g;
  ASSERT_TRUE(TextBuffer::Printf(&g.b, "%s", std::string(22, 'y').c_str()));
  EXPECT_EQ(g.b.capacity, 24);
  EXPECT_EQ(g.b.length, 22);
}

TEST(TextBufferTest, GrowsByHalfAgainOrToHalfAgainTheNeed) {
  BufferHolder h;
  ASSERT_TRUE(TextBuffer::Grow(&h.b, 100));
  EXPECT_EQ(h.b.capacity, 150);
  // Setting the length by hand makes the need 140 + 5 = 145. That fits in 150, yet Grow still
  // enlarges to 150 * 3 / 2 = 225. For 1000 more, the need wins: 1140 * 3 / 2 = 1710.
  h.b.length = 140;
  ASSERT_TRUE(TextBuffer::Grow(&h.b, 5));
  EXPECT_EQ(h.b.capacity, 225);
  ASSERT_TRUE(TextBuffer::Grow(&h.b, 1000));
  EXPECT_EQ(h.b.capacity, (140 + 1000) * 3 / 2);
}

TEST(TextBufferTest, ReserveGrowsOnlyPastTheFreeSpace) {
  BufferHolder h;
  ASSERT_NE(TextBuffer::Reserve(&h.b, 10), nullptr);
  const int32_t capacity = h.b.capacity;
  // Asks for the most that fits, with one byte left for the terminator. Reserve does not advance
  // the length, so the same start address comes back.
  char* at = TextBuffer::Reserve(&h.b, capacity - h.b.length - 1);
  EXPECT_EQ(at, h.b.data);
  EXPECT_EQ(h.b.capacity, capacity);
  EXPECT_NE(TextBuffer::Reserve(&h.b, capacity), nullptr);
  EXPECT_GT(h.b.capacity, capacity);
}

TEST(TextBufferTest, ManyAppendsJoinInOrderAndFreeMakesItReusable) {
  BufferHolder h;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(TextBuffer::Printf(&h.b, "%d,%s;", i, "item"));
    expected += std::to_string(i) + ",item;";
  }
  EXPECT_EQ(std::string(h.b.data), expected);
  EXPECT_LT(h.b.length, h.b.capacity);
  TextBuffer::Free(&h.b);
  EXPECT_EQ(h.b.data, nullptr);
  EXPECT_EQ(h.b.capacity, 0);
  TextBuffer::Free(&h.b);  // an empty record: nothing
  ASSERT_TRUE(TextBuffer::Printf(&h.b, "again %d", 7));
  EXPECT_STREQ(h.b.data, "again 7");
}

TEST(TextBufferTest, HeapFailureLeavesTheTextAsItWas) {
  BufferHolder h;
  ASSERT_TRUE(TextBuffer::Printf(&h.b, "keep"));
  const std::string longText(200, 'z');
  // 200 characters can't fit in the first block, so the append has to allocate and meets the
  // forced failure.
  host::heap::FailNextAllocations(1);
  EXPECT_FALSE(TextBuffer::Printf(&h.b, "%s", longText.c_str()));
  EXPECT_STREQ(h.b.data, "keep");
  EXPECT_EQ(h.b.length, 4);
}

TEST(TextBufferTest, AFormatThatAlwaysFailsGivesUpWithAValidText) {
  BufferHolder h;
  ASSERT_TRUE(TextBuffer::Printf(&h.b, "ok"));
  // A lone surrogate has no multibyte form: the formatter fails every time.
  const wchar_t bad[] = {0xD800, 0};
  EXPECT_FALSE(TextBuffer::Printf(&h.b, "%ls", bad));
  EXPECT_STREQ(h.b.data, "ok");
  EXPECT_LT(h.b.capacity, 1 << 20) << "the retries are bounded";
}

}  // namespace
