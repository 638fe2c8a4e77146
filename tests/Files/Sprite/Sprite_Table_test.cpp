// The sprite table read from a written package: names by index and by name
// (the later of two sprites of one name, names of one hash apart, the empty
// name), deletion with its empty slot, and the table-wide ends, which leave
// no name-map entry on a freed name.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Sprite/Sprite_Main.h"
#include "Platform/Hash.h"
#include "support/PackageFixture.h"
#include "support/SpriteChunkWriter.h"

namespace {

// Two names whose MurmurHash3 agrees in the low 31 bits.
constexpr const char* kSameHashA = "spr_64232";
constexpr const char* kSameHashB = "spr_73307";

class SpriteTable : public test::PackageFixture {
 protected:
  // One bitmap record per name; "" leaves the slot empty.
  bool LoadNames(const std::vector<std::string>& names) {
    std::vector<test::SpriteRecordDesc> sprites;
    for (const std::string& name : names) {
      test::SpriteRecordDesc s;
      s.name = name;
      s.version = 1;
      s.entries = {"tpe0"};
      sprites.push_back(s);
    }
    test::PackageWriter w;
    test::WritePageEntries(w, {test::PageEntryDesc{}});
    test::WriteSprites(w, sprites);
    return Load(w);
  }
  static std::vector<int32_t> Indices() {
    std::vector<int32_t> out;
    Sprite_ListIndices(out);
    return out;
  }
};

TEST_F(SpriteTable, NamesResolveToTheLaterSpriteAndEmptySlotsAreUndefined) {
  ASSERT_TRUE(LoadNames({"spr_a", "", "spr_b", "spr_a"}));
  ASSERT_EQ(g_SpriteTable.count, 4);
  const struct {
    int32_t index;
    bool exists;
    const char* name;
  } cases[] = {{0, true, "spr_a"}, {1, false, "<undefined>"}, {2, true, "spr_b"},
               {3, true, "spr_a"}, {4, false, "<undefined>"}, {-1, false, "<undefined>"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Sprite_Exists(c.index), c.exists) << c.index;
    EXPECT_STREQ(Sprite_GetName(c.index), c.name) << c.index;
    EXPECT_EQ(Sprite_GetByIndex(c.index) != nullptr, c.exists) << c.index;
  }
  EXPECT_EQ(Sprite_FindByName("spr_a"), 3) << "the later record wins the name";
  EXPECT_EQ(Sprite_FindByName("spr_b"), 2);
  EXPECT_EQ(Sprite_FindByName("spr_c"), -1);
  EXPECT_EQ(Indices(), (std::vector<int32_t>{0, 2, 3}));
  // The name is a block of its own, shared by the table and the sprite.
  EXPECT_EQ(Sprite_GetByIndex(2)->m_name, g_SpriteTable.names[2]);
  EXPECT_FALSE(package_.base() <= reinterpret_cast<const uint8_t*>(g_SpriteTable.names[2]) &&
               reinterpret_cast<const uint8_t*>(g_SpriteTable.names[2]) < package_.base() + package_.size());
}

TEST_F(SpriteTable, DeletingEmptiesTheSlotAndDropsOnlyItsOwnName) {
  ASSERT_TRUE(LoadNames({"spr_a", "spr_b", "spr_a", "spr_c"}));
  EXPECT_TRUE(Sprite_Delete(1));
  EXPECT_FALSE(Sprite_Delete(1)) << "a second delete finds the slot empty";
  EXPECT_FALSE(Sprite_Delete(9));
  EXPECT_FALSE(Sprite_Exists(1));
  EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
  EXPECT_EQ(Sprite_FindByName("spr_b"), -1);
  EXPECT_EQ(g_SpriteTable.count, 4) << "the table never compacts";
  EXPECT_EQ(Indices(), (std::vector<int32_t>{0, 2, 3}));
  // The earlier of two sprites of one name goes: the later keeps the name.
  EXPECT_TRUE(Sprite_Delete(0));
  EXPECT_EQ(Sprite_FindByName("spr_a"), 2);
  EXPECT_TRUE(Sprite_Delete(2));
  EXPECT_EQ(Sprite_FindByName("spr_a"), -1);
  EXPECT_EQ(Sprite_FindByName("spr_c"), 3) << "the backward shift keeps the others reachable";
  EXPECT_EQ(SpriteNameMap.count, 1);
}

TEST_F(SpriteTable, NamesOfOneHashAndTheEmptyNameEachFindTheirOwnSprite) {
  ASSERT_EQ(MurmurHash3String(kSameHashA) & 0x7FFFFFFF, MurmurHash3String(kSameHashB) & 0x7FFFFFFF);
  ASSERT_EQ(MurmurHash3String(""), 0u);
  ASSERT_TRUE(LoadNames({kSameHashA, kSameHashB, "x"}));
  // An empty name writes no text: its record names offset 0, read as "".
  Sprite_SetName(2, "");
  EXPECT_EQ(Sprite_FindByName(kSameHashA), 0);
  EXPECT_EQ(Sprite_FindByName(kSameHashB), 1);
  EXPECT_EQ(Sprite_FindByName(""), 2);
  EXPECT_EQ(Sprite_FindByName("x"), -1) << "renamed";
  EXPECT_TRUE(Sprite_Delete(0));
  EXPECT_EQ(Sprite_FindByName(kSameHashA), -1);
  EXPECT_EQ(Sprite_FindByName(kSameHashB), 1);
  EXPECT_TRUE(Sprite_Delete(2));
  EXPECT_EQ(Sprite_FindByName(""), -1);
}

// Each end frees the name blocks; a map entry left on one would be read
// after its free by the next lookup (ASan).
TEST_F(SpriteTable, EveryTableWideEndLeavesTheNameMapEmpty) {
  void (*const ends[])() = {Sprite_FreeAll, Sprite_DeleteAll, Sprite_Reset};
  for (auto end : ends) {
    ASSERT_TRUE(LoadNames({"spr_a", "spr_b"}));
    end();
    EXPECT_EQ(g_SpriteTable.count, 0);
    EXPECT_EQ(g_SpriteTable.names, nullptr);
    EXPECT_EQ(SpriteNameMap.count, 0);
    EXPECT_EQ(Sprite_FindByName("spr_a"), -1);
  }
  // Reading another chunk drops the first one's sprites and names.
  ASSERT_TRUE(LoadNames({"spr_a", "spr_b", "spr_c"}));
  ASSERT_TRUE(LoadNames({"spr_d"}));
  EXPECT_EQ(Sprite_FindByName("spr_b"), -1);
  EXPECT_EQ(Sprite_FindByName("spr_d"), 0);
  EXPECT_EQ(SpriteNameMap.count, 1);
}

TEST_F(SpriteTable, TextureStepsReleaseAndRemakeRunTimeFrames) {
  ASSERT_TRUE(LoadNames({"spr_a"}));
  CSprite* sprite = Sprite_GetByIndex(0);
  sprite->m_textureCount = 1;
  sprite->m_textures = static_cast<int32_t*>(QV_ALLOC(sizeof(int32_t)));
  sprite->m_textures[0] = 100000;  // an id past the table: freeing it is a no-op
  Sprite_FreeAllTextures();
  EXPECT_EQ(sprite->m_textures[0], -1);
  // Packaged frames keep their entries and make no textures.
  Sprite_RecreateTextures();
  EXPECT_EQ(sprite->m_textures[0], -1);
  EXPECT_FALSE(sprite->m_ownsEntries);
}

TEST(SpriteCullRadius, TheFarthestCornerRoundedUpInSinglePrecision) {
  const struct {
    int32_t w, h, xo, yo, radius;
  } cases[] = {
      {64, 32, 0, 0, 72},  // ceil(71.55)
      {10, 20, 5, 5, 16},  // ceil(sqrt(25 + 225))
      {4096, 1, 0, 0, 4096},  // 4096^2 + 1 is 2^24 in single precision: no rounding up
      {1, 1, 0, 0, 2},
  };
  for (const auto& c : cases) {
    CSprite sprite;
    sprite.m_width = c.w;
    sprite.m_height = c.h;
    sprite.m_xorigin = c.xo;
    sprite.m_yorigin = c.yo;
    sprite.ComputeCullRadius();
    EXPECT_EQ(sprite.m_cullRadius, c.radius) << c.w << "x" << c.h;
  }
}

}  // namespace
