#include "skel/AnimationState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skel/Skeleton.h"
#include "skel/SkeletonJson.h"

namespace {

// A root with one child "arm" (setup rotation 10); "walk" holds it at +30
// and keys the event "step" at 0.5 s over one second; "run" holds it at +90.
struct Stage {
  spAtlas* atlas = spAtlas_create("", 0, "", nullptr);
  spSkeletonJson* json = spSkeletonJson_create(atlas);
  spSkeletonData* data;
  spSkeleton* skeleton = nullptr;
  spAnimationStateData* stateData = nullptr;
  spAnimationState* state = nullptr;
  spAnimation *walk = nullptr, *run = nullptr;

  struct Heard {
    spEventType type;
    const spAnimation* animation;
  };
  std::vector<Heard> heard;

  static void Listen(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent*) {
    static_cast<Stage*>(state->rendererObject)->heard.push_back({type, entry->animation});
  }

  Stage() {
    data = spSkeletonJson_readSkeletonData(
        json,
        "{\"bones\": [{\"name\": \"root\"}, {\"name\": \"arm\", \"parent\": \"root\", \"rotation\": 10}],"
        "\"events\": {\"step\": {}},"
        "\"animations\": {"
        "\"walk\": {\"bones\": {\"arm\": {\"rotate\": [{\"value\": 30}, {\"time\": 1, \"value\": 30}]}},"
        "           \"events\": [{\"time\": 0.5, \"name\": \"step\"}]},"
        "\"run\": {\"bones\": {\"arm\": {\"rotate\": [{\"value\": 90}]}}}}}");
    EXPECT_NE(data, nullptr) << json->error;
    if (!data) return;
    skeleton = spSkeleton_create(data);
    stateData = spAnimationStateData_create(data);
    state = spAnimationState_create(stateData);
    state->rendererObject = this;
    state->listener = Listen;
    walk = spSkeletonData_findAnimation(data, "walk");
    run = spSkeletonData_findAnimation(data, "run");
  }
  ~Stage() {
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(stateData);
    spSkeleton_dispose(skeleton);
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
  }
  float Step(float delta) {
    spAnimationState_update(state, delta);
    spAnimationState_apply(state, skeleton);
    return skeleton->bones[1]->rotation;
  }
  std::vector<spEventType> Types() const {
    std::vector<spEventType> types;
    for (const Heard& h : heard) types.push_back(h.type);
    return types;
  }
};

TEST(AnimationStateTest, MixesBlendByTheirTime) {
  Stage s;
  ASSERT_NE(s.data, nullptr);
  spAnimationStateData_setMix(s.stateData, s.walk, s.run, 0.3f);
  spAnimationStateData_setMix(s.stateData, s.walk, s.run, 0.2f);
  EXPECT_EQ(s.stateData->mixCount, 1);
  EXPECT_EQ(spAnimationStateData_getMix(s.stateData, s.walk, s.run), 0.2f);
  EXPECT_EQ(spAnimationStateData_getMix(s.stateData, s.run, s.walk), 0);
  s.stateData->defaultMix = 0.7f;
  EXPECT_EQ(spAnimationStateData_getMix(s.stateData, s.run, s.walk), 0.7f);

  spAnimationState_setAnimation(s.state, 0, s.walk, true);
  EXPECT_NEAR(s.Step(0), 40, 1e-4f);
  spTrackEntry* entry = spAnimationState_setAnimation(s.state, 0, s.run, true);
  EXPECT_EQ(entry->mixDuration, 0.2f);
  ASSERT_NE(entry->mixingFrom, nullptr);
  EXPECT_EQ(entry->mixingFrom->animation, s.walk);
  EXPECT_NEAR(s.Step(0.1f), 70, 1e-4f);  // weight 0.5 between 40 and 100
  EXPECT_NE(entry->mixingFrom, nullptr);
  EXPECT_NEAR(s.Step(0.1f), 100, 1e-4f);
  EXPECT_EQ(entry->mixingFrom, nullptr);
  EXPECT_NEAR(s.Step(0.1f), 100, 1e-4f);
  EXPECT_EQ(s.Types(), (std::vector<spEventType>{SP_ANIMATION_STARTED, SP_ANIMATION_INTERRUPTED, SP_ANIMATION_STARTED,
                                                 SP_ANIMATION_ENDED, SP_ANIMATION_DISPOSED}));
}

TEST(AnimationStateTest, EmptyAnimationFadesToTheSetupPose) {
  Stage s;
  ASSERT_NE(s.data, nullptr);
  spAnimationState_setAnimation(s.state, 0, s.walk, true);
  EXPECT_NEAR(s.Step(0.2f), 40, 1e-4f);
  spTrackEntry* empty = spAnimationState_setEmptyAnimation(s.state, 0, 0.2f);
  EXPECT_EQ(empty->animation, spAnimation_empty());
  EXPECT_EQ(empty->trackEnd, 0.2f);
  EXPECT_NEAR(s.Step(0.1f), 25, 1e-4f);
  EXPECT_NEAR(s.Step(0.1f), 10, 1e-4f);
  ASSERT_EQ(s.state->tracks[0], empty);
  s.Step(0.1f);
  EXPECT_EQ(s.state->tracks[0], nullptr);
  EXPECT_EQ(s.skeleton->bones[1]->rotation, 10);
  ASSERT_GE(s.heard.size(), 2u);
  EXPECT_EQ(s.heard.back().type, SP_ANIMATION_DISPOSED);
  EXPECT_EQ(s.heard.back().animation, spAnimation_empty());
}

TEST(AnimationStateTest, ListenerHearsEachNotificationInQueueOrder) {
  Stage s;
  ASSERT_NE(s.data, nullptr);
  spAnimationState_setAnimation(s.state, 0, s.walk, false);
  EXPECT_TRUE(s.heard.empty());  // handed out inside apply only
  struct Step {
    float delta;
    std::vector<spEventType> heard;
  };
  const Step steps[] = {
      {0.4f, {SP_ANIMATION_STARTED}},
      {0.2f, {SP_ANIMATION_EVENT}},  // 0.4 to 0.6 passes the key at 0.5
      {0, {}},                       // 0.6 to 0.6 does not
      {0.5f, {SP_ANIMATION_COMPLETED}},
      {0.5f, {}},
  };
  for (const Step& step : steps) {
    s.heard.clear();
    s.Step(step.delta);
    EXPECT_EQ(s.Types(), step.heard) << step.delta;
  }
  s.heard.clear();
  spAnimationState_clearTrack(s.state, 0);
  spAnimationState_apply(s.state, s.skeleton);
  EXPECT_EQ(s.Types(), (std::vector<spEventType>{SP_ANIMATION_ENDED, SP_ANIMATION_DISPOSED}));

  // Replaced without a mix: the old entry is interrupted and ends at once.
  s.heard.clear();
  spAnimationState_setAnimation(s.state, 1, s.walk, true);
  spAnimationState_setAnimation(s.state, 1, s.run, true);
  spAnimationState_apply(s.state, s.skeleton);
  EXPECT_EQ(s.Types(), (std::vector<spEventType>{SP_ANIMATION_STARTED, SP_ANIMATION_INTERRUPTED, SP_ANIMATION_ENDED,
                                                 SP_ANIMATION_DISPOSED, SP_ANIMATION_STARTED}));
  EXPECT_EQ(s.state->trackCount, 2);
  // A looping track completes each time round.
  s.heard.clear();
  spAnimationState_setAnimation(s.state, 0, s.walk, true);
  s.Step(0.9f);
  s.heard.clear();
  s.Step(0.2f);
  EXPECT_EQ(s.Types(), (std::vector<spEventType>{SP_ANIMATION_COMPLETED}));
}

}  // namespace
