// Skins shown by name, and skin objects: made from named skins, shared by
// skeletons that keep them rooted, and collected with their skin once no
// skeleton shows them.
#include "Files/Animation/SkeletonSkin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/ScriptObject/GCRootSet.h"
#include "SkeletonRig.h"
#include "skel/Skeleton.h"
#include "support/ConsoleCapture.h"
#include "support/GCTestSupport.h"

namespace {

using skeltest::Held;
using skeltest::SkeletonRig;

const spSlot* BodySlot(const SkeletonInstance& s) { return s.skeleton->slots[1]; }

const spAttachment* BodyOf(const spSkeletonData* data, const char* skin) {
  return spSkin_getAttachment(spSkeletonData_findSkin(data, skin), 1, "body");
}

using SkeletonSkins = SkeletonRig;

TEST_F(SkeletonSkins, ANameShowsItsSkinAndResetsTheSlotsUnlessAlreadyShown) {
  struct Case {
    const char* what;
    const char* first;
    const char* then;
    const char* shown;  // the skin afterwards
    bool colourKept;  // a script's slot colour survives
  };
  const Case cases[] = {
      {"the skin already shown", "blue", "blue", "blue", true},
      {"another skin", "default", "blue", "blue", false},
      {"no such skin: kept, slots reset", "blue", "nope", "blue", false},
      {"none: the default skin", "blue", nullptr, "default", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Held h(data_);
    SkeletonInstance_SetSkin(&h.s, c.first);
    h.s.skeleton->slots[1]->color.r = 0.25f;
    SkeletonInstance_SetSkin(&h.s, c.then);
    ASSERT_NE(h.s.skeleton->skin, nullptr);
    EXPECT_STREQ(h.s.skeleton->skin->name, c.shown);
    EXPECT_EQ(BodySlot(h.s)->color.r, c.colourKept ? 0.25f : 1.0f);
    EXPECT_EQ(BodySlot(h.s)->attachment, BodyOf(data_->skeletonData, c.shown));
  }
}

class SkeletonSkinObjects : public gctest::CollectorTest {
 protected:
  void SetUp() override {
    gctest::CollectorTest::SetUp();
    GC_CreateRootSet();
    data_ = rigs_.Read(skeltest::kRigJson);
  }
  void TearDown() override {
    GC_DestroyRootSet();
    gctest::CollectorTest::TearDown();
  }
  SkeletonSkin* Create(SkeletonInstance* s, const char* const* names, int32_t count) {
    return SkeletonInstance_CreateSkin(s, "made", names, count);
  }
  skeltest::RigData rigs_;
  SkeletonSpriteData* data_ = nullptr;
};

TEST_F(SkeletonSkinObjects, AnObjectStaysRootedWhileAnySkeletonShowsItThenGoesWithItsSkin) {
  auto* a = SkeletonInstance_New(data_);
  auto* b = SkeletonInstance_New(data_);
  const char* names[] = {"blue"};
  SkeletonSkin* skin = Create(a, names, 1);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->m_kind, OBJECT_KIND_SKELETON_SKIN);
  EXPECT_EQ(skin->useCount, 0);
  EXPECT_FALSE(GC_IsRooted(skin));
  SkeletonInstance_SetSkinObject(a, skin);
  SkeletonInstance_SetSkinObject(b, skin);
  SkeletonInstance_SetSkinObject(b, skin);  // shown already: no second use
  EXPECT_EQ(skin->useCount, 2);
  EXPECT_EQ(a->skeleton->skin, skin->skin);
  EXPECT_EQ(BodySlot(*a)->attachment, spSkin_getAttachment(skin->skin, 1, "body"));
  SkeletonInstance_SetSkin(a, "default");
  EXPECT_EQ(skin->useCount, 1);
  EXPECT_EQ(a->customSkin, nullptr);
  GC_Collect(4);
  ASSERT_TRUE(gctest::InTable(skin));
  EXPECT_TRUE(GC_IsRooted(skin));
  SkeletonInstance_Delete(b);
  EXPECT_EQ(skin->useCount, 0);
  EXPECT_FALSE(GC_IsRooted(skin));
  GC_Collect(4);
  EXPECT_FALSE(gctest::InTable(skin));  // its skin went with it (LSan)
  SkeletonInstance_Delete(a);
}

TEST_F(SkeletonSkinObjects, NoNameOnDataWithoutADefaultSkinLeavesNoSkinShown) {
  skeltest::RigData bare;
  auto* s = SkeletonInstance_New(bare.Read(skeltest::kBareJson));
  SkeletonSkin* skin = Create(s, nullptr, 0);
  SkeletonInstance_SetSkinObject(s, skin);
  ASSERT_EQ(skin->useCount, 1);
  SkeletonInstance_SetSkin(s, nullptr);
  EXPECT_EQ(skin->useCount, 0);
  EXPECT_FALSE(GC_IsRooted(skin));
  EXPECT_EQ(s->skeleton->skin, nullptr);
  EXPECT_EQ(s->customSkin, nullptr);
  SkeletonInstance_Delete(s);
  GC_Collect(4);
  EXPECT_FALSE(gctest::InTable(skin));
}

TEST_F(SkeletonSkinObjects, AMadeSkinHoldsTheNamedSkinsAndNamesTheMissingOnce) {
  auto* s = SkeletonInstance_New(data_);
  test::ConsoleCapture console;
  const char* names[] = {"default", "nope"};
  SkeletonSkin* skin = Create(s, names, 2);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(console.All(), "Skin nope not found in skeleton\n");
  const spSkin* base = data_->skeletonData->defaultSkin;
  ASSERT_EQ(skin->skin->entryCount, base->entryCount);
  EXPECT_STREQ(skin->skin->name, "made");
  // Copies of its own, of the same kind and name.
  for (int i = 0; i < base->entryCount; ++i) {
    const spSkinSlotEntry& e = base->entries[i];
    const spAttachment* copy = spSkin_getAttachment(skin->skin, e.slotIndex, e.name);
    ASSERT_NE(copy, nullptr) << e.name;
    EXPECT_NE(copy, e.attachment) << e.name;
    EXPECT_EQ(copy->type, e.attachment->type) << e.name;
    EXPECT_STREQ(copy->name, e.attachment->name);
    EXPECT_EQ(e.attachment->refCount, 1) << "the skin's own reference only";
  }
  // Unused, it is the collector's at once, with its copies (LSan).
  GC_Collect(4);
  EXPECT_FALSE(gctest::InTable(skin));
  // The default skin's attachments outlive the made skin.
  EXPECT_NE(spSkin_getAttachment(base, 0, "box"), nullptr);
  SkeletonInstance_Delete(s);
}

// A skin object fits only skeletons of the data it was made from: on another
// sprite's skeleton, or once its own data is freed, it changes nothing and
// says so.
TEST_F(SkeletonSkinObjects, AnObjectOfOtherOrFreedDataChangesNothingAndIsReported) {
  const char* names[] = {"blue"};
  auto* maker = SkeletonInstance_New(data_);
  SkeletonSkin* blue = Create(maker, names, 1);
  ASSERT_NE(blue, nullptr);
  skeltest::RigData other;
  auto* bare = SkeletonInstance_New(other.Read(skeltest::kBareJson));
  {
    test::ConsoleCapture console;
    SkeletonInstance_SetSkinObject(bare, blue);
    EXPECT_EQ(console.All(), "skeleton_skin_set: the skin object was made for another skeleton\n");
  }
  EXPECT_EQ(bare->skeleton->skin, nullptr);
  EXPECT_EQ(bare->customSkin, nullptr);
  EXPECT_EQ(blue->useCount, 0);

  // Made from sprite data that is then freed: it fits no skeleton, not even
  // one of data read again from the same text.
  SkeletonSpriteData gone = {};
  gone.atlas = spAtlas_create(skeltest::kRigAtlas, static_cast<int>(std::strlen(skeltest::kRigAtlas)), "", nullptr);
  gone.json = spSkeletonJson_create(gone.atlas);
  gone.skeletonData = spSkeletonJson_readSkeletonData(gone.json, skeltest::kRigJson);
  ASSERT_NE(gone.skeletonData, nullptr);
  auto* early = SkeletonInstance_New(&gone);
  SkeletonSkin* orphan = Create(early, names, 1);
  SkeletonInstance_Delete(early);
  SkeletonSprite_Free(&gone);
  EXPECT_EQ(orphan->skeletonData, nullptr);
  auto* later = SkeletonInstance_New(other.Read(skeltest::kRigJson));
  const spSkin* shown = later->skeleton->skin;
  {
    test::ConsoleCapture console;
    SkeletonInstance_SetSkinObject(later, orphan);
    EXPECT_EQ(console.All(), "skeleton_skin_set: the skin object was made for another skeleton\n");
  }
  EXPECT_EQ(later->skeleton->skin, shown);
  EXPECT_EQ(orphan->useCount, 0);
  // Its own data's skeletons still take the first.
  SkeletonInstance_SetSkinObject(maker, blue);
  EXPECT_EQ(maker->skeleton->skin, blue->skin);
  SkeletonInstance_Delete(later);
  SkeletonInstance_Delete(bare);
  SkeletonInstance_Delete(maker);
  GC_Collect(4);
}

}  // namespace
