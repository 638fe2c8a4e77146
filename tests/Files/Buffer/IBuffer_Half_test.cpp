// Half-precision values (type 7) and the unsigned-byte fast buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Files/Buffer/IBuffer.h"
#include "support/ObjectTestSupport.h"

namespace {

// Checks half-float conversion by exact bit patterns, then the same values through buffer writes,
// reads, pokes and pokes' matching peeks. The fast buffer test covers the stricter class, which
// takes one value type and reports others by error code.
RValue Num(double d) { return objtest::Number(d); }

TEST(HalfFloat, NarrowingRoundsTiesAwayAndSaturates) {
  // The largest finite half is 65504, and 65520 lies midway to 65536, so it rounds up to infinity
  // while 65519 falls back to 0x7BFF. A value too small to store keeps its sign: 0x8000 is
  // negative zero.
  const struct {
    double value;
    uint16_t half;
  } cases[] = {
      {1.0, 0x3C00},
      {1.0 + std::ldexp(1.0, -11), 0x3C01},  // a tie rounds away from zero
      {-(1.0 + std::ldexp(1.0, -11)), 0xBC01},
      {65519.0, 0x7BFF},
      {65520.0, 0x7C00},
      {-70000.0, 0xFC00},
      {std::numeric_limits<double>::infinity(), 0x7C00},
      {std::numeric_limits<double>::quiet_NaN(), 0x7E00},
      {1.5 * std::ldexp(1.0, -24), 0x0001},  // subnormals truncate
      {std::ldexp(1.0, -25), 0x0000},
      {std::ldexp(1.0, -50), 0x0000},
      {-std::ldexp(1.0, -50), 0x8000},
      {std::ldexp(1.0, -14), 0x0400},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
}

TEST(HalfFloat, WideningIsExact) {
  EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(HalfToFloat(0x8400), -std::ldexp(1.0f, -14));
  EXPECT_TRUE(std::isinf(HalfToFloat(0xFC00)) && HalfToFloat(0xFC00) < 0);
  EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
  // Samples the non-negative finite patterns, subnormals included, and each must survive the trip
  // through float unchanged.
  for (uint32_t h = 0; h < 0x7C00; h += 7) EXPECT_EQ(FloatToHalf(HalfToFloat(static_cast<uint16_t>(h))), h) << h;
  // One plus one is two, and two times one half is one.
  EXPECT_EQ(HalfAdd(0x3C00, 0x3C00), 0x4000);
  EXPECT_EQ(HalfMul(0x4000, 0x3800), 0x3C00);
}

TEST(HalfFloat, BufferStoresAndReadsType7) {
  IBuffer b(4, BUFFER_FIXED, 1);
  RValue v = Num(1.0);
  ASSERT_EQ(b.Write(BUFFER_F16, &v), BUFFER_OK);
  // The pattern 0x3C00 is stored low byte first.
  EXPECT_EQ(b.data[0], 0x00);
  EXPECT_EQ(b.data[1], 0x3C);
  b.Seek(BUFFER_SEEK_START, 0);
  RValue out = Num(0);
  ASSERT_EQ(b.Read(BUFFER_F16, &out), BUFFER_OK);
  EXPECT_EQ(out.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(out.val, 1.0);
  RValue minus = Num(-2.0);
  b.Poke(2, BUFFER_F16, &minus);
  b.Peek(2, BUFFER_F16, &out);
  EXPECT_EQ(out.val, -2.0);
  EXPECT_EQ(Buffer_SizeOf(BUFFER_F16), 2);
}

TEST(CFastBuffer, OnlyUnsignedBytesAndNumbersBack) {
  // Size 2 with alignment 8: if alignment were applied, the second byte would not fit.
  CFastBuffer b(2, 8);
  RValue v = Num(300);
  EXPECT_EQ(b.Write(BUFFER_S8, &v), BUFFER_ONLY_U8);
  ASSERT_EQ(b.Write(BUFFER_U8, &v), BUFFER_OK);
  // 300 keeps its low byte, 300 - 256 = 44.
  EXPECT_EQ(b.data[0], 300 & 0xFF);
  ASSERT_EQ(b.Write(BUFFER_U8, &v), BUFFER_OK);
  EXPECT_EQ(b.position, 2) << "no alignment";
  EXPECT_EQ(b.Write(BUFFER_U8, &v), BUFFER_NO_ROOM);
  EXPECT_EQ(b.usedSize, 2);
  b.Seek(BUFFER_SEEK_START, 0);
  RValue out = objtest::Undefined();
  ASSERT_EQ(b.Read(BUFFER_U8, &out), BUFFER_OK);
  EXPECT_EQ(out.kind, uint32_t(VALUE_REAL)) << "a double, not an int32";
  EXPECT_EQ(out.val, 44.0);
  // A refused read sets the result to zero, so the earlier 44 does not linger.
  EXPECT_EQ(b.Read(BUFFER_U16, &out), BUFFER_ONLY_U8);
  EXPECT_EQ(out.val, 0.0);
  b.Peek(5, BUFFER_U8, &out);
  EXPECT_EQ(out.val, 0.0);
  RValue seven = Num(7);
  // Offset 1 is the last valid byte of the two.
  b.Poke(1, BUFFER_U8, &seven);
  b.Peek(1, BUFFER_U8, &out);
  EXPECT_EQ(out.val, 7.0);
}

}  // namespace
