// A line of text from the fixture font (DejaVu Sans through FreeType) drawn
// on the OpenGL back end (llvmpipe, offscreen) against a golden image: pixels
// the golden image has fully covered or empty must match exactly, edge pixels
// within one step. KOVRA_WRITE_GOLDEN=<file> writes the image as a header.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Font/Font_FreeType.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Font_Text.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsFixture.h"
#include "Font_GoldenText.h"

namespace {

class GlTextTest : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(Open(0, kGoldenWidth, kGoldenHeight));
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    Font_InitFreeType();
  }
  void TearDown() override {
    Font_Shutdown();
    GraphicsFixtureBase::TearDown();
  }
};

void WriteGolden(const char* path, const std::vector<uint8_t>& red) {
  FILE* f = fopen(path, "w");
  if (f == nullptr) return;
  fprintf(f, "#pragma once\n// Written by Font_Golden_test with KOVRA_WRITE_GOLDEN set.\n#include <cstdint>\n\n");
  fprintf(f, "constexpr int kGoldenWidth = %d, kGoldenHeight = %d;\n", kGoldenWidth, kGoldenHeight);
  fprintf(f, "constexpr uint8_t kGoldenText[%d] = {", kGoldenWidth * kGoldenHeight);
  for (size_t i = 0; i < red.size(); ++i) fprintf(f, "%s%u,", i % kGoldenWidth == 0 ? "\n   " : " ", red[i]);
  fprintf(f, "\n};\n");
  fclose(f);
}

TEST_F(GlTextTest, ALineOfTextMatchesTheGoldenImage) {
  const int32_t font = Font_AddFreeType("DejaVuSans.ttf", false, false, 32, 127, 10);
  if (font < 0) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  ASSERT_TRUE(Graphics_FrameBegin());
  // What a view sets up for two-dimensional drawing: one unit a pixel.
  Graphics::SetProjectionOrtho2D(0, 0, kGoldenWidth, kGoldenHeight, 0);
  Graphics::Clear(0xFF000000, 0, 7, 1.0f);
  Font_Select(font);
  g_DrawColour = 0xFFFFFFFF;
  g_DrawAlpha = 255;
  Text_Draw("Kovra AV 42", -1, -1, 2, 2);
  Graphics::FlushBatch();
  uint32_t* pixels = Graphics::ReadPixels(g_Display.screenTexture, 0, 0, kGoldenWidth, kGoldenHeight);
  ASSERT_NE(pixels, nullptr);
  std::vector<uint8_t> red(static_cast<size_t>(kGoldenWidth * kGoldenHeight));
  for (size_t i = 0; i < red.size(); ++i) red[i] = static_cast<uint8_t>(pixels[i] & 0xFF);
  MemoryManager::Free(pixels);
  ASSERT_TRUE(Graphics_FrameEnd(true));
  if (const char* path = getenv("KOVRA_WRITE_GOLDEN")) WriteGolden(path, red);
  int fills = 0, edges = 0, lit = 0;
  for (size_t i = 0; i < red.size(); ++i) {
    const int want = kGoldenText[i], got = red[i];
    if (want != 0) ++lit;
    if (want == 0 || want == 255) {
      fills += got != want;
    } else {
      edges += std::abs(got - want) > 1;
    }
  }
  EXPECT_GT(lit, 50) << "the golden image shows text";
  EXPECT_EQ(fills, 0);
  EXPECT_EQ(edges, 0);
}

}  // namespace
