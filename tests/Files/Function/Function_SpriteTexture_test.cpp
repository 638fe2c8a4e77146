// Prefetching and flushing sprites' frame textures, read from page entries
// or from texture ids, against the recording device.
#include <gtest/gtest.h>

#include <string>

#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_SpriteTexture.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "support/GCTestSupport.h"
#include "support/GraphicsFixture.h"
#include "support/ReportCapture.h"
#include "support/Values.h"
#include "skel/Atlas.h"

namespace {

using test::Real;

// Calls the prefetch and flush builtins on hand-built sprites and checks which textures the device
// holds afterwards, along with the return value and the console line. Three small textures are
// shared out so that one sprite finds its frames through page entries and another through an id,
// while a vector sprite and an empty slot cover the refusals. Residency carries over from call to
// call within a test, so the order of the calls matters. TearDown takes the borrowed arrays off
// the sprites and resets the global table, since both point into the fixture.
class SpriteTextureTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    const std::vector<uint32_t> pixels(16, 0xFF0000FFu);
    for (int32_t& id : ids_) id = GR_Texture_CreateFromBitmap(4, 4, pixels.data());
    // Sprite 0 names textures 0 and 1 through page entries, sprite 1 texture 2 by id,
    // sprite 2 is a vector sprite, slot 3 is empty.
    for (int i = 0; i < 2; ++i) {
      entries_[i] = {};
      // The page entry stores the id in 16 bits, so the ids must stay small enough for int16_t.
      entries_[i].texturePage = static_cast<int16_t>(ids_[i]);
      // A sprite holds an array of pointers to entries, so the entries need this second array
      // beside them.
      entryPointers_[i] = &entries_[i];
    }
    paged_.m_frameCount = paged_.m_entryCount = 2;
    paged_.m_entries = entryPointers_;
    byId_.m_frameCount = byId_.m_textureCount = 1;
    byId_.m_textures = &ids_[2];
    vector_.m_type = kSpriteVector;
    vector_.m_frameCount = 1;
    table_[0] = &paged_, table_[1] = &byId_, table_[2] = &vector_, table_[3] = nullptr;
    // Slots 4 and 5 exist in table_ but stay out of range until the skeleton test raises the count
    // to 6.
    g_SpriteTable.count = 4;
    g_SpriteTable.sprites = table_;
  }
  void TearDown() override {
    paged_.m_entries = nullptr;  // the fixture's own arrays
    paged_.m_entryCount = 0;
    byId_.m_textures = nullptr;
    byId_.m_textureCount = 0;
    g_SpriteTable = SpriteTableRecord{};
    GraphicsFixture::TearDown();
  }
  bool Resident(int k) const {
    // Either no device object or one whose texture is 0 counts as not resident.
    const DeviceTexture* t = g_Textures.entries[static_cast<size_t>(ids_[k])].gpuObject;
    return t != nullptr && t->texture != 0;
  }
  double Call(void (*f)(RValue*, CInstance*, CInstance*, int32_t, RValue*), RValue arg) {
    RValue result;
    SetRValueUndefined(&result);
    f(&result, nullptr, nullptr, 1, &arg);
    // The argument is freed here, so callers can pass a fresh array and forget it.
    FreeRValue(&arg);
    return RValueToReal(&result);
  }
  static RValue Array(std::initializer_list<double> items) {
    RValue v = gctest::NewArray();
    int32_t i = 0;
    // An empty list adds no element; the result is still an array, but one the multi builtins
    // refuse.
    for (double d : items) gctest::SetElement(&v, i++, Real(d));
    return v;
  }

  int32_t ids_[3] = {-1, -1, -1};
  TexturePageEntry entries_[2];
  TexturePageEntry* entryPointers_[2] = {};
  CSprite paged_, byId_, vector_;
  CSprite* table_[6] = {};
};

