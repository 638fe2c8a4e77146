/*
 * Drives the image setters of one instance in a small collision world and reads back the index,
 * frame count and flags. Three sprites of 10, 4 and 12 frames give changes to a longer and a
 * shorter animation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "support/CollisionWorld.h"
#include "support/ReportCapture.h"

namespace {

class ImageStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Object(0, "obj_actor");
    test::SpriteDesc ten;
    ten.frames = 10;
    tenFrames_ = world_.sprites.Add(ten);
    test::SpriteDesc four;
    four.frames = 4;
    fourFrames_ = world_.sprites.Add(four);
    test::SpriteDesc twelve;
    twelve.frames = 12;
    twelveFrames_ = world_.sprites.Add(twelve);
    self_ = world_.Instance(100001, 0, tenFrames_, 0, 0);
  }
  test::CollisionWorld world_;
  int32_t tenFrames_ = 0, fourFrames_ = 0, twelveFrames_ = 0;
  CInstance* self_ = nullptr;
};

TEST_F(ImageStateTest, ANewSpriteKeepsTheIndexOnlyWhileItHasThatFrame) {
  self_->SetImageIndex(7);
  self_->SetSpriteIndex(tenFrames_);  // the same sprite: nothing changes
  EXPECT_EQ(self_->GetImageIndex(), 7);
  self_->SetSpriteIndex(twelveFrames_);
  EXPECT_EQ(self_->GetImageIndex(), 7);
  self_->i_pendingFrameAdvance = 0.5f;
  // Index 7 exists among 12 frames but not among 4, so it falls back to 0 and the pending half
  // frame is dropped with it.
  self_->SetSpriteIndex(fourFrames_);
  EXPECT_EQ(self_->GetImageIndex(), 0);
  EXPECT_EQ(self_->i_pendingFrameAdvance, 0);
  EXPECT_EQ(self_->GetImageNumber(), 4);
  self_->SetSpriteIndex(-1);
  EXPECT_EQ(self_->GetImageNumber(), 0);
  EXPECT_NE(self_->i_flags & INSTANCE_BBOX_DIRTY, 0u);
}

TEST_F(ImageStateTest, ThePlainDrawFlagNeedsEveryDefault) {
  self_->UpdatePlainDrawFlag();
  EXPECT_NE(self_->i_flags & INSTANCE_PLAIN_DRAW, 0u);
  self_->SetImageXScale(2);
  EXPECT_EQ(self_->i_flags & INSTANCE_PLAIN_DRAW, 0u);
  // Returning to the default must set the flag again without an explicit update, so the setters
  // themselves have to re-evaluate it.
  self_->SetImageXScale(1);
  EXPECT_NE(self_->i_flags & INSTANCE_PLAIN_DRAW, 0u);
  self_->SetImageAngle(10);
  EXPECT_EQ(self_->i_flags & INSTANCE_PLAIN_DRAW, 0u);
  self_->SetImageAngle(0);
  self_->SetImageYScale(-1);
  EXPECT_EQ(self_->i_flags & INSTANCE_PLAIN_DRAW, 0u);
}

TEST_F(ImageStateTest, ANaNAngleIsReportedAndStoredAllTheSame) {
  EXPECT_EQ(vmtest::ReportCapture::MessageOf([&] { self_->SetImageAngle(NAN); }),
            "Attempting to set image angle to NaN");
  {
    // Under this scope the error only raises g_ErrorFlag, so the setter runs to its end and the
    // stored value can be checked.
    ErrorSuppressScope quiet;
    self_->SetImageAngle(NAN);
    EXPECT_TRUE(g_ErrorFlag);
  }
  // NaN compares unequal to itself, so equality could not test this.
  EXPECT_TRUE(std::isnan(self_->i_imageangle));
  EXPECT_NE(self_->i_flags & INSTANCE_BBOX_DIRTY, 0u);
}

}  // namespace
