// Skeleton sprites read from written packages: pages taking the sprite's
// texture page entries and the descriptor sizes, the one-page layout,
// broken blocks reported between lines of marks, pages read from image
// files through the page hook, and what freeing a record releases.
#include "Files/Animation/SkeletonAnimation_Class.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "skel/Atlas.h"
#include "skel/SkeletonData.h"
#include "skel/SkeletonJson.h"
#include "support/ConsoleCapture.h"
#include "support/GameFolders.h"
#include "support/ImageFiles.h"
#include "support/PackageFixture.h"
#include "support/SpriteChunkWriter.h"

namespace {

// One bone, one slot showing region "body" from the first page.
constexpr const char* kJson =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],)"
    R"("slots":[{"name":"body","bone":"root","attachment":"body"}],)"
    R"("skins":[{"name":"default","attachments":{"body":{"body":{"width":16,"height":16}}}}]})";

// Pages named page0.png, page1.png, ..., each declared 64 x 64; the first
// holds region "body" at (0, 0, 16, 16).
std::string AtlasText(int pages) {
  std::string text;
  for (int i = 0; i < pages; ++i) {
    // The empty line ends a page. Without it the next page's name would be read as another region
    // of the page before. AtlasText(2) thus gives page0.png with its size and "body", an empty
    // line, then page1.png with its size.
    if (i > 0) text += "\n";
    text += "page" + std::to_string(i) + ".png\nsize: 64, 64\n";
    if (i == 0) text += "body\nbounds: 0, 0, 16, 16\n";
  }
  return text;
}

// Follows the page list in order, so index i is the page named "page" plus i. A record without an
// atlas gives an empty list.
std::vector<const spAtlasPage*> Pages(const SkeletonSpriteData* data) {
  std::vector<const spAtlasPage*> pages;
  if (data->atlas != nullptr)
    for (const spAtlasPage* p = data->atlas->pages; p != nullptr; p = p->next) pages.push_back(p);
  return pages;
}

// The atlas keeps the record as an untyped pointer. It can be null, as it is for a page whose
// image could not be read.
const AtlasPageTexture* Record(const spAtlasPage* page) {
  return static_cast<const AtlasPageTexture*>(page->rendererObject);
}

// Writes a package of page entries and sprites, loads it, and leaves the tests to compare each
// atlas page with the entry it should draw from.
class SkeletonPackage : public test::PackageFixture {
 protected:
  void TearDown() override {
    test::PackageFixture::TearDown();
    SkeletonAnimation_Reset();
  }
  // Three page entries on texture pages 5, 6 and 7, then the sprites.
  bool LoadSprites(const std::vector<test::SpriteRecordDesc>& sprites) {
    test::PackageWriter w;
    std::vector<test::PageEntryDesc> entries(3);
    // Each entry lies on a texture page of its own, so a texture id of 5 + i identifies entry i.
    for (int i = 0; i < 3; ++i) entries[i].page = static_cast<int16_t>(5 + i);
    test::WritePageEntries(w, entries);
    test::WriteSprites(w, sprites);
    return Load(w);
  }
  // A record that loads whole once a test has added what its layout needs. The version chooses the
  // layout of the skeleton block, and entries is how many of the package's page entries the sprite
  // lists.
  static test::SpriteRecordDesc Skeleton(uint32_t version, int entries) {
    test::SpriteRecordDesc s;
    s.name = "spr_hero";
    s.version = 3;
    s.kind = 2;
    s.skeletonVersion = version;
    s.skeletonJson = kJson;
    s.skeletonAtlas = AtlasText(1);
    for (int i = 0; i < entries; ++i) s.entries.push_back("tpe" + std::to_string(i));
    return s;
  }
  // Points into the loaded image, so pointers can be compared to show that a page refers to the
  // very entry and not to a copy. It is valid only while the package's bytes are.
  const TexturePageEntry* Entry(int i) const {
    return reinterpret_cast<const TexturePageEntry*>(package_.base() + package_.label("tpe" + std::to_string(i)));
  }
  // Two lines of 77 marks, the frame printed both before and after a reported error.
  static std::string Marks() { return std::string(77, '!') + "\n" + std::string(77, '!') + "\n"; }
};

