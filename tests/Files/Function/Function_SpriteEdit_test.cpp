// Sprite copies, assignment, merging and saving, against the recording device.
#include <gtest/gtest.h>

#include <array>

#include <cstdio>
#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/Function/Function_SpriteEdit.h"
#include "Files/Function/Function_SpriteLoad.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/Values.h"

namespace {

using test::Real;

// Runs the sprite editing functions on a two-slot sprite table: slot 0 is a packaged sprite whose
// frame lies on a texture page, slot 1 a vector sprite. Functions are called directly through
// Call, which presets the result to 77 so that a refusal that writes no answer can be recognised.
// Copies are appended from slot 2 on, and several tests depend on that numbering. The tests read
// the copy's entry sizes, the raised errors, or the console text for saving.
class SpriteEditTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    page_ = GR_Texture_CreateFromBitmap(16, 16, std::vector<uint32_t>(256, 0xFF00FF00u).data());
    // A package sprite whose 16 x 16 frame is packed at half size (8 x 8) on its page.
    entry_ = {};
    entry_.sourceWidth = entry_.sourceHeight = 8;
    entry_.targetWidth = entry_.targetHeight = 16;
    entry_.frameWidth = entry_.frameHeight = 16;
    entry_.texturePage = static_cast<int16_t>(page_);
    packaged_ = new CSprite();
    packaged_->m_width = packaged_->m_height = 16;
    packaged_->m_frameCount = packaged_->m_entryCount = 1;
    packaged_->m_entries = static_cast<TexturePageEntry**>(QV_CALLOC(sizeof(TexturePageEntry*)));
    // The sprite points at an entry inside the fixture, so a test can change the packing sizes
    // through entry_ before it makes a copy.
    packaged_->m_entries[0] = &entry_;
    packaged_->m_fromPackage = true;
    vector_ = new CSprite();
    vector_->m_type = kSpriteVector;
    vector_->m_frameCount = 1;
    // The table comes from QV_CALLOC because TearDown releases it with QV_FREE.
    table_ = static_cast<CSprite**>(QV_CALLOC(sizeof(CSprite*) * 2));
    table_[0] = packaged_, table_[1] = vector_;
    g_SpriteTable.count = 2;
    g_SpriteTable.sprites = table_;
  }
  void TearDown() override {
    // The loop uses the global table and its current count, not the fixture's pointers, because
    // copies made by a test lengthen it. A slot a test has set to null is harmless, as deleting
    // null does nothing.
    for (int32_t i = 0; i < g_SpriteTable.count; ++i) delete g_SpriteTable.sprites[i];
    QV_FREE(g_SpriteTable.sprites);
    SpriteAddExt_FreeSlotNames();
    g_SpriteTable = SpriteTableRecord{};
    GraphicsFixture::TearDown();
  }
  RValue Call(void (*f)(RValue*, CInstance*, CInstance*, int32_t, RValue*), std::initializer_list<RValue> list) {
    std::vector<RValue> args(list);
    RValue result;
    SetRValueReal(&result, 77);
    f(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    // The arguments are freed here, strings included, so a test can build them inline; the result
    // is left to the caller.
    for (RValue& a : args) FreeRValue(&a);
    return result;
  }

  int32_t page_ = -1;
  TexturePageEntry entry_;
  CSprite* packaged_ = nullptr;
  CSprite* vector_ = nullptr;
  CSprite** table_ = nullptr;
  test::BuiltinCaller caller_;
};

TEST_F(SpriteEditTest, ADuplicateKeepsTheDisplayedSizeOfAFramePackedSmaller) {
  const RValue copy = Call(F_SpriteDuplicate, {Real(0)});
  ASSERT_EQ(GetRValueKind(&copy), VALUE_REF);
  // Slots 0 and 1 are taken, so the copy gets 2, and its generated name ends in the same number.
  ASSERT_EQ(RefIndexOf(&copy), 2);
  const CSprite* s = Sprite_Get(2);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->m_name, "__newsprite2");
  ASSERT_EQ(s->m_bitmapCount, 1);
  ASSERT_TRUE(s->m_ownsEntries);
  ASSERT_NE(s->m_entries[0], nullptr);
  // Crop 16 over page 8 is a ratio of 2; crop 16 over page 32 one of 0.5, which must not become 0.
  const int32_t doubled = s->m_entries[0]->targetWidth;
  EXPECT_GT(doubled, 0);
  EXPECT_EQ(s->m_entries[0]->frameWidth, doubled);
  // The ratio is now 16 / 32 = 0.5, and 16 * 0.5 gives the 8 expected below. As an integer the
  // ratio would be 0 and the frame would vanish.
  entry_.sourceWidth = entry_.sourceHeight = 32;
  Call(F_SpriteDuplicate, {Real(0)});
  ASSERT_NE(Sprite_Get(3), nullptr);
  EXPECT_EQ(Sprite_Get(3)->m_entries[0]->targetWidth, 8) << "the 16-pixel frame at ratio 0.5, kept as a float";
  EXPECT_EQ(caller_.TakeErrors(), "");

  // The message says the maximum is 4 because the two copies have lengthened the table from 2.
  const RValue none = Call(F_SpriteDuplicate, {Real(9)});
  EXPECT_EQ(RefIndexOf(&none), -1);
  // A missing sprite answers -1, but a vector sprite raises an error and leaves the result at the
  // preset 77.
  const RValue refused = Call(F_SpriteDuplicate, {Real(1)});
  EXPECT_EQ(RValueToReal(&refused), 77.0) << "left untouched";
  EXPECT_EQ(caller_.TakeErrors(),
            "Unknown Function argument 1 invalid reference to (sprite) - requested 9 max is 4|"
            "sprite_duplicate: not supported for vector sprites");
}

