// Custom attachments drawn on the OpenGL device (llvmpipe, offscreen): the
// skeleton fixture read from a package block, one instance showing a 16 x 16
// bitmap sprite in its "head" slot, another a red colour attachment made
// with alpha 2.0, drawn over grey and compared with a committed frame
// (tests/Files/Animation/golden; KOVRA_UPDATE_GOLDEN writes it anew).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Attachments.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonAnimation_Draw.h"
#include "Files/Animation/SkeletonScramble.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "support/GoldenFrame.h"
#include "support/GraphicsFixture.h"
#include "support/SkeletonFixture.h"

namespace {

constexpr int32_t kWidth = 96, kHeight = 48;
constexpr uint32_t kGrey = 0xFF404040u, kMagenta = 0xFFFF00FFu, kWhite = 0xFFFFFFFFu, kRed = 0xFF0000FFu;

class SkeletonCustomAttachmentFrames : public test::GraphicsFixtureBase {
 protected:
  void SetUp() override {
    GraphicsFixtureBase::SetUp();
    ASSERT_TRUE(Open(0, kWidth, kHeight));
    if (!Graphics::HasDevice()) GTEST_SKIP() << "no OpenGL 3.3 context on this machine";
    ASSERT_TRUE(Graphics_FrameBegin());
    GR_Port_Set(0, 0, kWidth, kHeight);
    GR_View_Set2D(0, 0, kWidth, kHeight, 0);
    pageTexture_ = GR_Texture_CreateFromBitmap(16, 16, test::SkeletonFixturePage().data());
    // The bitmap sprite: magenta with a white 4 x 4 mark in its top-left corner.
    std::vector<uint32_t> face(16 * 16, kMagenta);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) face[y * 16 + x] = kWhite;
    faceTexture_ = GR_Texture_CreateFromBitmap(16, 16, face.data());
    ASSERT_GE(pageTexture_, 0);
    ASSERT_GE(faceTexture_, 0);
    pageEntry_ = TexturePageEntry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(pageTexture_)};
    faceEntry_ = TexturePageEntry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(faceTexture_)};
    faceTable_[0] = &faceEntry_;
    face_.m_name = "spr_face";
    face_.m_entries = faceTable_;
    face_.m_entryCount = 1;
    face_.m_frameCount = 1;
    // The package block: the two texts scrambled as a package stores them.
    const std::string atlas = test::SkeletonFixtureAtlas(false);
    std::vector<uint8_t> json(test::kSkeletonFixtureJson, test::kSkeletonFixtureJson + strlen(test::kSkeletonFixtureJson));
    std::vector<uint8_t> text(atlas.begin(), atlas.end());
    SkeletonText_Scramble(json.data(), json.size());
    SkeletonText_Scramble(text.data(), text.size());
    block_ = json;
    block_.insert(block_.end(), text.begin(), text.end());
    SkeletonSprite_LoadFromPackage(&data_, block_.data(), static_cast<int32_t>(json.size()),
                                   static_cast<int32_t>(text.size()), 0, 16, 16, &pageEntry_);
    ASSERT_TRUE(SkeletonSprite_IsComplete(&data_)) << SkeletonSprite_LastError();
  }
  void TearDown() override {
    SkeletonInstance_Destroy(&shown_);
    SkeletonInstance_Destroy(&coloured_);
    SkeletonSprite_Free(&data_);
    face_.m_entries = nullptr;
    face_.m_name = nullptr;
    if (Graphics::HasDevice()) Graphics_FrameEnd(false);
    if (faceTexture_ >= 0) GR_Texture_Free(faceTexture_);
    if (pageTexture_ >= 0) GR_Texture_Free(pageTexture_);
    SkeletonAnimation_Reset();
    GraphicsFixtureBase::TearDown();
  }
  // Posed at frame 0, unscaled, and drawn white at (x, y).
  void Draw(SkeletonInstance* s, float x, float y) {
    SkeletonInstance_Update(s, nullptr, nullptr, 0, 1, 1, 0);
    SkeletonInstance_Draw(&data_, s->skeleton, 0xFFFFFF, x, y, 1, 0);
  }
  test::FrameImage Frame() {
    Graphics::Flush();
    test::FrameImage image;
    uint32_t* p = Graphics::ReadPixels(nullptr, 0, 0, kWidth, kHeight);
    if (p == nullptr) return image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.assign(p, p + kWidth * kHeight);
    MemoryManager::Free(p);
    return image;
  }

  SkeletonSpriteData data_ = {};
  std::vector<uint8_t> block_;
  SkeletonInstance shown_ = {}, coloured_ = {};
  CSprite face_;
  TexturePageEntry pageEntry_{}, faceEntry_{};
  TexturePageEntry* faceTable_[1] = {};
  int32_t pageTexture_ = -1, faceTexture_ = -1;
};

// The sprite's origin (0, 0) makes the region's centre the arm bone's
// origin: with the skeleton at (20, 24) the face covers (20..35, 16..31),
// upright, in place of the green head. The colour attachment (0x0000FF,
// alpha clamped from 2.0 to 1) tints the face pure red with no grey
// showing through, at (68..83, 16..31).
TEST_F(SkeletonCustomAttachmentFrames, ASpriteAndAColourAttachmentDrawInTheHeadSlot) {
  SkeletonInstance_Init(&shown_, &data_);
  SkeletonInstance_Init(&coloured_, &data_);
  SkeletonSprite_CreateSpriteAttachment(&shown_, "face", &face_, 0, 0, 0, 1, 1, 0, 0xFFFFFFFFu, 1, false);
  SkeletonSprite_CreateSpriteAttachment(&coloured_, "red", &face_, 0, 0, 0, 1, 1, 0, 0x0000FF, 2.0f, false);
  SkeletonInstance_SetAttachment(&shown_, "head", "face", true);
  SkeletonInstance_SetAttachment(&coloured_, "head", "red", true);
  ASSERT_STREQ(SkeletonInstance_GetAttachment(&shown_, "head"), "face");
  ASSERT_STREQ(SkeletonInstance_GetAttachment(&coloured_, "head"), "red");
  Graphics::Clear(kGrey, 0, 1, 1.0f);
  Draw(&shown_, 20, 24);
  Draw(&coloured_, 68, 24);
  const test::FrameImage image = Frame();
  ASSERT_EQ(image.width, kWidth);
  EXPECT_EQ(test::CheckProbes(image, {{21, 17, kWhite},
                                      {34, 30, kMagenta},
                                      {21, 30, kMagenta},
                                      {69, 17, kRed},
                                      {82, 30, kRed},
                                      {36, 24, kGrey},
                                      {84, 24, kGrey}}),
            "");
  const std::string golden = std::string(KOVRA_TEST_SOURCE_DIR) + "/Files/Animation/golden/custom_attachments_96x48.png";
  EXPECT_EQ(test::MatchGolden(image, golden), "");
}

}  // namespace
