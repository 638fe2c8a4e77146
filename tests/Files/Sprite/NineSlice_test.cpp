// The nine-slice keeper: a sprite's nine-slice struct lives as long as the
// sprite carries it, whoever else holds it.
#include <gtest/gtest.h>

#include "support/GCTestSupport.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// Checks through real collections how long a sprite's nine-slice struct stays alive. The sprite
// holds the struct by way of a rooted keeper object, so whatever the struct refers to is reached
// as well. Dropping the struct unroots the keeper, and the next collection takes all that nothing
// else holds. The root set has to exist before a sprite is given a struct.
class NineSliceTest : public gctest::CollectorTest {
 protected:
  void SetUp() override {
    gctest::CollectorTest::SetUp();
    GC_CreateRootSet();
  }
  void TearDown() override {
    GC_DestroyRootSet();
    gctest::CollectorTest::TearDown();
  }
};

constexpr int32_t kMember = 100001;

TEST_F(NineSliceTest, SpriteKeepsItsStructThroughCollectionsUntilItDropsIt) {
  CSprite sprite;
  QVObjectBase* nineSlice = gctest::NewStruct();
  QVObjectBase* child = gctest::NewStruct();
  gctest::SetMember(nineSlice, kMember, gctest::StructValue(child));
  sprite.SetNineSlice(nineSlice);
  NineSliceKeeper* keeper = sprite.m_nineSliceKeeper;
  ASSERT_NE(keeper, nullptr);
  EXPECT_EQ(keeper->m_kind, OBJECT_KIND_ENGINE_REF);
  EXPECT_EQ(keeper->m_owner, &sprite);
  EXPECT_TRUE(GC_IsRooted(keeper));

  // A second struct reuses the keeper.
  sprite.SetNineSlice(nineSlice);
  EXPECT_EQ(sprite.m_nineSliceKeeper, keeper);

  // The second round shows that surviving one collection does not use up the protection.
  for (int round = 0; round < 2; ++round) {
    GC_Collect(4);
    EXPECT_TRUE(gctest::InTable(keeper)) << round;
    EXPECT_TRUE(gctest::InTable(nineSlice)) << round;
    EXPECT_TRUE(gctest::InTable(child)) << round;
  }
  RValue* link = nineSlice->GetMemberForRead(kMember);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->pObj, child);

  sprite.SetNineSlice(nullptr);
  EXPECT_EQ(sprite.m_nineSliceKeeper, nullptr);
  // Read before the collection below, which frees the keeper; after that the pointer serves only
  // as a key for the table lookup.
  EXPECT_EQ(keeper->m_owner, nullptr);
  EXPECT_FALSE(GC_IsRooted(keeper));
  GC_Collect(4);
  EXPECT_FALSE(gctest::InTable(keeper));
  EXPECT_FALSE(gctest::InTable(nineSlice));
  EXPECT_FALSE(gctest::InTable(child));
  gctest::ExpectTableConsistent();
}

TEST_F(NineSliceTest, DroppedStructHeldElsewhereOutlivesTheKeeper) {
  CSprite sprite;
  QVObjectBase* nineSlice = gctest::NewStruct();
  sprite.SetNineSlice(nineSlice);
  NineSliceKeeper* keeper = sprite.m_nineSliceKeeper;
  MakeGlobal();
  // The global object now holds the struct too, so only the keeper goes when the sprite lets go.
  gctest::SetMember(GlobalObject, kMember, gctest::StructValue(nineSlice));
  sprite.SetNineSlice(nullptr);
  GC_Collect(4);
  EXPECT_FALSE(gctest::InTable(keeper));
  EXPECT_TRUE(gctest::InTable(nineSlice));
}

}  // namespace
