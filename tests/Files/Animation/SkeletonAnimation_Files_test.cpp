// Skeleton sprites read from a ".json" file and the ".atlas" beside it: the
// name split, the save area before the included files, what is printed, and
// what a broken or missing text leaves.
#include "Files/Animation/SkeletonAnimation_Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "skel/Atlas.h"
#include "skel/SkeletonData.h"
#include "support/ConsoleCapture.h"
#include "support/GameFolders.h"
#include "support/ImageFiles.h"

namespace {

// Both kinds of slash end a folder, and a dot counts only after the last of them: the dot in
// "saves/release1.2/hero" belongs to the folder, so the base stays "hero". Of "hero.skeleton.json"
// only the last extension goes.
TEST(SkeletonFileNames, TheFolderEndsAtTheLastSeparatorAndTheBaseAtTheLastDotAfterIt) {
  const struct {
    const char* name;
    const char* directory;
    const char* base;
  } cases[] = {{"C:/games/art/hero.skeleton.json", "C:/games/art/", "hero.skeleton"},
               {"saves/release1.2/hero", "saves/release1.2/", "hero"},
               {"art\\hero.json", "art\\", "hero"},
               {"hero.json", "", "hero"},
               {"hero", "", "hero"},
               {"art/", "art/", ""},
               {"", "", ""}};
  for (const auto& c : cases) {
    const SkeletonFileName n = SkeletonSprite_SplitFileName(c.name);
    EXPECT_EQ(n.directory, c.directory) << c.name;
    EXPECT_EQ(n.base, c.base) << c.name;
  }
  // A null name splits like an empty one.
  EXPECT_EQ(SkeletonSprite_SplitFileName(nullptr).base, "");
}

// The region has no offset from the root, so its 16 x 16 square spans -8 to 8 on both axes; the
// box checked for the loaded sprite follows from that.
constexpr const char* kJson =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],)"
    R"("slots":[{"name":"body","bone":"root","attachment":"body"}],)"
    R"("skins":[{"name":"default","attachments":{"body":{"body":{"width":16,"height":16}}}}]})";
// The region must be called "body" like the attachment in the JSON, which is looked up here by
// name. Its bounds are x 2, y 1, width 4, height 2, inside the 8 x 4 page.
constexpr const char* kAtlas = "hero.png\nsize: 8, 4\nbody\nbounds: 2, 1, 4, 2\n";

class SkeletonFiles : public test::GameFoldersTest {
 protected:
  // The data goes before the texture table, because freeing its atlas gives back the textures of
  // its pages.
  void TearDown() override {
    SkeletonSprite_Free(&data_);
    Textures_Free();
    SkeletonAnimation_Reset();
    test::GameFoldersTest::TearDown();
  }
  // The image is 8 x 4, the page size the atlas texts declare, under the file name they use.
  void PutPage(const std::filesystem::path& folder) {
    const std::vector<uint8_t> png = test::PngFile(std::vector<uint32_t>(8 * 4, 0xFF0000FFu), 8, 4);
    Put(folder / "hero.png", std::string(png.begin(), png.end()));
  }
  // Starts zeroed, so a null member after a load means the load stored nothing there. TearDown
  // frees whatever a test leaves, a half-built record included.
  SkeletonSpriteData data_ = {};
  test::ConsoleCapture console_;
};

TEST_F(SkeletonFiles, BothTextsReadBuildTheRecordAndTellItsFirstRegionPageAndSkin) {
  std::filesystem::create_directories(game_ / "art");
  Put(game_ / "art" / "hero.skeleton.atlas", kAtlas);
  Put(game_ / "art" / "hero.skeleton.json", kJson);
  PutPage(game_ / "art");
  SkeletonSprite_LoadFromFiles(&data_, "art/hero.skeleton.json", -1);
  ASSERT_TRUE(SkeletonSprite_IsComplete(&data_)) << console_.Text();
  // The whole text is compared, so an extra line or another order fails too. The x and y come from
  // the region's bounds, the size from its page.
  EXPECT_EQ(console_.Text(),
            "First region name: body, x: 2, y: 1\nFirst page name: hero.png, size: 8, 4\nDefault skin name: default\n");
  ASSERT_NE(data_.atlas->pages->rendererObject, nullptr) << "the page image became its texture";
}

TEST_F(SkeletonFiles, TheSaveAreaIsReadBeforeTheIncludedFiles) {
  // This pair cannot pass for the saved one: its JSON does not parse and its atlas names another
  // page. Success with page "hero.png" therefore means both texts came from the save area.
  Put(game_ / "hero.atlas", "other.png\nsize: 2, 2\n");
  Put(game_ / "hero.json", "broken");
  Put(save_ / "hero.atlas", kAtlas);
  Put(save_ / "hero.json", kJson);
  PutPage(game_);
  EXPECT_TRUE(SkeletonSprite_LoadFilesNow(&data_, "hero", ""));
  ASSERT_NE(data_.atlas, nullptr);
  EXPECT_STREQ(data_.atlas->pages->name, "hero.png");
}