TEST_F(SpriteEditTest, ADuplicateScalesEachAxisByItsOwnPackingRatio) {
  // The copy's entry size for a page part of w x h.
  const auto copied = [&](int16_t w, int16_t h) {
    // The shared entry is changed before each copy, so the result depends on the page size given
    // here alone.
    entry_.sourceWidth = w;
    entry_.sourceHeight = h;
    const RValue copy = Call(F_SpriteDuplicate, {Real(0)});
    const CSprite* s = Sprite_Get(RefIndexOf(&copy));
    EXPECT_NE(s, nullptr);
    const TexturePageEntry* e = s != nullptr && s->m_entries != nullptr ? s->m_entries[0] : nullptr;
    // A missing copy gives -1 for each size, which fails the comparisons without following a null
    // pointer.
    return e != nullptr ? std::array<int16_t, 3>{e->targetWidth, e->targetHeight, e->frameHeight}
                        : std::array<int16_t, 3>{-1, -1, -1};
  };
  const auto narrow = copied(8, 8), wide = copied(32, 32);
  // If both page sizes gave the same width, the mixed cases below could not tell the axes apart.
  ASSERT_NE(narrow[0], wide[0]);
  // With a page part of 8 x 32 the width must match the 8 x 8 copy and the height the 32 x 32 one;
  // the second case swaps the axes.
  const auto mixed = copied(8, 32), other = copied(32, 8);
  EXPECT_EQ(mixed[0], narrow[0]);
  EXPECT_EQ(mixed[1], wide[1]);
  EXPECT_EQ(mixed[2], wide[1]);
  EXPECT_EQ(other[0], wide[0]);
  EXPECT_EQ(other[1], narrow[1]);
}

TEST_F(SpriteEditTest, AssignAndMergeRefuseMissingVectorAndPackageSprites) {
  // The destination comes first, so the vector sprite is the source here and the destination in
  // the merge that follows.
  Call(F_SpriteAssign, {Real(0), Real(1)});
  Call(F_SpriteMerge, {Real(1), Real(0)});
  Call(F_SpriteDuplicate, {Real(0)});
  // The source, slot 2, is a fresh duplicate; the refusal is about the destination, which is still
  // the packaged sprite.
  Call(F_SpriteMerge, {Real(0), Real(2)});
  EXPECT_EQ(caller_.TakeErrors(),
            "sprite_assign: not supported for vector sprites - source sprite is a vector sprite|"
            "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite|"
            "sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
  // The slot is cleared before the sprite is deleted, so TearDown does not delete it again, and
  // the table now holds a gap that reads as a missing sprite.
  g_SpriteTable.sprites[1] = nullptr;
  delete vector_;
  Call(F_SpriteAssign, {Real(0), Real(1)});
  EXPECT_NE(caller_.TakeErrors().find("Cannot assign to or from non-existing sprite"), std::string::npos);
}

TEST_F(SpriteEditTest, SurfaceFramesNeedASizeAndABitmapSprite) {
  const RValue none = Call(F_SpriteCreateFromSurface, {Real(0), Real(0), Real(0), Real(0), Real(4), Real(0), Real(0),
                                                       Real(0), Real(0)});
  EXPECT_EQ(RefIndexOf(&none), -1);
  EXPECT_EQ(g_SpriteTable.count, 2) << "no slot for a zero width";
  // Surface 99 does not exist, but the size is valid, so the slot is taken before the pixels are
  // read.
  const RValue empty = Call(F_SpriteCreateFromSurface, {Real(99), Real(0), Real(0), Real(4), Real(4), Real(0),
                                                        Real(0), Real(0), Real(0)});
  EXPECT_EQ(RefIndexOf(&empty), 2) << "a surface that reads back nothing leaves the new sprite empty";
  Call(F_SpriteAddFromSurface, {Real(1), Real(0), Real(0), Real(0), Real(4), Real(4), Real(0), Real(0)});
  Call(F_SpriteAddFromSurface, {Real(0), Real(0), Real(0), Real(0), Real(4), Real(4), Real(0), Real(0)});
  EXPECT_EQ(caller_.TakeErrors(),
            "sprite_add_from_surface: not supported with vector sprites|"
            "sprite_add_from_surface() requires the destination sprite to have been duplicated");
}

TEST_F(SpriteEditTest, SavingNeedsFrameBitmaps) {
  console.Clear();
  // The packaged sprite has a texture page entry but no bitmap of its own, and saving works from
  // bitmaps. The failure is printed to the console.
  Call(F_SpriteSave, {Real(0), Real(0), test::StringValue("frame.png")});
  EXPECT_TRUE(console.Contains("sprite_save() failed - no bitmap data available\n"));
  console.Clear();
  Call(F_SpriteSaveStrip, {Real(0), test::StringValue("strip.png")});
  EXPECT_TRUE(console.Contains("sprite_save_strip() failed - Missing bitmap data\n"));
}

}  // namespace