TEST_F(SpriteTextureTest, FramesAreFoundThroughEntriesOrIdsAndFlushedAndFetchedAgain) {
  EXPECT_EQ(paged_.FrameTextureId(3), ids_[1]) << "frame 3 of 2 is frame 1";
  // Negative frames wrap as well: -1 + 2 is frame 1.
  EXPECT_EQ(paged_.FrameTextureId(-1), ids_[1]);
  EXPECT_EQ(byId_.FrameTextureId(0), ids_[2]);
  EXPECT_EQ(vector_.FrameTextureId(0), -1);

  EXPECT_EQ(Call(F_SpritePrefetch, Real(0)), 0.0);
  EXPECT_EQ(Call(F_SpritePrefetch, Real(1)), 0.0);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(Resident(k)) << k;
  EXPECT_EQ(Call(F_SpriteFlush, Real(0)), 0.0);
  EXPECT_FALSE(Resident(0));
  EXPECT_FALSE(Resident(1));
  EXPECT_TRUE(Resident(2)) << "another sprite's texture stays";
  // The same sprite slot is named by a reference here and by a plain number above; both are
  // accepted.
  EXPECT_EQ(Call(F_SpriteFlush, test::Ref(RefKind::Sprite, 1)), 0.0);
  EXPECT_FALSE(Resident(2));
  // All three textures were flushed just before, so finding them resident again can only be this
  // call's work.
  EXPECT_EQ(Call(F_SpritePrefetchMulti, Array({1, 0})), 0.0);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(Resident(k)) << k;
}

TEST_F(SpriteTextureTest, MissingVectorAndBadArgumentsAreReported) {
  struct Case {
    void (*f)(RValue*, CInstance*, CInstance*, int32_t, RValue*);
    // The two refusals differ: a missing sprite returns 0, a vector sprite returns -1.
    double sprite, result;
    const char* message;
  } cases[] = {
      {F_SpritePrefetch, 3, 0, "sprite_prefetch: Sprite id 3 not found\n"},
      {F_SpriteFlush, 3, 0, "sprite_flush: Sprite id 3 not found\n"},
      {F_SpritePrefetch, 2, -1, "sprite_prefetch: not supported for vector sprites (sprite id 2)\n"},
      {F_SpriteFlush, 2, -1, "sprite_flush: not supported for vector sprites (sprite id 2)\n"},
  };
  for (const Case& c : cases) {
    console.Clear();
    EXPECT_EQ(Call(c.f, Real(c.sprite)), c.result) << c.message;
    EXPECT_TRUE(console.Contains(c.message)) << c.message;
  }
  // When the range report leaves the builtin as a script error, the missing
  // sprite's line is out already.
  for (auto* f : {F_SpritePrefetch, F_SpriteFlush}) {
    console.Clear();
    const std::string thrown = vmtest::ReportCapture::MessageOf([&] { Call(f, Real(3)); });
    EXPECT_NE(thrown.find("invalid reference to (sprite) - requested 3"), std::string::npos) << thrown;
    EXPECT_TRUE(console.Contains(f == F_SpriteFlush ? "sprite_flush: Sprite id 3 not found\n"
                                                    : "sprite_prefetch: Sprite id 3 not found\n"));
  }
  console.Clear();
  // A value that is no array and an array without elements both return -1, each with its own
  // message.
  EXPECT_EQ(Call(F_SpritePrefetchMulti, Real(0)), -1.0);
  EXPECT_TRUE(console.Contains("sprite_prefetch_multi: parameter should be array of sprite indices\n"));
  EXPECT_EQ(Call(F_SpriteFlushMulti, Array({})), -1.0);
  EXPECT_TRUE(console.Contains("sprite_flush_multi: array parameter invalid\n"));

  // A vector sprite ends the walk: the sprite after it is left alone; a missing one is skipped.
  console.Clear();
  // Slot 3 is reported and skipped, sprite 0 is fetched, sprite 2 ends the walk with -1, and
  // sprite 1 is never reached. Texture 2 was not fetched earlier in this test, so it would be
  // resident only if the walk had gone on.
  EXPECT_EQ(Call(F_SpritePrefetchMulti, Array({3, 0, 2, 1})), -1.0);
  EXPECT_TRUE(console.Contains("sprite_prefetch_multi: Sprite id 3 not found\n"));
  EXPECT_TRUE(console.Contains("sprite_prefetch_multi: not supported for vector sprites (sprite id 2)\n"));
  EXPECT_TRUE(Resident(0));
  EXPECT_FALSE(Resident(2)) << "sprite 1 after the vector sprite is not prefetched";
}

