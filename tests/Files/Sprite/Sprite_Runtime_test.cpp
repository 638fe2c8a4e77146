// Run-time sprites drawn on the OpenGL device: the placeholder disc of a
// failed download.
#include "Files/Sprite/Sprite_Runtime.h"

#include <gtest/gtest.h>

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Circle.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/GraphicsFixture.h"

namespace {

// Runs each test inside an open frame on a real device, with a blank sprite table in place of the
// global one.
class SpriteCircleTest : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(Open(0, 32, 32));
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    ASSERT_TRUE(Graphics_FrameBegin());
    saved_ = g_SpriteTable;
    // The blank table makes the first sprite added get index 0, which the test relies on.
    g_SpriteTable = SpriteTableRecord{};
    GR_InitCircleTables();
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skip in SetUp too, and then there is no device and no
    // frame to end.
    if (Graphics::HasDevice()) Graphics_FrameEnd(false);
    // Must come before the saved table is put back, or it would free that table's sprites instead
    // of the test's.
    Sprite_FreeAll();
    g_SpriteTable = saved_;
    GraphicsFixtureBase::TearDown();
  }
  SpriteTableRecord saved_;
};

TEST_F(SpriteCircleTest, TheCircleImageIsADiscInTheDrawColourAndItsSurfaceGoes) {
  const int32_t n = Sprite_AddEmpty(nullptr);
  ASSERT_EQ(n, 0);
  GR_SetDrawAlpha(1);
  GR_SetDrawColour(0x3080F0);
  // Read before the call, this is the id the drawing surface will take, so its release can be
  // checked afterwards.
  const int32_t nextSurface = g_SurfaceNextId;
  EXPECT_EQ(Sprite_MakeCircleImage(n), n);
  EXPECT_FALSE(GR_Surface_Exists(nextSurface)) << "the drawing surface is freed";
  const CSprite* circle = g_SpriteTable.sprites[n];
  ASSERT_EQ(circle->m_frameCount, 1);
  EXPECT_EQ(circle->m_width, 64);
  EXPECT_EQ(circle->m_height, 64);
  EXPECT_EQ(circle->m_index, n);
  EXPECT_STREQ(circle->m_name, "__newsprite0");
  ASSERT_GE(circle->m_bitmapCount, 1);
  const CBitmap32* frame = circle->m_bitmaps[0];
  // Row 32, column 32 of the 64-wide frame. The draw colour holds red in its low byte, so 0x3080F0
  // becomes F0, 80, 30 behind an alpha of FF.
  ASSERT_NE(frame, nullptr);
  // Frame pixels are 0xAARRGGBB: the colour 0x3080F0 (red 0xF0, blue 0x30).
  EXPECT_EQ(frame->pixels[32 * 64 + 32], 0xFFF08030u) << std::hex << frame->pixels[32 * 64 + 32];
  for (const int corner : {0, 63, 63 * 64, 63 * 64 + 63}) EXPECT_EQ(frame->pixels[corner] >> 24, 0u) << corner;
  EXPECT_EQ(Sprite_MakeCircleImage(9), 9) << "an index outside the table draws but fills nothing";
  // The second call took the next surface id, and that surface must be gone as well.
  EXPECT_FALSE(GR_Surface_Exists(nextSurface + 1));
}

}  // namespace
