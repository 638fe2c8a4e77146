// The background table read from written packages, its queries, the own
// page entry, and packages refused for records outside the image.
#include "Files/Background/Background_Main.h"

#include <gtest/gtest.h>

#include "Files/Background/Background_Class.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "support/GraphicsFixture.h"
#include "support/PackageFixture.h"
#include "support/SpriteChunkWriter.h"

namespace {

// Covers the table as a package load fills it. The single tests further down build a record by
// hand or swap the global table, and so need no package.
class Backgrounds : public test::PackageFixture {
 protected:
  // Writes one 40 by 24 page entry ahead of the backgrounds, so a record whose entry is "tpe0"
  // resolves to it and takes its size. A record with an empty entry gets no page entry and a width
  // of 0. Returns what Load returns, so callers assert on it before they read the table.
  bool LoadBackgrounds(const std::vector<test::BackgroundRecordDesc>& records) {
    test::PackageWriter w;
    test::PageEntryDesc entry;
    entry.width = 40;
    entry.height = 24;
    test::WritePageEntries(w, {entry});
    test::WriteBackgrounds(w, records);
    return Load(w);
  }
};

TEST_F(Backgrounds, TileDataIsReadFromVersionTwoOnly) {
  test::BackgroundRecordDesc v2;
  v2.name = "bg_tiles";
  v2.entry = "tpe0";
  // The copy keeps the tile fields of the version 2 record, so only its version, name and missing
  // page entry tell the two apart.
  test::BackgroundRecordDesc v1 = v2;
  v1.name = "bg_old";
  v1.version = 1;
  v1.entry = "";
  ASSERT_TRUE(LoadBackgrounds({v2, v1}));
  ASSERT_EQ(g_Backgrounds.count, 2);
  const CBackground* b = Background_GetByIndex(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->width, 40);
  EXPECT_EQ(b->height, 24);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(b->pageEntry), package_.base() + package_.label("tpe0"));
  EXPECT_FALSE(b->ownsPageEntry);
  EXPECT_TRUE(b->smooth);
  EXPECT_FALSE(b->transparent);
  EXPECT_EQ(b->tileWidth, 8);
  EXPECT_EQ(b->tileSeparatorY, 2);
  EXPECT_EQ(b->tileColumns, 4);
  EXPECT_EQ(b->frameCount, 2);
  EXPECT_EQ(b->tileCount, 2);
  EXPECT_EQ(b->reserved, 7);
  EXPECT_EQ(b->frameLength, 250000);
  ASSERT_NE(b->tileFrames, nullptr);
  // Frames are stored tile by tile, so the index is tile * frameCount + frame: 1 * 2 + 1 = 3, the
  // last of the 2 * 2 entries.
  EXPECT_EQ(b->tileFrames[1 * 2 + 1], 3u) << "tile 1, frame 1";
  EXPECT_EQ(b->texture, -1);

  const CBackground* old = Background_GetByIndex(1);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->width, 0) << "no page entry";
  EXPECT_EQ(old->pageEntry, nullptr);
  EXPECT_EQ(old->tileWidth, 0);
  EXPECT_EQ(old->frameCount, 0);
  EXPECT_EQ(old->tileCount, 0);
  EXPECT_EQ(old->frameLength, 0);
  EXPECT_EQ(old->tileFrames, nullptr);
  // -1 is what the field holds when no tile data was read. Background_Free puts the same value
  // back.
  EXPECT_EQ(old->reserved, -1);
  EXPECT_STREQ(Background_GetName(1), "bg_old");
}

TEST_F(Backgrounds, EmptySlotsAndIndicesOutOfRangeAreUndefined) {
  test::BackgroundRecordDesc a, none, c;
  a.name = "bg_a";
  none.name = "";
  c.name = "bg_c";
  ASSERT_TRUE(LoadBackgrounds({a, none, c}));
  // These are the index below the table, the slot left empty by the nameless record, and the index
  // equal to the count of 3.
  for (int32_t index : {-1, 1, 3}) {
    EXPECT_FALSE(Background_Exists(index)) << index;
    EXPECT_EQ(Background_GetByIndex(index), nullptr) << index;
    EXPECT_STREQ(Background_GetName(index), "<undefined>") << index;
  }
  EXPECT_STREQ(Background_GetName(0), "bg_a");
  EXPECT_STREQ(Background_GetName(2), "bg_c");
  EXPECT_TRUE(Background_Exists(2));
}

// Three records followed by one show that a load replaces the table: appending would give a count
// of 4, and stale slots would keep "bg_first" at index 0.
TEST_F(Backgrounds, ASecondLoadLeavesOnlyItsOwnBackgrounds) {
  test::BackgroundRecordDesc a, b;
  a.name = "bg_first";
  b.name = "bg_second";
  ASSERT_TRUE(LoadBackgrounds({a, a, a}));
  ASSERT_TRUE(LoadBackgrounds({b}));
  EXPECT_EQ(g_Backgrounds.count, 1);
  EXPECT_STREQ(Background_GetName(0), "bg_second");
  Game_ForgetPackage();
  EXPECT_EQ(g_Backgrounds.count, 0);
  EXPECT_STREQ(Background_GetName(0), "<undefined>");
}