TEST_F(SkeletonPackage, PagesTakeTheSpritesEntriesInOrderAndTheDescriptorSizes) {
  struct Case {
    int atlasPages;
    // The first two words are the width and height a page takes. The third changes between the
    // cases without changing what is expected.
    std::vector<std::array<uint32_t, 3>> records;
    // Per page: the entry it draws from and its size.
    std::vector<std::array<int, 3>> pages;
  };
  const Case cases[] = {
      {2, {{128, 32, 9}, {256, 16, 9}}, {{0, 128, 32}, {1, 256, 16}}},
      // More pages than descriptors: the last descriptor serves the rest.
      {3, {{128, 32, 0}, {256, 16, 0}}, {{0, 128, 32}, {1, 256, 16}, {1, 256, 16}}},
      // More descriptors than the sprite has entries: none for the extra page.
      {3, {{32, 32, 0}, {32, 32, 0}, {32, 32, 0}, {8, 8, 0}}, {{0, 32, 32}, {1, 32, 32}, {2, 32, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atlasPages);
    test::SpriteRecordDesc s = Skeleton(2, 3);
    s.skeletonAtlas = AtlasText(c.atlasPages);
    s.skeletonPages = c.records;
    ASSERT_TRUE(LoadSprites({s}));
    const CSprite* sprite = Sprite_Get(0);
    ASSERT_EQ(sprite->m_type, kSpriteSkeleton);
    const SkeletonSpriteData* data = sprite->m_skeleton;
    ASSERT_TRUE(SkeletonSprite_IsComplete(data)) << Console();
    EXPECT_EQ(Console().find("Spine Error"), std::string::npos);
    const std::vector<const spAtlasPage*> pages = Pages(data);
    ASSERT_EQ(pages.size(), c.pages.size());
    EXPECT_EQ(SkeletonSprite_GetAtlasPageCount(data), c.atlasPages);
    for (size_t i = 0; i < pages.size(); ++i) {
      const AtlasPageTexture* record = Record(pages[i]);
      ASSERT_NE(record, nullptr) << i;
      EXPECT_EQ(record->texturePageEntry, Entry(c.pages[i][0])) << i;
      // The page has no texture of its own: its id comes from the entry, which is why
      // SkeletonPage_TextureId below still gives 5 or more.
      EXPECT_EQ(record->textureId, -1);
      EXPECT_EQ(record->borrowed, 0);
      // The atlas text declares each page as 64 x 64, so another size here shows that the
      // descriptor overrides the text.
      EXPECT_EQ(pages[i]->width, c.pages[i][1]) << i;
      EXPECT_EQ(pages[i]->height, c.pages[i][2]) << i;
      EXPECT_EQ(SkeletonPage_TextureId(pages[i]), 5 + c.pages[i][0]) << i;
    }
    // The region's coordinates follow the page size the descriptor gave.
    const spAtlasRegion* body = spAtlas_lookupRegion(data->atlas, "body");
    ASSERT_NE(body, nullptr);
    // In the first case the page is 128 x 32, so the 16 x 16 region ends at u2 = 0.125 and v2 =
    // 0.5, not at the 0.25 that the declared 64 would give.
    EXPECT_FLOAT_EQ(body->u2, 16.0f / static_cast<float>(c.pages[0][1]));
    EXPECT_FLOAT_EQ(body->v2, 16.0f / static_cast<float>(c.pages[0][2]));
    EXPECT_STREQ(data->skeletonData->slots[0]->attachmentName, "body");
    // Out-of-range indices give the first page; 1 the second.
    for (int index : {0, 5, -3}) EXPECT_EQ(SkeletonSprite_GetAtlasPageTexture(data, index), 5) << index;
    EXPECT_EQ(SkeletonSprite_GetAtlasPageTexture(data, 1), 6);
    // The loaded package is dropped so the next case starts without its sprites.
    Game_ForgetPackage();
  }
}

TEST_F(SkeletonPackage, TheOnePageLayoutDrawsFromTheFirstEntryAtTheGivenSize) {
  // Run with two entries, where the first must be chosen, and with none, where the skeleton must
  // still be complete.
  for (int entries : {2, 0}) {
    test::SpriteRecordDesc s = Skeleton(0, entries);
    s.skeletonPageWords[0] = 77;
    // In this layout the second and third words are the page's width and height. The first is only
    // checked where it ends up, in the descriptor table.
    s.skeletonPageWords[1] = 48;
    s.skeletonPageWords[2] = 24;
    ASSERT_TRUE(LoadSprites({s}));
    const SkeletonSpriteData* data = Sprite_Get(0)->m_skeleton;
    ASSERT_TRUE(SkeletonSprite_IsComplete(data)) << Console();
    const std::vector<const spAtlasPage*> pages = Pages(data);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->width, 48);
    EXPECT_EQ(pages[0]->height, 24);
    // Without entries the page has a record and a size but nothing to draw from, and its texture
    // id is -1.
    EXPECT_EQ(Record(pages[0])->texturePageEntry, entries > 0 ? Entry(0) : nullptr);
    EXPECT_EQ(SkeletonSprite_GetAtlasPageTexture(data, 0), entries > 0 ? 5 : -1);
    EXPECT_EQ(SkeletonPageDescriptors.values[0], 77u);
    Game_ForgetPackage();
  }
}

TEST_F(SkeletonPackage, ABrokenBlockKeepsItsKindWithoutDataAndShowsTheReason) {
  struct Case {
    const char* what;
    // Changes one thing in a record that would otherwise load, so the reason printed belongs to
    // that change.
    void (*change)(test::SpriteRecordDesc&);
    const char* reason;  // what follows "Spine Error Detected: spr_hero - "
    // When only the skeleton text fails, the atlas stays in the record; when the atlas text or the
    // version fails, there is none.
    bool atlas;  // the atlas was made
  };
  // A reason ending in ": " is matched only up to there, leaving the details of the message open.
  // The first row cuts the JSON to 40 bytes, which is why its message names byte 40.
  const Case cases[] = {
      {"damaged JSON", [](test::SpriteRecordDesc& s) { s.skeletonJson.resize(40); },
       "Invalid skeleton JSON: unexpected end of data at byte 40", true},
      {"a region the atlas lacks", [](test::SpriteRecordDesc& s) { s.skeletonAtlas = "page0.png\nsize: 64, 64\n"; },
       "Region not found in atlas: body", true},
      {"malformed atlas, one page", [](test::SpriteRecordDesc& s) {
         // Moves the record to the one-page layout, so the atlas failure is tried on that path
         // too. The bounds have three numbers where four are needed.
         s.skeletonVersion = 0;
         s.skeletonAtlas = "page0.png\nsize: 64, 64\nbody\nbounds: 0, 0, 16\n";
       },
       "Invalid atlas: ", false},
      {"malformed atlas", [](test::SpriteRecordDesc& s) { s.skeletonAtlas = "body\nbounds: 0, 0, 16, 16\n"; },
       "Invalid atlas: region before any page at line 2", false},
      // Another tool's scrambling reads as noise.
      {"texts not scrambled our way",
       [](test::SpriteRecordDesc& s) {
         // One extra pass before writing means that the loader's own unscrambling no longer gives
         // JSON.
         SkeletonText_Unscramble(reinterpret_cast<uint8_t*>(s.skeletonJson.data()), s.skeletonJson.size());
       },
       "Invalid skeleton JSON: ", true},
      {"unknown version", [](test::SpriteRecordDesc& s) { s.skeletonVersion = 4; }, "unknown skeleton data version 4",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::SpriteRecordDesc s = Skeleton(2, 1);
    s.skeletonPages = {{64, 64, 0}};
    c.change(s);
    test::SpriteRecordDesc bitmap;
    bitmap.name = "spr_plain";
    bitmap.entries = {"tpe2"};
    ASSERT_TRUE(LoadSprites({s, bitmap}));
    const CSprite* sprite = Sprite_Get(0);
    EXPECT_EQ(sprite->m_type, kSpriteSkeleton);
    // The largest signed 32-bit value: the frame count is set even though the skeleton could not
    // be read.
    EXPECT_EQ(sprite->m_frameCount, 2147483647);
    // The record exists although its contents failed. A non-null m_skeleton therefore does not
    // mean a usable skeleton, and callers have to ask SkeletonSprite_IsComplete.
    ASSERT_NE(sprite->m_skeleton, nullptr);
    EXPECT_EQ(sprite->m_skeleton->skeletonData, nullptr);
    EXPECT_FALSE(SkeletonSprite_IsComplete(sprite->m_skeleton));
    EXPECT_EQ(sprite->m_skeleton->atlas != nullptr, c.atlas);
    EXPECT_EQ(SkeletonSprite_GetAtlasPageCount(sprite->m_skeleton), c.atlas ? 1 : 0);
    const std::string text = Console();
    const size_t at = text.find(Marks() + "Spine Error Detected: spr_hero - " + c.reason);
    ASSERT_NE(at, std::string::npos) << text;
    // Looks for the closing frame. The opening one cannot match again, because after its first
    // newline comes one line of marks and then the message, not two lines of marks.
    EXPECT_NE(text.find("\n" + Marks(), at + 1), std::string::npos) << text;
    // The sprite beside it is whole.
    const CSprite* plain = Sprite_Get(1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_type, kSpriteBitmap);
    EXPECT_EQ(plain->m_frameCount, 1);
    EXPECT_EQ(plain->m_entries[0], Entry(2));
    Game_ForgetPackage();
    // Cleared so the next row cannot find its reason in this row's output.
    console_.Clear();
  }
}

TEST_F(SkeletonPackage, PageRecordsPastTheImageRefuseThePackage) {
  test::SpriteRecordDesc s = Skeleton(2, 1);
  s.skeletonPages = {{64, 64, 0}};
  test::PackageWriter w;
  test::WritePageEntries(w, std::vector<test::PageEntryDesc>(1));
  test::WriteSprites(w, {s});
  test::Package p = w.build();
  // The page count (the word before the texts) claims a record more than there is.
  const size_t count = p.label("spr0") + 88 + 4 + 16;
  // Guards the offset worked out above: one page record was written, so the word must be 1. If the
  // layout shifts, the test stops here instead of damaging some other word.
  ASSERT_EQ(ReadLE32(p.base() + count), 1u);
  // Claims 268435456 records, far more than the small image could hold.
  WriteLE32(p.base() + count, 0x10000000u);
  package_ = p;
  // The whole package is refused, while a block with unreadable texts costs only its own sprite
  // the skeleton. The difference is that the record itself runs past the image.
  EXPECT_FALSE(LoadGameData(package_.base(), package_.size()));
  EXPECT_NE(Console().find("the SPRT chunk is malformed"), std::string::npos) << Console();
}

TEST_F(SkeletonPackage, ReadingTheSameRecordAgainReplacesTheSkeletonWhole) {
  ASSERT_TRUE(LoadSprites({[] {
    test::SpriteRecordDesc s = Skeleton(2, 2);
    s.skeletonAtlas = AtlasText(2);
    s.skeletonPages = {{64, 64, 0}, {64, 64, 0}};
    return s;
  }()}));
  CSprite* sprite = Sprite_Get(0);
  // A full copy of the bytes, taken to show that reading unscrambles the texts somewhere else.
  // Done in place, the first read would spoil the text for the second.
  const std::vector<uint8_t> before = package_.image;
  PackageView image{package_.base(), static_cast<uint32_t>(package_.size())};
  // The first round replaces the skeleton made by the load, the second one made by reading again.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(sprite->ReadRecord(image, package_.label("spr0")));
    ASSERT_TRUE(SkeletonSprite_IsComplete(sprite->m_skeleton)) << round << Console();
    // Still 2 and not 4 or 6: the pages are replaced, not added to.
    EXPECT_EQ(SkeletonSprite_GetAtlasPageCount(sprite->m_skeleton), 2);
  }
  EXPECT_EQ(package_.image, before) << "the stored texts stay scrambled";
}

TEST_F(SkeletonPackage, FreeingARecordLeavesTheSpritesEntriesAndTexturePages) {
  test::SpriteRecordDesc s = Skeleton(2, 1);
  s.skeletonPages = {{64, 64, 0}};
  test::PackageWriter w;
  test::WritePageEntries(w, std::vector<test::PageEntryDesc>(1));
  // A real 2 x 2 PNG, so the texture table holds an entry that wrongly freeing the skeleton's page
  // could damage.
  test::WriteTexturePage(w, test::PngFile(std::vector<uint32_t>(4, 0xFF0000FFu), 2, 2), 2, 2);
  test::WriteSprites(w, {s});
  ASSERT_TRUE(Load(w));
  CSprite* sprite = Sprite_Get(0);
  ASSERT_TRUE(SkeletonSprite_IsComplete(sprite->m_skeleton)) << Console();
  ASSERT_GE(g_Textures.count(), 1);
  // Copied by value before the free, so there is something to compare with if the originals
  // change.
  const CTexture page = g_Textures.entries[0];
  const TexturePageEntry entry = *sprite->m_entries[0];
  // Frees what the record holds but not the record, which is released separately on the next line.
  // The sprite's pointer is then cleared so that nothing frees it a second time.
  SkeletonSprite_Free(sprite->m_skeleton);
  QV_FREE(sprite->m_skeleton);
  sprite->m_skeleton = nullptr;
  EXPECT_EQ(g_Textures.entries[0].inUse, page.inUse);
  EXPECT_EQ(g_Textures.entries[0].gpuObject, page.gpuObject);
  // The entry belongs to the package's image and must stay as it was, byte for byte.
  EXPECT_EQ(memcmp(sprite->m_entries[0], &entry, sizeof entry), 0);
  // A record that never loaded frees nothing.
  SkeletonSpriteData empty = {};
  SkeletonSprite_Free(&empty);
  SkeletonSprite_Free(nullptr);
}

// Pages read from image files: the descriptor table is empty, as the file
// loads of skeleton sprites leave it.
class SkeletonFilePages : public test::GameFoldersTest {
 protected:
  void SetUp() override {
    test::GameFoldersTest::SetUp();
    // With descriptors in the table, a page could take its entry and size from them instead of
    // from its image file.
    SkeletonPageDescriptors.count = 0;
  }
  void TearDown() override {
    // The record goes first, while the textures its pages own are still in the table. Only then
    // are the remaining textures freed and the skeleton state reset.
    SkeletonSprite_Free(&data_);
    Textures_Free();
    SkeletonAnimation_Reset();
    test::GameFoldersTest::TearDown();
  }
  static std::string Bytes(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }
  // Builds a 16-byte header followed by four bytes for each pixel: Raw(4, 2) is 16 + 32 = 48
  // bytes. The header holds "RAW ", then the width at byte 4 and the height at byte 8; its last
  // four bytes keep the filler.
  static std::string Raw(uint32_t width, uint32_t height) {
    std::vector<uint8_t> v(16 + 4 * width * height, 0x7F);
    memcpy(v.data(), "RAW ", 4);
    // Writes both sizes low byte first, whatever the byte order of the machine.
    for (int k = 0; k < 4; ++k) {
      v[4 + k] = static_cast<uint8_t>(width >> (8 * k));
      v[8 + k] = static_cast<uint8_t>(height >> (8 * k));
    }
    return Bytes(v);
  }
  // One page of that name, declared at that size.
  const spAtlasPage* Parse(const std::string& name, int width, int height) {
    const std::string text = name + "\nsize: " + std::to_string(width) + ", " + std::to_string(height) + "\n";
    // The directory "art/" goes in front of the page's name, which is why the tests put their
    // images there. This overwrites the atlas pointer, so an earlier atlas has to be freed before
    // the next call.
    data_.atlas = spAtlas_create(text.data(), static_cast<int>(text.size()), "art/", nullptr);
    return data_.atlas != nullptr ? data_.atlas->pages : nullptr;
  }
  SkeletonSpriteData data_ = {};
  test::ConsoleCapture console_;
};

TEST_F(SkeletonFilePages, EachImageKindBecomesATextureOfTheImagesSize) {
  const std::vector<uint32_t> pixels(4 * 2, 0xFF00FF00u);
  struct Case {
    const char* what;
    std::string file;
    int declaredWidth, declaredHeight;
  };
  const Case cases[] = {
      {"raw", Raw(4, 2), 4, 2},
      {"png", Bytes(test::PngFile(pixels, 4, 2)), 4, 2},
      {"qoif", Bytes(test::QoifFile(pixels, 4, 2)), 4, 2},
      {"gif", Bytes(test::GifFile(pixels, 4, 2)), 4, 2},
      {"jpeg", Bytes(test::JpegFile(pixels, 4, 2)), 4, 2},
      // The image is not the size the text declares: the image's size wins.
      {"png of another size", Bytes(test::PngFile(pixels, 4, 2)), 8, 8},
      {"raw of the same pixel count turned", Raw(4, 2), 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes the same path again, so the loader sees only the current kind of image.
    Put(game_ / "art" / "page.img", c.file);
    const spAtlasPage* page = Parse("page.img", c.declaredWidth, c.declaredHeight);
    ASSERT_NE(page, nullptr) << spAtlas_lastError();
    const AtlasPageTexture* record = Record(page);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->texturePageEntry, nullptr);
    // The page loaded this texture itself and owns it, so freeing the skeleton must free the
    // texture too, as checked at the end of the loop.
    EXPECT_EQ(record->borrowed, 0);
    // 4 x 2 in every case, also where the text declares 8 x 8 or 2 x 4.
    EXPECT_EQ(page->width, 4);
    EXPECT_EQ(page->height, 2);
    const int32_t id = record->textureId;
    ASSERT_GE(id, 0);
    EXPECT_EQ(SkeletonSprite_GetAtlasPageTexture(&data_, 0), id);
    const CTexture& texture = g_Textures.entries[static_cast<size_t>(id)];
    ASSERT_NE(texture.gpuObject, nullptr);
    EXPECT_EQ(texture.width, 4);
    EXPECT_EQ(texture.height, 2);
    EXPECT_EQ(texture.gpuObject->width, 4);
    EXPECT_EQ(texture.gpuObject->height, 2);
    // The texture object also knows the slot it belongs to, so the link holds both ways.
    EXPECT_EQ(texture.gpuObject->textureId, id);
    // Freeing the record frees the page's texture and clears its slot.
    SkeletonSprite_Free(&data_);
    // Drops the freed pointers, because TearDown frees data_ again.
    data_ = {};
    EXPECT_EQ(texture.gpuObject, nullptr);
    EXPECT_EQ(texture.inUse, 0);
  }
  // None of these images, not even those of another size than declared, is worth a message.
  EXPECT_EQ(console_.All(), "");
}

TEST_F(SkeletonFilePages, TheSaveAreaComesFirstAndAMissingOrUnknownImageLeavesNoTexture) {
  Put(game_ / "art" / "page.img", Raw(2, 2));
  // The same path in both folders but with another size, so the page's width tells which file was
  // read.
  Put(save_ / "art" / "page.img", Raw(8, 4));
  const spAtlasPage* page = Parse("page.img", 8, 4);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->width, 8) << "the saved image";
  SkeletonSprite_Free(&data_);
  data_ = {};

  struct Case {
    const char* what;
    std::string file;  // empty: no file
  };
  // The cut image claims 8 x 8 pixels, or 256 bytes, and has a single one. Its length of 17 is
  // given because the text contains zero bytes and would otherwise end at the first.
  const Case cases[] = {{"missing", ""},
                        {"unknown kind", "BMP?...."},
                        {"cut raw", std::string("RAW \x08\0\0\0\x08\0\0\0\0\0\0\0\xFF", 17)},
                        {"broken png", "\x89PNG\r\n\x1A\n...."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.file.empty()) Put(game_ / "art" / "other.img", c.file);
    // "none.img" is never written, so the missing case really finds no file.
    page = Parse(!c.file.empty() ? "other.img" : "none.img", 16, 16);
    ASSERT_NE(page, nullptr);
    // A failed image does not fail the atlas: the page stays in the list with its declared size,
    // has no record, and answers -1 for its texture.
    EXPECT_EQ(page->rendererObject, nullptr);
    EXPECT_EQ(page->width, 16);
    EXPECT_EQ(SkeletonSprite_GetAtlasPageTexture(&data_, 0), -1);
    EXPECT_EQ(SkeletonSprite_GetAtlasPageCount(&data_), 1);
    SkeletonSprite_Free(&data_);
    data_ = {};
    // The PNG decoder says why it failed; the page itself reports nothing.
    if (strcmp(c.what, "broken png") != 0) EXPECT_EQ(console_.All(), "");
  }
}

