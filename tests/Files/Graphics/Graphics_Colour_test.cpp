// Hue, saturation and value of packed colours, colours made from them, the
// blend of two colours, in both byte orders.
#include "Files/Graphics/Graphics_Colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(ColourTest, HSVOfPrimariesAndWhiteInBothByteOrders) {
  const struct {
    uint32_t bgr;
    float h, s, v;
  } cases[] = {
      {0xFFFFFF, 0, 0, 255},     {0x0000FF, 0, 255, 255}, {0x00FF00, 85, 255, 255},
      {0xFF0000, 170, 255, 255}, {0x000000, 0, 0, 0},     {0x800080, 212.5f, 255, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bgr);
    const uint32_t rgb = (c.bgr & 0xFF) << 16 | (c.bgr & 0xFF00) | (c.bgr >> 16 & 0xFF);
    for (const ColourHSV hsv : {Colour_ToHSV(c.bgr), Colour_ToHSV(c.bgr | 0xAB000000u), Colour_ToHSV_RGB(rgb),
                                Colour_ToHSV_RGB(rgb | 0xCD000000u)}) {
      EXPECT_FLOAT_EQ(hsv.h, c.h);
      EXPECT_FLOAT_EQ(hsv.s, c.s);
      EXPECT_FLOAT_EQ(hsv.v, c.v);
    }
  }
}

TEST(ColourTest, MakeHSVPacksEitherOrderAndWrapsHue255ToRed) {
  const struct {
    float h, s, v;
    uint32_t bgr, rgb;
  } cases[] = {
      {0, 0, 128, 0x808080, 0x808080},     {255, 255, 255, 0x0000FF, 0xFF0000}, {85, 255, 255, 0x00FF00, 0x00FF00},
      {170, 255, 255, 0xFF0000, 0x0000FF}, {-60, 255, 255, 0xFF00FF, 0xFF00FF},  // a negative sector falls to the last
                                                                                 // case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Colour_MakeHSV(c.h, c.s, c.v), c.bgr) << c.h;
    EXPECT_EQ(Colour_MakeHSV_RGB(c.h, c.s, c.v), c.rgb) << c.h;
  }
}

TEST(ColourTest, MergeTruncatesKeepsLowBitsAndIgnoresTheTopByte) {
  const struct {
    uint32_t a, b;
    float amount;
    uint32_t out;
  } cases[] = {
      {0x000000, 0xFFFFFF, 0.5f, 0x7F7F7F},     {0x123456, 0x654321, 0.0f, 0x123456},
      {0x123456, 0x654321, 1.0f, 0x654321},     {0x000000, 0xFFFFFF, 2.0f, 0xFEFEFE},
      {0xFF000000, 0x00FFFFFF, 1.0f, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Colour_Merge(c.a, c.b, c.amount), c.out);
    EXPECT_EQ(Colour_Merge_RGB(c.a, c.b, c.amount), c.out);
  }
}

// Amounts within 0..1 take a shorter road than the others; both must give
// the same channels, up to the ends of the range and at every step between.
TEST(ColourTest, MergeWithinTheUnitRangeAgreesWithTheGeneralBlend) {
  const uint32_t pairs[][2] = {{0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}, {0x0000FF, 0x00FFFF},
                               {0x123456, 0xFEDCBA}, {0x808080, 0x818181}, {0xFF00FF00, 0x00FF00FF}};
  std::vector<float> amounts = {0.0f, 1e-7f, 0.25f, 0.5f, 0.75f, std::nextafter(1.0f, 0.0f), 1.0f, -0.0f};
  for (int i = 1; i < 4096; ++i) amounts.push_back(static_cast<float>(i) / 4096.0f);
  for (int age = 1; age < 60; ++age) amounts.push_back(static_cast<float>(age) / 60.0f);  // particle ramps
  for (const auto& pair : pairs) {
    for (float amount : amounts) {
      ASSERT_EQ(Colour_Merge(pair[0], pair[1], amount), Colour_MergeAny(pair[0], pair[1], amount))
          << std::hex << pair[0] << " " << pair[1] << " at " << amount;
    }
  }
  EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, std::nanf("")), Colour_MergeAny(0x000000, 0xFFFFFF, std::nanf("")));
}

TEST(ColourTest, PackBytesPutsTheFirstByteHighest) {
  EXPECT_EQ(PackBytes24(0x12, 0x34, 0x56), 0x123456u);
  const uint8_t bytes[] = {0xFF, 0x00, 0x80, 0x77};
  EXPECT_EQ(PackBytes24FromArray(bytes), 0xFF0080u);
}

}  // namespace

// Every drawing path turns its alpha into a byte through one rule; a NaN or
// an out-of-range alpha must give a byte, never an undefined conversion.
TEST(ColourAlphaByte, TruncatesKeepsToAByteAndGivesZeroForNaN) {
  const struct {
    float alpha;
    uint32_t byte;
  } cases[] = {{0.0f, 0},   {1.0f, 255},        {0.5f, 127},    {0.999f, 254},   {-0.5f, 0},
               {3.0f, 255}, {std::nanf(""), 0}, {-INFINITY, 0}, {INFINITY, 255}, {1.0f / 255.0f, 1}};
  for (const auto& c : cases) EXPECT_EQ(Colour_AlphaByte(c.alpha), c.byte) << c.alpha;
}