TEST_F(Backgrounds, RecordsOutsideTheImageRefuseThePackage) {
  // Record fields: name at 0, page entry at 16, tile count at 48.
  for (uint32_t field : {0u, 16u, 48u}) {
    test::PackageWriter w;
    test::WritePageEntries(w, {test::PageEntryDesc{}});
    test::WriteBackgrounds(w, {test::BackgroundRecordDesc{}});
    package_ = w.build();
    // The package is built here without Load because the bytes must be patched before they are
    // read. Size + 4 lies past the end of the image when taken as an offset, and as a tile count
    // it asks for more data than the image holds.
    WriteLE32(package_.base() + package_.label("bg0") + field, package_.size() + 4);
    EXPECT_FALSE(LoadGameData(package_.base(), package_.size())) << field;
    EXPECT_NE(Console().find("Error loading game data: the BGND chunk is malformed"), std::string::npos) << field;
    EXPECT_EQ(g_Backgrounds.count, 0);
    // Without this the next field's search could find the message left by the previous one.
    console_.Clear();
  }
}

TEST(BackgroundRecord, AnOwnPageEntryComesFromThePixelsAndNamesTheOwnTexture) {
  CBackground b;
  Background_GetOwnPageEntry(&b);
  EXPECT_EQ(b.pageEntry, nullptr) << "neither entry nor pixels";
  b.pixels = new CBitmap32();
  b.pixels->width = 30;
  b.pixels->height = 12;
  b.texture = -1;
  Background_GetOwnPageEntry(&b);
  ASSERT_NE(b.pageEntry, nullptr);
  EXPECT_TRUE(b.ownsPageEntry);
  // Read this pointer only before the next Background_GetOwnPageEntry, which frees the owned entry
  // and makes another.
  const TexturePageEntry* first = b.pageEntry;
  EXPECT_EQ(first->sourceWidth, 30);
  EXPECT_EQ(first->targetHeight, 12);
  EXPECT_EQ(first->frameWidth, 30);
  // The OR is 0 only when all four offsets are 0, so one check covers them.
  EXPECT_EQ(first->sourceX | first->sourceY | first->targetX | first->targetY, 0);
  EXPECT_EQ(first->texturePage, -1);
  // An owned entry is made again (LSan would see the first one left).
  Background_GetOwnPageEntry(&b);
  EXPECT_TRUE(b.ownsPageEntry);
  Background_Free(&b);
  EXPECT_EQ(b.pageEntry, nullptr);
  EXPECT_EQ(b.pixels, nullptr);
  EXPECT_EQ(b.reserved, -1);
}

TEST(BackgroundRecord, ColourWithAlphaClampsTheTopByte) {
  struct Case {
    float alpha;
    uint32_t top;
  };
  // The factor is scaled by 255, cut to a whole number and clamped: 0.5 gives 127.5 and so 127,
  // 1.5 ends at 255 and -0.2 at 0. The 0xAB already in the top byte is replaced, not blended.
  for (const Case& c : {Case{1.5f, 255}, Case{-0.2f, 0}, Case{0.5f, 127}, Case{1.0f, 255}, Case{0.0f, 0}}) {
    const uint32_t v = Colour_WithAlpha(0xAB123456u, c.alpha);
    EXPECT_EQ(v >> 24, c.top) << c.alpha;
    EXPECT_EQ(v & 0xFFFFFFu, 0x123456u) << c.alpha;
  }
}

}  // namespace

namespace {

class BackgroundTextures : public test::GraphicsFixture {};

TEST_F(BackgroundTextures, TheStartUpPassGivesPixelsATextureAndAnEntry) {
  ASSERT_TRUE(Open());
  // The global table is replaced by one built on the stack, so it must be put back before the
  // local arrays go out of scope.
  BackgroundTableRecord saved = g_Backgrounds;
  // The null second slot makes the pass meet an empty slot as well.
  CBackground* slots[2] = {new CBackground(), nullptr};
  char* names[2] = {nullptr, nullptr};
  g_Backgrounds = BackgroundTableRecord{2, slots, names};
  slots[0]->pixels = new CBitmap32();
  slots[0]->pixels->InitFilled(4, 2, 0xFFFFFF);
  slots[0]->preload = true;
  Tileset_InitTextures();
  const CBackground* b = slots[0];
  ASSERT_GE(b->texture, 0);
  EXPECT_NE(GR_Texture_GetIfReady(b->texture), nullptr) << "preloaded";
  ASSERT_NE(b->pageEntry, nullptr);
  EXPECT_EQ(b->pageEntry->texturePage, b->texture);
  EXPECT_EQ(b->pageEntry->frameWidth, 4);
  delete slots[0];  // frees the texture and the entry
  g_Backgrounds = saved;
}

}  // namespace
