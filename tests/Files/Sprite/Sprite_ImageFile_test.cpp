// Where a sprite's image bytes come from: "data:" URIs, the save area before
// the game folder, skeleton paths; and the frames a strip is split into.
#include "Files/Sprite/Sprite_ImageFile.h"

#include <gtest/gtest.h>

#include <string>

#include "Files/Graphics/Graphics_SpriteLoad.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"
#include "support/GameFolders.h"

namespace {

std::string Read(const char* path) {
  int32_t size = -1;
  uint8_t* bytes = Sprite_ReadImageSource(path, &size);
  if (bytes == nullptr) return size == 0 ? "<none>" : "<bad size>";
  std::string s(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
  MemoryManager::Free(bytes);
  return s;
}

TEST(SpriteImageFile, DataUrisDecodeAfterTheFirstCommaAndFilesPreferTheSaveArea) {
  test::ScratchGameFolders folders;
  EXPECT_EQ(Read("data:image/png;base64,iVBORw=="), "\x89PNG");
  EXPECT_EQ(Read("data:text/plain;base64,YSxi,Yw=="), "a,b");
  EXPECT_EQ(Read("data:image/png;base64"), "<none>");
  folders.Put(folders.game / "pic.png", "game");
  EXPECT_EQ(Read("pic.png"), "game");
  folders.Put(folders.save / "pic.png", "save");
  EXPECT_EQ(Read("pic.png"), "save");
  EXPECT_EQ(Read("missing.png"), "<none>");
}

TEST(SpriteImageFile, SkeletonPathsEndInJsonInAnyCase) {
  for (const char* yes : {"hero.json", "HERO.JSON", ".Json"}) EXPECT_TRUE(Sprite_IsSkeletonPath(yes)) << yes;
  for (const char* no : {"json", "hero.jsn", "hero.json.png", ""}) EXPECT_FALSE(Sprite_IsSkeletonPath(no));
  EXPECT_FALSE(Sprite_IsSkeletonPath(nullptr));
}

TEST(SpriteImageFile, AStripSplitsIntoWholeFrameWidthsLeavingTheRestUnused) {
  TexturePageEntry** entries = AsyncSpriteLoad_StripEntries(100, 32, 3);
  ASSERT_NE(entries, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i]->sourceX, 33 * i);
    EXPECT_EQ(entries[i]->sourceWidth, 33);
    EXPECT_EQ(entries[i]->sourceHeight, 32);
    MemoryManager::Free(entries[i]);
  }
  MemoryManager::Free(entries);
  // Opaque bounds over all frames, in frame coordinates.
  std::vector<uint8_t> rgba(static_cast<size_t>(8 * 2 * 4), 0);
  rgba[(1 * 8 + 6) * 4 + 3] = 255;  // frame 1, x 2, y 1
  rgba[(0 * 8 + 1) * 4 + 3] = 255;  // frame 0, x 1, y 0
  float box[4];
  AsyncSpriteLoad_StripBounds(rgba.data(), 8, 2, 2, box);
  EXPECT_EQ(box[0], 1.0f);
  EXPECT_EQ(box[1], 2.0f);
  EXPECT_EQ(box[2], 0.0f);
  EXPECT_EQ(box[3], 1.0f);
}

}  // namespace
