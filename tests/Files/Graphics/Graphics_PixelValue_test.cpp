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

// Flattens a real or an array into numbers. Other kinds give an empty list, so a value left
// undefined or still a string cannot pass for {0}.
std::vector<double> Numbers(const RValue& v) {
  std::vector<double> out;
  if (GetRValueKind(&v) == VALUE_REAL) out.push_back(v.val);
  if (GetRValueKind(&v) == VALUE_ARRAY)
    for (int32_t k = 0; k < v.pArray->length; ++k) out.push_back(RValueToReal(&v.pArray->items[k]));
  return out;
}

TEST(PixelValue, EachFormatGivesItsNumberOrFourChannels) {
  const float floats[4] = {0.25f, 0.5f, 1.0f, 2.0f};
  // Multi-byte values are little-endian. Format 6 reads its four bytes as 0xFF302010, which is
  // 4281344016; the half float 0x3C00 is 1 and 0x3800 is 0.5. Four-bit channels widen to eight, so
  // 15 becomes 255. Format 7 is refused, yet the value is still set to 0.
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
  // Without pixel data the call fails in the same way: false, with a real 0 written.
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
  // Starting from a string shows that the failing call replaces the old value and does not just
  // leave it alone.
  SetRValueString(&v, "stale");
  EXPECT_FALSE(GR_Screen_GetPixel(640, 0, &v));
  EXPECT_EQ(Numbers(v), std::vector<double>{0});
  FreeRValue(&v);
}

TEST(ScreenCapture, PixelsBecomeOpaqueRowAfterRow) {
  // Six pixels for a 2 x 2 call: the last two lie past the block and must keep their alpha. Alpha
  // is overwritten and the colour is left as it was, so 0x7F445566 becomes 0xFF445566.
  std::vector<uint32_t> pixels = {0x00112233u, 0x7F445566u, 0xFF778899u, 0x01000000u, 0x12345678u, 0x00000000u};
  MakeOpaque(pixels.data(), 2, 2);
  EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFF000000u, 0x12345678u, 0}));
  // Zero rows must write nothing, even with a width of 2.
  MakeOpaque(pixels.data() + 4, 2, 0);
  EXPECT_EQ(pixels[4], 0x12345678u);
}

TEST(ScreenCapture, TheWholeScreenIsTheApplicationSurfacesArea) {
  // The smaller scale wins. For 1000 x 600 the choices are 1000 / 640 = 1.5625 and 600 / 480 =
  // 1.25, so the area is 800 x 600 with (1000 - 800) / 2 = 100 left at each side.
  struct Case {
    int32_t bw, bh;
    bool letterboxed;
    int32_t aw, ah;
    CaptureRect expected;
  } cases[] = {
      {1000, 600, true, 640, 480, {100, 0, 800, 600}},  // pillarbox
      {800, 1000, true, 640, 480, {0, 200, 800, 600}},  // letterbox
      {1000, 600, false, 640, 480, {0, 0, 1000, 600}},  // stretched
      {1000, 600, true, 0, 480, {0, 0, 1000, 600}},  // no surface size
  };
  for (const Case& c : cases) {
    const CaptureRect r = ScreenCaptureRect(c.bw, c.bh, c.letterboxed, c.aw, c.ah);
    EXPECT_EQ((std::vector<int32_t>{r.x, r.y, r.w, r.h}),
              (std::vector<int32_t>{c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
        << c.bw << "x" << c.bh;
  }
}

// A part is clipped to the client area before it is read, so the writer
// never reads past the block it got.
TEST(ScreenCapture, APartIsClippedToTheClientArea) {
  // Cutting off the left or top also shortens the part: x = -10 with width 100 becomes x = 0 with
  // width 90. A part wholly outside, or with no width, is refused.
  struct Case {
    int32_t x, y, w, h;
    bool kept;
    int32_t ex, ey, ew, eh;
  } cases[] = {
      {-10, 0, 100, 50, true, 0, 0, 90, 50},        {0, -5, 20, 20, true, 0, 0, 20, 15},
      {600, 400, 100, 100, true, 600, 400, 40, 80}, {700, 0, 10, 10, false, 0, 0, 0, 0},
      {-200, 0, 100, 10, false, 0, 0, 0, 0},        {0, 0, 0, 10, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The clip changes its arguments in place, so it gets copies and the case keeps its input for
    // the message.
    int32_t x = c.x, y = c.y, w = c.w, h = c.h;
    EXPECT_EQ(ClipCapturePart(&x, &y, &w, &h, 640, 480), c.kept) << c.x << "," << c.y;
    if (c.kept) EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{c.ex, c.ey, c.ew, c.eh}));
  }
}

}  // namespace
