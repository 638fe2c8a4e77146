// Instances whose sprite is a skeleton sprite of a written package, driven
// step by step: their skeleton made on demand and dropped with the sprite,
// the frame count and its rescale, and animation events reaching the
// instance while its bounding box follows image_index or while it is drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Object/Object_Event.h"
#include "Files/Sequence/Sequence_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "SkeletonRig.h"
#include "SkeletonHandlerCases.h"
#include "support/BuiltinCall.h"
#include "support/SpriteChunkWriter.h"
#include "support/StepHarness.h"
#include "support/Values.h"

namespace {

class SkeletonObjects : public test::SpeedStepHarness {
 protected:
  void SetUp() override {
    SpeedStepHarness::SetUp();
    Speed(30.0);
  }
  // One object showing the rig (one frame per game frame); its step event
  // reads the bounding box twice (and the frame once), its animation event
  // records the map and the instance's frame.
  CInstance* StartRig() {
    test::SpriteRecordDesc s = skeltest::RigSprite();
    test::WriteSprites(writer_, {s});
    const int32_t step = Code("step", [](RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
      for (int i = 0; i < 2; ++i) {
        self->i_flags |= INSTANCE_BBOX_DIRTY;
        self->GetBBox();
      }
    });
    const int32_t event = Code("event", [this](RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
      heard_.push_back(skeltest::EventMapText(EventDataMap) + "@" +
                       std::to_string(static_cast<int>(self->i_imageindex)));
      if (destroyOnEvent_) self->i_flags |= INSTANCE_DESTROYED;
      if (replaceMap_ && ownMap_ == -2) {
        freedMap_ = EventDataMap;
        DestroyDsMap(EventDataMap);
        ownMap_ = CreateDsMap(1, "mine", 1.0, nullptr);
      }
    });
    test::ObjectDef o = Object("obj_rig", {{EVENT_STEP, 0}, {EVENT_OTHER, 59}}, {step, event});
    o.sprite = 0;
    if (Start({o}) == nullptr) return nullptr;
    Speed(30.0);  // the package set its own
    return Active(g_CurrentRoom)[0];
  }
  std::vector<std::string> heard_;
  bool destroyOnEvent_ = false;
  // The event code destroys event_data and makes its own map, once.
  bool replaceMap_ = false;
  int32_t freedMap_ = -2;
  int32_t ownMap_ = -2;
};

TEST_F(SkeletonObjects, TheSkeletonIsMadeOnDemandAndGoesWithTheSprite) {
  CInstance* inst = StartRig();
  ASSERT_NE(inst, nullptr);
  const CSprite* sprite = Sprite_Get(0);
  ASSERT_EQ(sprite->m_type, kSpriteSkeleton);
  SkeletonInstance* skeleton = inst->GetSkeletonAnimation();
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(skeleton->skeletonData, sprite->m_skeleton->skeletonData);
  EXPECT_EQ(inst->GetSkeletonAnimation(), skeleton);
  EXPECT_FLOAT_EQ(inst->GetImageNumber(), 30.0f);
  inst->SetSpriteIndex(-1);
  EXPECT_EQ(inst->i_skeletonCache, nullptr);  // freed (LSan)
  EXPECT_EQ(inst->GetSkeletonAnimation(), nullptr);
  EXPECT_EQ(inst->GetImageNumber(), 0.0f);
  inst->SetSpriteIndex(0);
  EXPECT_NE(inst->GetSkeletonAnimation(), nullptr);
}

// A sprite cleared for a new load (sprite_replace, a finished sprite_add_ext)
// or deleted frees the skeleton data the instance's skeleton was made from:
// the instance drops that skeleton first, while the data is whole (ASan).
TEST_F(SkeletonObjects, ASpriteClearedOrDeletedTakesTheInstancesSkeletonWithIt) {
  CInstance* inst = StartRig();
  ASSERT_NE(inst, nullptr);
  ASSERT_NE(inst->GetSkeletonAnimation(), nullptr);
  CSprite* sprite = Sprite_Get(0);
  ASSERT_EQ(sprite->m_index, 0);
  sprite->Clear();
  EXPECT_EQ(inst->i_skeletonCache, nullptr);  // freed (LSan)
  EXPECT_NE(inst->i_flags & INSTANCE_BBOX_DIRTY, 0u);
  EXPECT_EQ(inst->GetSkeletonAnimation(), nullptr);
  EXPECT_EQ(inst->GetImageNumber(), 0.0f);
}

TEST_F(SkeletonObjects, ANewGameSpeedRescalesTheFramePosition) {
  CInstance* inst = StartRig();
  ASSERT_NE(inst, nullptr);
  SkeletonInstance* skeleton = inst->GetSkeletonAnimation();
  EXPECT_EQ(inst->GetImageIndex(), 0.0f);  // 30 frames seen
  inst->i_imageindex = 15.0f;
  skeleton->frame = 15.0f;
  EXPECT_EQ(inst->GetImageIndex(), 15.0f);
  Speed(60.0);
  EXPECT_NEAR(inst->GetImageIndex(), 30.0f, 1e-4);
  EXPECT_NEAR(skeleton->frame, 30.0f, 1e-4);
  EXPECT_NEAR(inst->GetImageNumber(), 60.0f, 1e-4);
  EXPECT_NEAR(inst->GetImageIndex(), 30.0f, 1e-4);  // once only
}

TEST_F(SkeletonObjects, StepsDeliverEachEventKeyOnceAsImageIndexWraps) {
  CInstance* inst = StartRig();
  ASSERT_NE(inst, nullptr);
  Steps(50);
  // 0.5 s into the one-second walk, and again after the wrap at 30; the
  // box read twice a step lets each through once.
  const std::string step = "name=step;track=0.000000;integer=3.000000;float=0.250000;string=walk;5@";
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_EQ(heard_[0].substr(0, step.size()), step);
  EXPECT_EQ(heard_[1].substr(0, step.size()), step);
  EXPECT_EQ(EventDataMap, -1);
  // The carry kept the skeleton's position continuous across the wrap.
  EXPECT_NEAR(inst->GetSkeletonAnimation()->frame, inst->i_imageindex, 1e-3);
  EXPECT_EQ(inst->i_pendingFrameAdvance, 0.0f);
}

TEST_F(SkeletonObjects, AMapEventCodeMadeAtTheFreedEventDataIndexOutlivesTheEvent) {
  replaceMap_ = true;
  ASSERT_NE(StartRig(), nullptr);
  Steps(20);
  ASSERT_GE(freedMap_, 0);
  EXPECT_EQ(ownMap_, freedMap_) << "the script's map takes the freed index";
  const CDsMap* map = FindDsMap(ownMap_);
  EXPECT_TRUE(map != nullptr && map->FindString("mine") != nullptr);
  EXPECT_EQ(EventDataMap, -1);
  DestroyDsMap(ownMap_);
}

TEST_F(SkeletonObjects, AnInstanceDestroyedByOneEventHearsNoMoreOfTheSameUpdate) {
  CInstance* inst = StartRig();
  ASSERT_NE(inst, nullptr);
  SkeletonInstance* skeleton = inst->GetSkeletonAnimation();
  SkeletonInstance_SetAnimation(skeleton, "wave", 1, true, nullptr);
  SkeletonInstance_Update(skeleton, nullptr, nullptr, 0.0f, 1, 1, 0);
  auto boxAt = [&](float frame) {
    inst->i_imageindex = frame;
    inst->i_flags |= INSTANCE_BBOX_DIRTY;
    inst->GetBBox();
  };
  // Both tracks key "step" at 0.5 s.
  boxAt(10.0f);
  boxAt(20.0f);
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_NE(heard_[0].find("track=0.000000"), std::string::npos);
  EXPECT_NE(heard_[1].find("track=1.000000;integer=9.000000"), std::string::npos);
  // Destroyed by the first, the instance is not run again.
  destroyOnEvent_ = true;
  boxAt(29.0f);
  inst->i_pendingFrameAdvance = 30.0f;
  boxAt(0.0f);
  boxAt(10.0f);
  boxAt(20.0f);
  EXPECT_EQ(heard_.size(), 3u);
  EXPECT_EQ(EventDataMap, -1);
  inst->i_flags &= ~INSTANCE_DESTROYED;
}

TEST_F(SkeletonObjects, CopyingAnInstanceCopiesItsSkeletonOrDropsAStaleOne) {
  CInstance* inst = StartRig();
  ASSERT_NE(inst, nullptr);
  SkeletonInstance* skeleton = inst->GetSkeletonAnimation();
  SkeletonInstance_SetAnimation(skeleton, "wave", 0, true, nullptr);
  skeleton->frame = 6.0f;
  auto* copy = new CInstance(100099, 0, false);
  copy->Assign(inst, false);
  ASSERT_NE(copy->i_skeletonCache, nullptr);
  EXPECT_NE(copy->i_skeletonCache, skeleton);
  EXPECT_STREQ(copy->i_skeletonCache->currentAnimation->name, "wave");
  EXPECT_EQ(copy->i_skeletonCache->frame, 6.0f);
  // From an instance without a skeleton: the copy's own goes (LSan).
  auto* plain = new CInstance(100098, 0, false);
  plain->SetSpriteIndex(-1);
  copy->Assign(plain, false);
  EXPECT_EQ(copy->i_skeletonCache, nullptr);
  EXPECT_EQ(copy->GetSkeletonAnimation(), nullptr);
}

// An instance whose skeleton is updated by a draw: its own sprite drawn as
// usual (no Draw event), or another skeleton sprite drawn from its Draw
// event, which poses the instance's own skeleton. Its animation event,
// raised by that update, deletes or replaces the sprite being drawn,
// changes its own sprite or destroys itself, then makes a few strings: what
// the draw still holds outlives it (ASan), the key is handed out once and
// the game goes on.
struct DrawnCase {
  const char* what;
  int32_t drawn;  // the sprite drawn: 0 its own, 1 another
  void (*act)(CInstance* self, test::BuiltinCaller& call);
};

using skeltest::DeleteSprite;
using skeltest::ReplaceSprite;

class SkeletonDrawnForItsOwner : public SkeletonObjects, public ::testing::WithParamInterface<DrawnCase> {};

TEST_P(SkeletonDrawnForItsOwner, AHandlerTakingWhatTheDrawHoldsLeavesItWhole) {
  const DrawnCase& c = GetParam();
  test::BuiltinCaller call;
  int heard = 0;
  test::SpriteRecordDesc rig = skeltest::RigSprite();
  test::SpriteRecordDesc other = test::SkeletonSpriteDesc("spr_other", skeltest::kRigJson, skeltest::kRigAtlas);
  test::WriteSprites(writer_, {rig, other});
  const int32_t event = Code("event", [&](RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
    ++heard;
    c.act(self, call);
    // Fresh blocks that would take the freed ones.
    for (int i = 0; i < 8; ++i) {
      RValue text = test::StringValue("step");
      FreeRValue(&text);
    }
  });
  test::ObjectDef o = Object("obj_rig", {{EVENT_OTHER, 59}}, {event});
  o.sprite = 0;
  ASSERT_NE(Start({o}), nullptr);
  Resource_InitFunctions();
  Function_Game_Register();
  Speed(30.0);
  CInstance* inst = Active(g_CurrentRoom)[0];
  // Frames 0 to 28 drawn: the walk keys "step" at frame 15.
  for (float frame = 0.0f; frame < 29.0f; frame += 2.0f) {
    CSprite* sprite = Sprite_Get(c.drawn == 0 ? inst->i_spriteindex : c.drawn);
    if (sprite == nullptr || sprite->m_type != kSpriteSkeleton || (inst->i_flags & INSTANCE_DESTROYED) != 0) break;
    inst->i_imageindex = frame;
    if (c.drawn == 0) {
      sprite->DrawExtOnLayer(inst);
    } else {
      SkeletonEventTargetScope drawing(inst);
      sprite->DrawExt(frame, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    }
  }
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(call.TakeErrors(), "");
  const bool destroyed = (inst->i_flags & INSTANCE_DESTROYED) != 0;
  Steps(2);
  // A living instance draws on with what it shows now.
  if (CSprite* sprite = destroyed ? nullptr : Sprite_Get(inst->i_spriteindex)) {
    inst->i_imageindex = 20.0f;
    sprite->DrawExtOnLayer(inst);
    Steps(1);
  }
  EXPECT_EQ(heard, 1);
}

const DrawnCase kDrawnCases[] = {
    {"sprite_delete", 0, [](CInstance*, test::BuiltinCaller& call) { DeleteSprite(0, call); }},
    {"sprite_replace", 0, [](CInstance*, test::BuiltinCaller& call) { ReplaceSprite(0, call); }},
    {"a new sprite_index", 0, [](CInstance* self, test::BuiltinCaller&) { self->SetSpriteIndex(-1); }},
    {"instance_destroy", 0,
     [](CInstance* self, test::BuiltinCaller& call) {
       RValue result = call.Call("instance_destroy", {}, self);
       FreeRValue(&result);
     }},
    {"sprite_delete of the other", 1, [](CInstance*, test::BuiltinCaller& call) { DeleteSprite(1, call); }},
    {"sprite_replace of the other", 1, [](CInstance*, test::BuiltinCaller& call) { ReplaceSprite(1, call); }},
};

INSTANTIATE_TEST_SUITE_P(Handlers, SkeletonDrawnForItsOwner, ::testing::ValuesIn(kDrawnCases),
                         skeltest::WhatName());

}  // namespace