TEST_F(SkeletonFiles, ABrokenJsonKeepsTheAtlasAndTellsTheReadersError) {
  Put(game_ / "hero.atlas", kAtlas);
  // The slot asks for a bone that does not exist, so the atlas is already built when the JSON is
  // refused.
  Put(game_ / "hero.json", R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"nobody"}]})");
  PutPage(game_);
  SkeletonSprite_LoadFromFiles(&data_, "hero.json", -1);
  EXPECT_FALSE(SkeletonSprite_IsComplete(&data_));
  EXPECT_NE(data_.atlas, nullptr);
  EXPECT_NE(data_.json, nullptr);
  EXPECT_EQ(data_.skeletonData, nullptr);
  const std::string text = console_.Text();
  // Searching backwards from position 0 can only match at the start, so this asks whether the text
  // begins with these lines. The atlas lines precede the error because the atlas is read first.
  EXPECT_EQ(text.rfind("First region name: body, x: 2, y: 1\nFirst page name: hero.png, size: 8, 4\nError: ", 0), 0u)
      << text;
  EXPECT_NE(text.find("nobody"), std::string::npos) << text;
}

// An atlas refused after a page whose image was found gives back the page's
// texture and record: no sprite data holds them to free them later.
TEST_F(SkeletonFiles, AnAtlasRefusedAfterAPageImageGivesThePageBack) {
  // Counted before and after the load and compared, so records already in use do not matter.
  auto texturesInUse = [] {
    int32_t n = 0;
    for (const CTexture& t : g_Textures.entries) n += t.inUse != 0;
    return n;
  };
  const int32_t before = texturesInUse();
  // The page's own lines are whole and the fault sits in its region, so the page has its texture
  // by the time the atlas is refused.
  Put(game_ / "hero.atlas", "hero.png\nsize: 8, 4\nbody\nrotate: sideways\n");
  Put(game_ / "hero.json", kJson);
  PutPage(game_);
  EXPECT_FALSE(SkeletonSprite_LoadFilesNow(&data_, "hero", ""));
  EXPECT_EQ(data_.atlas, nullptr);
  EXPECT_EQ(texturesInUse(), before);
}

TEST_F(SkeletonFiles, AMissingTextBuildsNothingAndSaysNothing) {
  Put(game_ / "only.json", kJson);
  Put(game_ / "lonely.atlas", kAtlas);
  // In turn: a JSON without its atlas, an atlas without its JSON, and neither. One record serves
  // all three, as each failed load leaves it empty.
  for (const char* name : {"only.json", "lonely.json", "none.json"}) {
    SkeletonSprite_LoadFromFiles(&data_, name, -1);
    EXPECT_EQ(data_.atlas, nullptr) << name;
    EXPECT_EQ(data_.json, nullptr) << name;
    EXPECT_EQ(data_.skeletonData, nullptr) << name;
  }
  EXPECT_EQ(console_.Text(), "");
  EXPECT_EQ(SkeletonSprite_LoadFromFiles(nullptr, "only.json", -1), nullptr);
}

// sprite_add of a ".json": a skeleton sprite when the files make one, else
// the file is tried as an image, which a JSON text is not.
TEST_F(SkeletonFiles, ASpriteLoadedFromTheFilesBecomesASkeletonSprite) {
  Put(game_ / "hero.atlas", kAtlas);
  Put(game_ / "hero.json", kJson);
  PutPage(game_);
  CSprite sprite;
  // A name set beforehand must survive the load, which replaces the rest of the sprite's contents.
  sprite.m_name = "kept";
  ASSERT_TRUE(sprite.LoadFromFile("hero.json", 1, true, true, false, 3, 4, false)) << console_.Text();
  EXPECT_STREQ(sprite.m_name, "kept");
  EXPECT_EQ(sprite.m_type, kSpriteSkeleton);
  ASSERT_TRUE(SkeletonSprite_IsComplete(sprite.m_skeleton));
  EXPECT_EQ(sprite.m_frameCount, INT32_MAX);
  EXPECT_EQ(sprite.m_width, 16);
  EXPECT_EQ(sprite.m_height, 16);
  EXPECT_EQ(sprite.m_collisionKind, 0);
  EXPECT_EQ(sprite.m_bboxMode, 1);
  const float box[4] = {-8, -8, 8, 8};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(sprite.m_bbox[k], box[k]) << k;
  // The name is a string literal, so it is taken off before the sprite is destroyed.
  sprite.m_name = nullptr;
}

TEST_F(SkeletonFiles, FilesThatMakeNoSkeletonLeaveTheSpriteAnImageThatFailsToLoad) {
  PutPage(game_);
  Put(game_ / "broken.atlas", kAtlas);
  Put(game_ / "broken.json", R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"nobody"}]})");
  Put(game_ / "alone.json", kJson);
  // The first name has both texts but a JSON that fails, the second a good JSON without an atlas.
  // Each gets a fresh sprite, so nothing carries over.
  for (const char* name : {"broken.json", "alone.json"}) {
    CSprite sprite;
    EXPECT_FALSE(sprite.LoadFromFile(name, 1, false, false, false, 0, 0, true)) << name;
    EXPECT_EQ(sprite.m_skeleton, nullptr) << name;
    EXPECT_NE(sprite.m_type, kSpriteSkeleton) << name;
  }
  // Only the broken text said anything.
  EXPECT_NE(console_.Text().find("Error: "), std::string::npos);
  // The skin line needs finished skeleton data, and neither load got that far.
  EXPECT_EQ(console_.Text().find("Default skin name"), std::string::npos);
}

}  // namespace
