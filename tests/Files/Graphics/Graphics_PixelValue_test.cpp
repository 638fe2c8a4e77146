// One read-back pixel as a script value, by format, and the screen's pixel.
#include "Files/Graphics/Graphics_PixelValue.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "support/GraphicsFixture.h"

namespace {

std::vector<double> Numbers(const RValue& v) {
  std::vector<double> out;
  if (GetRValueKind(&v) == VALUE_REAL) out.push_back(v.val);
  if (GetRValueKind(&v) == VALUE_ARRAY)
    for (int32_t k = 0; k < v.pArray->length; ++k) out.push_back(RValueToReal(&v.pArray->items[k]));
  return out;
}

TEST(PixelValue, EachFormatGivesItsNumberOrFourChannels) {
  const float floats[4] = {0.25f, 0.5f, 1.0f, 2.0f};
  const struct {
    int32_t format;
    std::vector<uint8_t> bytes;
    bool converted;
    std::vector<double> value;
  } kCases[] = {
      {6, {0x10, 0x20, 0x30, 0xFF}, true, {4281344016.0}},
      {9, {0x00, 0x3C}, true, {1, 0, 0, 0}},
      {10, {0, 0, 0x80, 0x3E}, true, {0.25, 0, 0, 0}},
      // Red 0, green 15, blue 0, alpha 15 of four bits each.
      {11, {0xF0, 0xF0}, true, {255 * 256.0 + 255 * 16777216.0}},
      {12, {0x7F}, true, {127}},
      {13, {0x34, 0x12}, true, {0x1234}},
      {14, {0x00, 0x3C, 0x00, 0x38, 0x00, 0x00, 0x00, 0x40}, true, {1, 0.5, 0, 2}},
      {15,
       std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(floats), reinterpret_cast<const uint8_t*>(floats) + 16),
       true,
       {0.25, 0.5, 1, 2}},
      {7, {1, 2, 3, 4}, false, {0}},
  };
  for (const auto& c : kCases) {
    RValue v;
    SetRValueUndefined(&v);
    EXPECT_EQ(PixelToRValue(&v, c.bytes.data(), c.format), c.converted) << c.format;
    EXPECT_EQ(Numbers(v), c.value) << c.format;
    FreeRValue(&v);
  }
  RValue v;
  SetRValueUndefined(&v);
  EXPECT_FALSE(PixelToRValue(&v, nullptr, 6));
  EXPECT_EQ(Numbers(v), std::vector<double>{0});
}

class ScreenPixelTest : public test::GraphicsFixture {};

TEST_F(ScreenPixelTest, APixelOutsideTheScreenIsZeroAndNotRead) {
  ASSERT_TRUE(Open());
  RValue v;
  SetRValueUndefined(&v);
  EXPECT_TRUE(GR_Screen_GetPixel(0, 0, &v));
  EXPECT_EQ(GetRValueKind(&v), VALUE_REAL);
  SetRValueString(&v, "stale");
  EXPECT_FALSE(GR_Screen_GetPixel(640, 0, &v));
  EXPECT_EQ(Numbers(v), std::vector<double>{0});
  FreeRValue(&v);
}

}  // namespace
