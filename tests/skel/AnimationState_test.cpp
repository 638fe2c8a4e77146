#include "skel/AnimationState.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "skel/Skeleton.h"
#include "skel/SkeletonJson.h"

namespace {

// A root with one child "arm" (setup rotation 10); "walk" holds it at +30
// and keys the event "step" at 0.5 s over one second; "run" holds it at +90
// and "idle" at -60.
struct Stage {
  spAtlas* atlas = spAtlas_create("", 0, "", nullptr);
  spSkeletonJson* json = spSkeletonJson_create(atlas);
  spSkeletonData* data;
  spSkeleton* skeleton = nullptr;
  spAnimationStateData* stateData = nullptr;
  spAnimationState* state = nullptr;
  spAnimation *walk = nullptr, *run = nullptr, *idle = nullptr;

  struct Heard {
    spEventType type;
    const spAnimation* animation;
  };
  std::vector<Heard> heard;
  // Run after each notification is recorded, inside the drain.
  std::function<void(spEventType)> onHeard;

  static void Listen(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent*) {
    auto* stage = static_cast<Stage*>(state->rendererObject);
    stage->heard.push_back({type, entry->animation});
    if (stage->onHeard) stage->onHeard(type);
  }

  Stage() {
    data = spSkeletonJson_readSkeletonData(
        json,
        "{\"bones\": [{\"name\": \"root\"}, {\"name\": \"arm\", \"parent\": \"root\", \"rotation\": 10}],"
        "\"events\": {\"step\": {}},"
        "\"animations\": {"
        "\"walk\": {\"bones\": {\"arm\": {\"rotate\": [{\"value\": 30}, {\"time\": 1, \"value\": 30}]}},"
        "           \"events\": [{\"time\": 0.5, \"name\": \"step\"}]},"
        "\"run\": {\"bones\": {\"arm\": {\"rotate\": [{\"value\": 90}]}}},"
        "\"idle\": {\"bones\": {\"arm\": {\"rotate\": [{\"value\": -60}]}}}}}");
    EXPECT_NE(data, nullptr) << json->error;
    if (!data) return;
    skeleton = spSkeleton_create(data);
    stateData = spAnimationStateData_create(data);
    state = spAnimationState_create(stateData);
    state->rendererObject = this;
    state->listener = Listen;
    walk = spSkeletonData_findAnimation(data, "walk");
    run = spSkeletonData_findAnimation(data, "run");
    idle = spSkeletonData_findAnimation(data, "idle");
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
  // The animations whose entries heard `type`, in order.
  std::vector<const spAnimation*> HeardBy(spEventType type) const {
    std::vector<const spAnimation*> animations;
    for (const Heard& h : heard)
      if (h.type == type) animations.push_back(h.animation);
    return animations;
  }
  std::vector<spEventType> Types() const {
    std::vector<spEventType> types;
    for (const Heard& h : heard) types.push_back(h.type);
    return types;
  }
};

// The track table is sized by the highest track: a track past the bound is
// refused as a negative one is, and the table stays as it was.
TEST(AnimationStateTest, TracksPastTheBoundAreRefused) {
  struct Case {
    int track;
    bool set;
  };
  const Case cases[] = {{0, true},       {kMaxTracks - 1, true}, {kMaxTracks, false},
                        {-1, false},     {1000000000, false},    {INT_MAX, false}};
  for (const Case& c : cases) {
    Stage stage;
    ASSERT_NE(stage.data, nullptr);
    EXPECT_EQ(spAnimationState_setAnimation(stage.state, c.track, stage.walk, true) != nullptr, c.set) << c.track;
    EXPECT_EQ(spAnimationState_setEmptyAnimation(stage.state, c.track, 0.1f) != nullptr, c.set) << c.track;
    spAnimationState_clearTrack(stage.state, c.track);
    EXPECT_EQ(stage.state->trackCount, c.set ? c.track + 1 : 0) << c.track;
    stage.Step(0.1f);
  }
}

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

TEST(AnimationStateTest, AMixInterruptedByAnotherFadesOutAsAChain) {
  // walk, then run, then idle set while run still fades in: each entry
  // weighs its mix times what the entries above it leave.
  struct Case {
    float walkToRun, runToIdle;
    float afterIdle;  // one more 0.1 s after idle was set
    std::vector<const char*> endedThen;  // entries ended by that step
  };
  const Case cases[] = {
      // run at mix 0.5, idle at 0.5: 10 + 0.5 * -60 + 0.25 * 90 + 0.25 * 30.
      {0.4f, 0.2f, 10, {}},
      // run fully in (walk ends), idle at 0.25: 10 + 0.25 * -60 + 0.75 * 90.
      {0.2f, 0.4f, 62.5f, {"walk"}},
  };
  for (const Case& c : cases) {
    Stage s;
    ASSERT_NE(s.data, nullptr);
    spAnimationStateData_setMix(s.stateData, s.walk, s.run, c.walkToRun);
    spAnimationStateData_setMix(s.stateData, s.run, s.idle, c.runToIdle);
    spAnimationState_setAnimation(s.state, 0, s.walk, true);
    EXPECT_NEAR(s.Step(0), 40, 1e-4f);
    spAnimationState_setAnimation(s.state, 0, s.run, true);
    EXPECT_NEAR(s.Step(0.1f), 40 + 60 * 0.1f / c.walkToRun, 1e-4f);
    spTrackEntry* idle = spAnimationState_setAnimation(s.state, 0, s.idle, true);
    ASSERT_NE(idle->mixingFrom, nullptr);
    ASSERT_NE(idle->mixingFrom->mixingFrom, nullptr) << "run keeps fading from walk";
    s.heard.clear();
    EXPECT_NEAR(s.Step(0.1f), c.afterIdle, 1e-4f) << c.walkToRun;
    std::vector<const spAnimation*> ended;
    for (const char* name : c.endedThen) ended.push_back(spSkeletonData_findAnimation(s.data, name));
    EXPECT_EQ(s.HeardBy(SP_ANIMATION_ENDED), ended);
    // Once idle is fully in, everything it faded from ends.
    EXPECT_NEAR(s.Step(0.4f), -50, 1e-4f);
    EXPECT_EQ(idle->mixingFrom, nullptr);
    EXPECT_EQ(s.HeardBy(SP_ANIMATION_DISPOSED).size(), 2u);
  }
}

TEST(AnimationStateTest, EventKeysFireOncePerLoopPassedAndFromEntriesFadingOut) {
  struct Case {
    const char* what;
    float from, delta;
    int events;
  };
  const Case cases[] = {
      {"across the key", 0.4f, 0.2f, 1},
      {"on to the key next loop: both passings", 0.4f, 1.1f, 2},
      {"a jump over two loops", 0.4f, 2.2f, 3},
      {"a jump from just past the key to it, a loop on", 0.5f, 1.0f, 1},
  };
  for (const Case& c : cases) {
    Stage s;
    ASSERT_NE(s.data, nullptr);
    spAnimationState_setAnimation(s.state, 0, s.walk, true);
    s.Step(c.from);
    s.heard.clear();
    s.Step(c.delta);
    EXPECT_EQ(s.HeardBy(SP_ANIMATION_EVENT).size(), static_cast<size_t>(c.events)) << c.what;
  }
  // A jump of a million loops plays out a bounded number of them.
  Stage s;
  ASSERT_NE(s.data, nullptr);
  spAnimationState_setAnimation(s.state, 0, s.walk, true);
  s.Step(0.1f);
  s.heard.clear();
  s.Step(1e6f);
  EXPECT_LE(s.HeardBy(SP_ANIMATION_EVENT).size(), 1002u);
  EXPECT_GE(s.HeardBy(SP_ANIMATION_EVENT).size(), 1000u);

  // walk fading out still hands out the key it passes, as its own entry's.
  Stage m;
  ASSERT_NE(m.data, nullptr);
  spAnimationStateData_setMix(m.stateData, m.walk, m.run, 0.4f);
  spAnimationState_setAnimation(m.state, 0, m.walk, true);
  m.Step(0.4f);
  spAnimationState_setAnimation(m.state, 0, m.run, true);
  m.heard.clear();
  m.Step(0.2f);
  EXPECT_EQ(m.HeardBy(SP_ANIMATION_EVENT), (std::vector<const spAnimation*>{m.walk}));
  m.heard.clear();
  m.Step(0.1f);
  EXPECT_TRUE(m.HeardBy(SP_ANIMATION_EVENT).empty());
}

// A listener that disposes its state, or applies it again, while the drain
// runs: every notification is heard once, nested ones after those queued
// before them, and the state goes only once the drain is over.
TEST(AnimationStateTest, AListenerMayDisposeOrApplyItsStateWhileItIsBeingDrained) {
  const std::vector<spEventType> once{SP_ANIMATION_STARTED, SP_ANIMATION_EVENT, SP_ANIMATION_ENDED,
                                      SP_ANIMATION_DISPOSED};
  {
    Stage s;
    ASSERT_NE(s.data, nullptr);
    spAnimationState_setAnimation(s.state, 0, s.walk, false);
    spAnimationState* state = s.state;
    s.onHeard = [&](spEventType type) {
      if (type != SP_ANIMATION_EVENT) return;
      spAnimationState_dispose(state);
      s.state = nullptr;
      // Still usable until the drain ends: a nested apply queues nothing new.
      spAnimationState_apply(state, s.skeleton);
    };
    s.Step(0.6f);
    EXPECT_EQ(s.Types(), once);
  }
  {
    // A full update from inside the handler: the key is not passed again,
    // and the start queued by a new animation comes after the event.
    Stage s;
    ASSERT_NE(s.data, nullptr);
    spAnimationState_setAnimation(s.state, 0, s.walk, false);
    int nested = 0;
    s.onHeard = [&](spEventType type) {
      if (type != SP_ANIMATION_EVENT || nested++ > 0) return;
      spAnimationState_setAnimation(s.state, 1, s.run, false);
      spAnimationState_update(s.state, 0);
      spAnimationState_apply(s.state, s.skeleton);
    };
    s.Step(0.6f);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(s.Types(), (std::vector<spEventType>{SP_ANIMATION_STARTED, SP_ANIMATION_EVENT, SP_ANIMATION_STARTED}));
    EXPECT_EQ(s.HeardBy(SP_ANIMATION_STARTED), (std::vector<const spAnimation*>{s.walk, s.run}));
    // The queue was emptied: the next step hands out nothing old.
    s.heard.clear();
    s.Step(0);
    EXPECT_TRUE(s.heard.empty());
  }
  {
    // Disposed on its own end while being disposed: freed once.
    Stage s;
    ASSERT_NE(s.data, nullptr);
    spAnimationState_setAnimation(s.state, 0, s.walk, false);
    s.Step(0.6f);
    s.heard.clear();
    spAnimationState* state = s.state;
    s.state = nullptr;
    s.onHeard = [&](spEventType type) {
      if (type == SP_ANIMATION_ENDED) spAnimationState_dispose(state);
    };
    spAnimationState_dispose(state);
    EXPECT_EQ(s.Types(), (std::vector<spEventType>{SP_ANIMATION_ENDED, SP_ANIMATION_DISPOSED}));
  }
}

}  // namespace