TEST_F(SkeletonFilePages, AnAstcPageTakesItsHeaderSizeAndIsReportedOnce) {
  std::string astc = "\x13\xAB\xA1\x5C";
  astc += std::string("\x04\x04\x01", 3);
  // Each size takes three bytes, low byte first: 00 01 00 is 256 and 40 00 00 is 64. The length is
  // given because of the zero bytes. With the four bytes of the mark and three of block size this
  // makes a header of 16, and no pixels follow.
  astc += std::string("\x00\x01\x00\x40\x00\x00\x01\x00\x00", 9);  // 256 x 64 x 1
  Put(game_ / "art" / "page.astc", astc);
  // The second round meets the same page again, and the single line expected at the end shows that
  // the message is not repeated.
  for (int round = 0; round < 2; ++round) {
    const spAtlasPage* page = Parse("page.astc", 16, 16);
    ASSERT_NE(page, nullptr);
    // The size is taken from the header although the image cannot be used; the text declared 16 x
    // 16.
    EXPECT_EQ(page->width, 256);
    EXPECT_EQ(page->height, 64);
    EXPECT_EQ(page->rendererObject, nullptr);
    SkeletonSprite_Free(&data_);
    data_ = {};
  }
  EXPECT_EQ(console_.All(), "Skeleton page page.astc: ASTC images are not supported\n");
}

}  // namespace

