// The texture group table: the "TGIN" chunk and its checks, the remap and
// stamp steps, look-ups, the state walk, and groups added and deleted at
// run time through the free-slot stack.
#include "Files/Graphics/Graphics_TextureGroup.h"

#include <gtest/gtest.h>

#include "Files/Base/PackageView.h"
#include "Platform/MemoryManager.h"
#include "support/PackageWriter.h"
#include "support/TextureLoaderFixture.h"

namespace {

class TextureGroupTest : public test::TextureLoaderFixture {
 protected:
  // A "TGIN" body of the given version: a dynamic group with lists and a
  // default group without any.
  test::Package Chunk(uint32_t version, uint32_t kind = 1) {
    test::PackageWriter w;
    w.chunk("TGIN")
        .u32(version)
        .u32(2)
        .ref("g0")
        .ref("g1")
        .label("g0")
        .text("Level")
        .text("art")
        .text(".png")
        .u32(kind)
        .ref("t0")
        .ref("s0")
        .ref("")
        .ref("")
        .label("g1")
        .text("Default")
        .u32(0)
        .u32(0)
        .u32(0)
        .ref("")
        .ref("")
        .ref("")
        .ref("")
        .label("t0")
        .u32(3)
        .i32(0)
        .i32(1)
        .i32(9)
        .label("s0")
        .u32(1)
        .i32(4);
    return w.build();
  }
  bool Load(test::Package& p) {
    const PackageView image{p.base(), p.size()};
    const uint32_t body = p.chunkBodies.at("TGIN");
    const uint32_t length = image.U32(body - 4);
    return TextureGroup_CheckChunk(image, body, length) && TextureGroup_LoadChunk(image, body);
  }
};

TEST_F(TextureGroupTest, TheChunkGivesGroupsWithTheirListsAndOnlyDefaultGroupsStartLoaded) {
  test::Package p = Chunk(1);
  ASSERT_TRUE(Load(p));
  ASSERT_EQ(g_TextureGroups.count(), 2);
  EXPECT_EQ(g_TextureGroups.usedCount, 2);
  const TextureGroup& level = Group(0);
  EXPECT_STREQ(level.name, "Level");
  EXPECT_STREQ(level.directory, "art");
  EXPECT_STREQ(level.extension, ".png");
  EXPECT_EQ(level.kind, kTextureGroupDynamic);
  EXPECT_EQ(level.loaded, 0);
  EXPECT_EQ(level.textures, (std::vector<int32_t>{0, 1, 9}));
  EXPECT_EQ(level.sprites, (std::vector<int32_t>{4}));
  EXPECT_TRUE(level.fonts.empty());
  EXPECT_EQ(Group(1).loaded, 1);
  EXPECT_EQ(Group(1).directory, nullptr);
  // Pages below the page count become ids; others stay as they are.
  const int32_t ids[] = {20, 21};
  TextureGroup_RemapTextures(ids, 2);
  EXPECT_EQ(level.textures, (std::vector<int32_t>{20, 21, 9}));
}

// Whether a group's texts are its own is known from how it was made, never
// from the kind the package writes: a package group that says it was added
// at run time keeps pointing into the image, is not deletable and frees
// nothing.
TEST_F(TextureGroupTest, APackageGroupOfTheAddedKindOwnsNothing) {
  test::Package p = Chunk(1, kTextureGroupAdded);
  ASSERT_TRUE(Load(p));
  ASSERT_EQ(Group(0).kind, kTextureGroupAdded);
  EXPECT_FALSE(TextureGroup_Delete(0));
  EXPECT_EQ(Group(0).inUse, 1);
  EXPECT_STREQ(Group(0).name, "Level");
  TextureGroup_FreeAll();
  EXPECT_EQ(g_TextureGroups.count(), 0);
}

TEST_F(TextureGroupTest, VersionsAboveOneAndOffsetsOutsideThePackageAreRefused) {
  test::Package newer = Chunk(2);
  EXPECT_FALSE(Load(newer));
  test::Package zero = Chunk(0);
  EXPECT_TRUE(Load(zero));
  struct Case {
    const char* what;
    uint32_t at;  // body offset of the word to break
    uint32_t value;
  };
  const Case cases[] = {
      {"group count", 4, 0x40000000u},
      {"group record", 8, 0xFFFFFFF0u},
      {"no group record", 12, 0u},
  };
  for (const Case& c : cases) {
    test::Package p = Chunk(1);
    WriteLE32(p.base() + p.chunkBodies.at("TGIN") + c.at, c.value);
    EXPECT_FALSE(Load(p)) << c.what;
  }
  // A name, a list and a list's count that run past the package.
  for (uint32_t field : {0u, 16u}) {
    test::Package p = Chunk(1);
    WriteLE32(p.base() + p.label("g0") + field, p.size() + 4);
    EXPECT_FALSE(Load(p)) << field;
  }
  test::Package p = Chunk(1);
  WriteLE32(p.base() + p.label("t0"), 0x20000000u);
  EXPECT_FALSE(Load(p));
}

TEST_F(TextureGroupTest, NamesMatchIgnoringLetterCaseAndTexturesFindTheirGroup) {
  AddGroup("Level_One", kTextureGroupDynamic, 2);
  const int32_t second = AddGroup("Other", kTextureGroupDynamic, 1);
  int32_t index = -1;
  EXPECT_EQ(TextureGroup_FindByName("level_one", &index), &Group(0));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(TextureGroup_FindByName("level", &index), nullptr);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(TextureGroup_FindByName(nullptr), nullptr);
  EXPECT_EQ(TextureGroup_FindByTexture(Group(second).textures[0], &index), &Group(second));
  EXPECT_EQ(index, second);
  Group(second).inUse = 0;
  EXPECT_EQ(TextureGroup_Get(second), nullptr);
  EXPECT_EQ(TextureGroup_FindByName("OTHER"), nullptr);
}

TEST_F(TextureGroupTest, TheStateWalkStopsAtTheFirstTextureWithoutItsOwnDeviceTexture) {
  const int32_t g = AddGroup("Walk", kTextureGroupDynamic, 2);
  const int32_t a = Group(g).textures[0], b = Group(g).textures[1];
  Texture(a).loadFailure = -1;
  TextureGroup_UpdateState(g);
  EXPECT_EQ(Group(g).failed, 1);
  EXPECT_EQ(Group(g).loaded, 0);
  Texture(a).loadFailure = 0;
  for (int32_t id : {a, b}) {
    const int32_t made = GR_Texture_Create(2, 2, false, kTextureFormatRGBA8);
    Texture(id).gpuObject = Texture(made).gpuObject;
    Texture(made).gpuObject = nullptr;
    Texture(made).inUse = 0;
  }
  TextureGroup_UpdateState(g);
  EXPECT_EQ(Group(g).loaded, 1);
  EXPECT_EQ(Group(g).fetched, 0);
  Graphics::PrefetchTexture(Texture(a).gpuObject, false, 0);
  Graphics::PrefetchTexture(Texture(b).gpuObject, false, 0);
  TextureGroup_UpdateState(g);
  EXPECT_EQ(Group(g).fetched, 1);
  // A borrowed texture is not the group's own.
  Texture(b).borrowed = 1;
  TextureGroup_UpdateState(g);
  EXPECT_EQ(Group(g).loaded, 0);
  Texture(b).borrowed = 0;
  // Freeing a texture of the group unloads the group.
  GR_Texture_Free(b);
  EXPECT_EQ(Group(g).loaded, 0);
}

TEST_F(TextureGroupTest, AddedGroupsGrowTheTableByFiveAndReuseDeletedSlots) {
  for (const char* name : {"a", "b", "c"}) AddGroup(name, kTextureGroupDynamic, 1);
  int32_t index = -1;
  TextureGroup* added = TextureGroup_Alloc(&index);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(g_TextureGroups.count(), 8);
  EXPECT_EQ(g_TextureGroups.usedCount, 4);
  added->kind = kTextureGroupAdded;
  added->name = MemoryManager::StrDup("mine");
  const int32_t texture = GR_Texture_Create(2, 2, false, kTextureFormatRGBA8);
  added->textures = {texture};
  added->fileNames = static_cast<char**>(MemoryManager::Alloc(sizeof(char*), __FILE__, __LINE__, true));
  added->fileNames[0] = MemoryManager::StrDup("mine.png");
  g_TextureGroupAssets.deleteSprite = [](int32_t) {};
  EXPECT_TRUE(TextureGroup_Delete(index));
  g_TextureGroupAssets = TextureGroupAssetHooks{};
  EXPECT_EQ(TextureGroup_Get(index), nullptr);
  EXPECT_EQ(Texture(texture).inUse, 0);
  EXPECT_EQ(g_TextureGroups.usedCount, 3);
  EXPECT_NE(TextureGroup_Alloc(&index), nullptr);
  EXPECT_EQ(index, 3);
  // Package groups are never deleted, nor are unknown ones.
  EXPECT_FALSE(TextureGroup_Delete(0));
  EXPECT_EQ(Group(0).inUse, 1);
  EXPECT_FALSE(TextureGroup_Delete(7));
  EXPECT_FALSE(TextureGroup_Delete(-1));
}

}  // namespace