TEST_F(SpriteTextureTest, ASkeletonSpritesAtlasPagesAreHandledAndAPageWithoutTextureReported) {
  // Sprite 4: two atlas pages, the first on texture 0 through a page entry,
  // the second without a texture; sprite 5 has no skeleton.
  SkeletonPageDescriptors.count = 0;
  // The blank line starts a new page, so the parsed atlas has two pages in a list.
  const std::string text = "a.png\nsize: 4, 4\n\nb.png\nsize: 4, 4\n";
  SkeletonSpriteData data = {};
  data.atlas = spAtlas_create(text.data(), static_cast<int>(text.size()), "", nullptr);
  ASSERT_NE(data.atlas, nullptr);
  AtlasPageTexture first = {&entries_[0], -1, 0};
  // Puts the stack object in as the first page's texture, which leads through entries_[0] to
  // texture 0.
  data.atlas->pages->rendererObject = &first;
  CSprite skeleton, bare;
  skeleton.m_type = bare.m_type = kSpriteSkeleton;
  skeleton.m_skeleton = &data;
  table_[4] = &skeleton;
  table_[5] = &bare;
  g_SpriteTable.count = 6;
  struct Case {
    void (*f)(RValue*, CInstance*, CInstance*, int32_t, RValue*);
    bool multi;
    double sprite;
    const char* message;
    bool resident;  // texture 0 afterwards
  };
  // The order counts: each flush removes what the prefetch before it brought in, and the last case
  // finds texture 0 still gone. The first page is handled although the second makes the call
  // return -1.
  const Case cases[] = {
      {F_SpritePrefetch, false, 4, "sprite_prefetch: spine sprite atlas texture not valid (sprite id 4)\n", true},
      {F_SpriteFlush, false, 4, "sprite_flush: spine sprite atlas texture not valid (sprite id 4)\n", false},
      {F_SpritePrefetchMulti, true, 4, "sprite_prefetch_multi: spine sprite atlas texture not valid (sprite id 4)\n",
       true},
      {F_SpriteFlushMulti, true, 4, "sprite_flush_multi: spine sprite atlas texture not valid (sprite id 4)\n", false},
      {F_SpritePrefetch, false, 5, "sprite_prefetch: spine sprite does not have skeleton (sprite id 5)\n", false},
  };
  for (const Case& c : cases) {
    console.Clear();
    // A skeleton sprite ends a multi walk: sprite 1 after it stays as it was.
    const bool before = Resident(2);
    EXPECT_EQ(Call(c.f, c.multi ? Array({c.sprite, 1}) : Real(c.sprite)), -1.0) << c.message;
    EXPECT_TRUE(console.Contains(c.message)) << c.message << console.All();
    EXPECT_EQ(Resident(0), c.resident) << c.message;
    EXPECT_EQ(Resident(2), before) << c.message;
  }
  // Detached first because spAtlas_dispose releases each page's texture, and this one lives on the
  // stack.
  data.atlas->pages->rendererObject = nullptr;
  spAtlas_dispose(data.atlas);
  // data is a local too, so the sprite must let go of it before its destructor runs.
  skeleton.m_skeleton = nullptr;
  // Both sprites end with this test, so the table may not keep their addresses until TearDown.
  table_[4] = table_[5] = nullptr;
}

}  // namespace