// The descriptors name page entries inside the loaded package: once the
// load is over, an atlas parsed later (here after the package is gone)
// must not take an entry from them.
TEST_F(SkeletonPackage, AnAtlasParsedAfterTheLoadTakesNoEntryOfIt) {
  // Tried with the one-page layout and with one that has page records, since both fill the
  // descriptors.
  for (uint32_t version : {0u, 3u}) {
    test::SpriteRecordDesc s = Skeleton(version, 2);
    if (version == 3) s.skeletonPages = {{64, 64, 0}};
    ASSERT_TRUE(LoadSprites({s}));
    ASSERT_TRUE(SkeletonSprite_IsComplete(Sprite_Get(0)->m_skeleton)) << Console();
    Game_ForgetPackage();
    // Assigning a fresh vector gives the memory back, while clear() would keep it allocated and a
    // stale pointer might go unnoticed.
    package_.image = std::vector<uint8_t>();  // the entries' memory goes
    const std::string text = "later.png\nsize: 8, 8\n";
    spAtlas* atlas = spAtlas_create(text.data(), static_cast<int>(text.size()), "", nullptr);
    ASSERT_NE(atlas, nullptr);
    const AtlasPageTexture* record = Record(atlas->pages);
    // Either outcome is accepted, no record or a record without an entry. What matters is that no
    // pointer into the old package is left.
    if (record != nullptr) {
      EXPECT_EQ(record->texturePageEntry, nullptr) << version;
    }
    EXPECT_EQ(SkeletonPage_TextureId(atlas->pages), -1) << version;
    // The flag is global, so it is raised for this one dispose and lowered straight after, before
    // other atlases are freed.
    SkeletonFreePageTextures = true;
    spAtlas_dispose(atlas);
    SkeletonFreePageTextures = false;
  }
}
