/*
 * Builds small skeletons from JSON text written in the tests, poses them with spAnimation_pose and
 * compares bone, slot, event and draw order values with numbers worked out by hand. Rig gives one
 * arm bone, one slot and one event, and Order gives four bare slots; both read their data on
 * construction and give it back on destruction. Refused text leaves data null and the reason in
 * json->error, so a test checks data before it touches the skeleton. Results are read without a
 * world transform update, because the keys change local values.
 */
#include "skel/Animation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skel/Skeleton.h"
#include "skel/SkeletonJson.h"

namespace {

// A root with one child "arm", slots "hand" (setup attachment "fist") and
// "glow", one event "step", and the animations given.
struct Rig {
  spAtlas* atlas;
  spSkeletonJson* json;
  spSkeletonData* data;
  // Stays null when the text is refused, so Arm and Pose may be called only after data was found
  // non-null.
  spSkeleton* skeleton = nullptr;

  explicit Rig(const std::string& animations) {
    const std::string atlasText = "p.png\nsize: 8,8\nfist\nbounds: 0,0,4,4\nopen\nbounds: 4,4,4,4\n";
    atlas = spAtlas_create(atlasText.data(), int(atlasText.size()), "", nullptr);
    json = spSkeletonJson_create(atlas);
    std::string text =
        "{\"bones\": [{\"name\": \"root\"}, {\"name\": \"arm\", \"parent\": \"root\", \"x\": 2, \"rotation\": 10, "
        "\"scaleX\": 2}],"
        "\"slots\": [{\"name\": \"hand\", \"bone\": \"arm\", \"attachment\": \"fist\", \"color\": \"ffffff80\"}],"
        "\"skins\": [{\"name\": \"default\", \"attachments\": {\"hand\": {\"fist\": {}, \"open\": {}}}}],"
        "\"events\": {\"step\": {\"int\": 4, \"float\": 0.5, \"string\": \"left\"}},"
        "\"animations\": {" +
        animations + "}}";
    data = spSkeletonJson_readSkeletonData(json, text.c_str());
    if (data) skeleton = spSkeleton_create(data);
  }
  ~Rig() {
    // Reverse order of creation: the skeleton was made from data, data through json, and json over
    // the atlas. This also runs for a refused text, when skeleton and data are null.
    spSkeleton_dispose(skeleton);
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
  }
  spBone* Arm() const { return skeleton->bones[1]; }
  // Poses without looping and without an event sink, so the event test calls spAnimation_pose
  // itself. The default blend starts from the setup pose, so a call does not depend on what an
  // earlier one left in the keyed values, and one rig can serve many cases.
  void Pose(const char* name, float time, float alpha = 1, spPoseBlend blend = spPoseBlend::FromSetup) {
    spAnimation_pose(spSkeletonData_findAnimation(data, name), skeleton, -1, time, false, nullptr, nullptr, alpha, blend);
  }
};

TEST(AnimationTest, BoneKeysAndCurves) {
  // A key that leaves out its time counts as time 0, and a left out value as no change: 0 for
  // rotation and movement, 1 for scale. A curve belongs to the key that starts a span and shapes
  // the way to the next key.
  Rig r(
      "\"turn\": {\"bones\": {\"arm\": {\"rotate\": [{\"time\": 0}, {\"time\": 1, \"value\": 90}]}}},"
      "\"step\": {\"bones\": {\"arm\": {\"rotate\": [{\"curve\": \"stepped\"}, {\"time\": 1, \"value\": 90}]}}},"
      "\"ease\": {\"bones\": {\"arm\": {\"rotate\": [{\"curve\": [0.3333333, 0, 0.6666667, 1]}, {\"time\": 1, \"value\": 90}]}}},"
      "\"even\": {\"bones\": {\"arm\": {\"rotate\": [{\"curve\": [0, 0, 1, 1]}, {\"time\": 1, \"value\": 90}]}}},"
      "\"move\": {\"bones\": {\"arm\": {\"translate\": [{\"x\": 10, \"y\": -4}], \"scale\": [{\"time\": 2, \"x\": 3}],"
      "                                 \"shear\": [{\"y\": 6}]}}}");
  ASSERT_NE(r.data, nullptr) << r.json->error;
  ASSERT_EQ(r.data->animationCount, 5);
  // The duration is the time of the latest key in the whole animation: in "move" the scale key at
  // 2 counts, though translate and shear end at 0.
  EXPECT_EQ(spSkeletonData_findAnimation(r.data, "turn")->duration, 1);
  EXPECT_EQ(spSkeletonData_findAnimation(r.data, "move")->duration, 2);

  struct Case {
    const char* animation;
    float time;
    float rotation;  // offset from the setup's 10
  };
  const Case cases[] = {
      {"turn", 0.5f, 45},  {"turn", 0, 0},        {"turn", 1, 90},         {"turn", 3, 90},
      {"step", 0.5f, 0},   {"step", 0.999f, 0},   {"step", 1, 90},
      // x runs evenly along s, so the result is y(0.25) = 3 * 0.75 * 0.0625 + 0.015625.
      {"ease", 0.25f, 90 * 0.15625f},
      // y equals x along the curve: the same as linear once x is inverted.
      {"even", 0.3f, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.animation) + " at " + std::to_string(c.time));
    r.Pose(c.animation, c.time);
    EXPECT_NEAR(r.Arm()->rotation, 10 + c.rotation, 1e-4f);
  }

  r.Pose("move", 0);
  EXPECT_EQ(r.Arm()->x, 12);
  EXPECT_EQ(r.Arm()->y, -4);
  EXPECT_EQ(r.Arm()->shearY, 6);
  EXPECT_EQ(r.Arm()->scaleX, 2);  // before the scale's only key: the setup value
  r.Pose("move", 2);
  // Scale keys multiply the setup scale, 2 * 3 = 6, where translate and shear keys add to it, as
  // in 2 + 10 = 12 above. The key gives no y, which counts as a factor of 1.
  EXPECT_EQ(r.Arm()->scaleX, 6);
  EXPECT_EQ(r.Arm()->scaleY, 1);
  // Half weight from the setup pose, then half again from there.
  r.Pose("move", 2, 0.5f);
  EXPECT_EQ(r.Arm()->x, 7);
  EXPECT_EQ(r.Arm()->scaleX, 4);
  r.Pose("move", 2, 0.5f, spPoseBlend::FromCurrent);
  // This starts from the 7 that the pose before it left: (7 + 12) / 2 = 9.5. The two calls must
  // stay in this order.
  EXPECT_EQ(r.Arm()->x, 9.5f);
  // Rotation mixes the shorter way round: from 10 towards 350 passes 0.
  Rig wrap("\"back\": {\"bones\": {\"arm\": {\"rotate\": [{\"value\": 340}]}}}");
  ASSERT_NE(wrap.data, nullptr) << wrap.json->error;
  wrap.Pose("back", 0, 0.5f);
  // The keyed rotation is 10 + 340 = 350, which lies 20 below 10 the short way; half of that gives
  // 0. Mixing the plain numbers would give 180.
  EXPECT_NEAR(wrap.Arm()->rotation, 0, 1e-4f);
}

TEST(AnimationTest, SlotKeys) {
  Rig r("\"wave\": {\"slots\": {\"hand\": {\"attachment\": [{\"time\": 0.5, \"name\": \"open\"}, {\"time\": 1}],"
        "                                   \"rgba\": [{\"color\": \"00000000\"}, {\"time\": 1, \"color\": \"ff8000ff\"}]}}}");
  ASSERT_NE(r.data, nullptr) << r.json->error;
  spSlot* hand = r.skeleton->slots[0];
  spAttachment* fist = spSkin_getAttachment(r.data->defaultSkin, 0, "fist");
  spAttachment* open = spSkin_getAttachment(r.data->defaultSkin, 0, "open");
  ASSERT_EQ(hand->attachment, fist);
  r.Pose("wave", 0.25f);
  EXPECT_EQ(hand->attachment, fist);
  EXPECT_FLOAT_EQ(hand->color.r, 0.25f);
  EXPECT_FLOAT_EQ(hand->color.g, 0.25f * 128 / 255.f);
  // The keyed colour replaces the setup colour and is not multiplied by it: alpha runs from 0 to 1
  // and reads 0.25, untouched by the 80 hex of the setup.
  EXPECT_FLOAT_EQ(hand->color.a, 0.25f);
  r.Pose("wave", 0.5f);
  EXPECT_EQ(hand->attachment, open);
  r.Pose("wave", 1);
  EXPECT_EQ(hand->attachment, nullptr);
  EXPECT_FLOAT_EQ(hand->color.b, 0);
}

TEST(AnimationTest, EachValueMayHaveItsOwnCurve) {
  // x eases evenly ([0, 0, 1, 1]); y rises fast ([0, 1, 1, 1]: at half the
  // span s = 0.5, y = 3s - 3s^2 + s^3 = 0.875). One curve serves both.
  Rig r("\"apart\": {\"bones\": {\"arm\": {\"translate\": [{\"curve\": [0, 0, 1, 1, 0, 1, 1, 1]},"
        "                                            {\"time\": 1, \"x\": 10, \"y\": 10}]}}},"
        "\"together\": {\"bones\": {\"arm\": {\"translate\": [{\"curve\": [0, 1, 1, 1]},"
        "                                               {\"time\": 1, \"x\": 10, \"y\": 10}]}}}");
  ASSERT_NE(r.data, nullptr) << r.json->error;
  // Eight numbers are two curves in a row, the first four for x and the last four for y. The setup
  // adds 2 to x and nothing to y.
  r.Pose("apart", 0.5f);
  EXPECT_NEAR(r.Arm()->x, 2 + 5, 1e-4f);
  EXPECT_NEAR(r.Arm()->y, 8.75f, 1e-4f);
  r.Pose("together", 0.5f);
  EXPECT_NEAR(r.Arm()->x, 2 + 8.75f, 1e-4f);
  EXPECT_NEAR(r.Arm()->y, 8.75f, 1e-4f);
  // A curve of neither one nor two channels' length is refused.
  Rig bad("\"walk\": {\"bones\": {\"arm\": {\"translate\": [{\"curve\": [0, 0, 1, 1, 0, 1]}]}}}");
  EXPECT_EQ(bad.data, nullptr);
  EXPECT_STREQ(bad.json->error, "Animation walk: Expected curve for curve of translate");
}

TEST(AnimationTest, TwoColourKeysMoveTheLightAndTheDarkColour) {
  spAtlas* atlas = spAtlas_create("", 0, "", nullptr);
  spSkeletonJson* json = spSkeletonJson_create(atlas);
  spSkeletonData* data = spSkeletonJson_readSkeletonData(
      json,
      R"({"bones": [{"name": "root"}],
          "slots": [{"name": "tinted", "bone": "root", "dark": "000000"}, {"name": "plain", "bone": "root"}],
          "animations": {"flash": {"slots": {
            "tinted": {"rgba2": [{"light": "ffffffff", "dark": "000000"}, {"time": 1, "light": "00000000", "dark": "ff8000"}]},
            "plain": {"rgba2": [{"light": "ffffffff"}, {"time": 1, "light": "00000000", "dark": "ffffff"}]}}}}})");
  ASSERT_NE(data, nullptr) << json->error;
  spSkeleton* skeleton = spSkeleton_create(data);
  spSlot* tinted = skeleton->slots[0];
  spSlot* plain = skeleton->slots[1];
  ASSERT_NE(tinted->darkColor, nullptr);
  // A slot gets a dark colour only when its setup names one, so code that reads darkColor has to
  // expect null. The rgba2 keys on "plain" still drive its light colour, as the loop below checks.
  EXPECT_EQ(plain->darkColor, nullptr);
  spAnimation_pose(spSkeletonData_findAnimation(data, "flash"), skeleton, -1, 0.5f, false, nullptr, nullptr, 1,
                   spPoseBlend::FromSetup);
  for (const spSlot* slot : {tinted, plain}) {
    EXPECT_FLOAT_EQ(slot->color.r, 0.5f);
    EXPECT_FLOAT_EQ(slot->color.a, 0.5f);
  }
  EXPECT_FLOAT_EQ(tinted->darkColor->r, 0.5f);
  EXPECT_FLOAT_EQ(tinted->darkColor->g, 0.5f * 128 / 255.f);
  EXPECT_FLOAT_EQ(tinted->darkColor->b, 0);
  EXPECT_FLOAT_EQ(tinted->darkColor->a, 1);
  // The setup pose puts the dark colour back.
  spSkeleton_setSlotsToSetupPose(skeleton);
  EXPECT_FLOAT_EQ(tinted->darkColor->r, 0);
  EXPECT_FLOAT_EQ(tinted->color.a, 1);
  spSkeleton_dispose(skeleton);
  spSkeletonData_dispose(data);
  spSkeletonJson_dispose(json);
  spAtlas_dispose(atlas);
}

struct Heard {
  std::vector<spEvent*> events;
  static void Sink(void* context, spEvent* event) { static_cast<Heard*>(context)->events.push_back(event); }
};

TEST(AnimationTest, EventKeysFireOncePerPassing) {
  Rig r("\"walk\": {\"events\": [{\"time\": 0.5, \"name\": \"step\", \"string\": \"right\"}, {\"time\": 1, \"name\": \"step\", \"int\": 9}]}");
  ASSERT_NE(r.data, nullptr) << r.json->error;
  const spAnimation* walk = spSkeletonData_findAnimation(r.data, "walk");
  struct Case {
    float lastTime, time;
    bool loop;
    std::vector<int> ints;  // of the events heard, in order
  };
  // A key fires when it lies after lastTime and not after time: from 0.5 to 0.6 the key at 0.5 is
  // silent, from 0.4 to 0.5 it fires. That keeps a key on the border of two frames from firing
  // twice. Looping wraps at the duration of 1: from 0.9 to 1.6 the keys at 1 and 1.5 are passed,
  // so 9 comes before 4.
  const Case cases[] = {
      {0.4f, 0.6f, false, {4}}, {0.6f, 0.6f, false, {}}, {0.5f, 0.6f, false, {}},  {0.4f, 0.5f, false, {4}},
      {0.6f, 1.2f, false, {9}}, {0.9f, 1.6f, true, {9, 4}}, {-1, 0.6f, false, {4}},
      // Past a whole loop: 1.5, 2 and 2.5 are passed.
      {1.2f, 2.7f, true, {4, 9, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lastTime) + " to " + std::to_string(c.time));
    Heard heard;
    spAnimation_pose(walk, r.skeleton, c.lastTime, c.time, c.loop, &Heard::Sink, &heard, 1, spPoseBlend::FromSetup);
    std::vector<int> ints;
    for (spEvent* e : heard.events) ints.push_back(e->intValue);
    EXPECT_EQ(ints, c.ints);
  }
  // Values not keyed come from the event data.
  const spTimeline* timeline = walk->timelines[0];
  ASSERT_EQ(timeline->type, SP_TIMELINE_EVENT);
  const spEvent* first = timeline->events[0];
  EXPECT_EQ(first->data, spSkeletonData_findEvent(r.data, "step"));
  EXPECT_EQ(first->time, 0.5f);
  EXPECT_EQ(first->floatValue, 0.5f);
  EXPECT_STREQ(first->stringValue, "right");
  // The string is the exception: this key gives none, and the event holds null, not the "left" of
  // the data.
  EXPECT_EQ(timeline->events[1]->stringValue, nullptr);
}

TEST(AnimationTest, BrokenAnimationsNameTheAnimation) {
  struct Case {
    const char* animations;
    const char* error;
  };
  const Case cases[] = {
      {"\"walk\": {\"bones\": {\"leg\": {\"rotate\": []}}}", "Animation walk: Bone not found: leg"},
      {"\"walk\": {\"slots\": {\"foot\": {}}}", "Animation walk: Slot not found: foot"},
      {"\"walk\": {\"events\": [{\"name\": \"jump\"}]}", "Animation walk: Event not found: jump"},
      {"\"walk\": {\"bones\": {\"arm\": {\"rotate\": [{\"time\": 1}, {\"time\": 0.5}]}}}",
       "Animation walk: Expected keys in time order for rotate"},
      {"\"walk\": {\"bones\": {\"arm\": {\"rotate\": [{\"curve\": [1, 2]}]}}}", "Animation walk: Expected curve for curve of rotate"},
      {"\"walk\": {\"bones\": {\"arm\": {\"rotate\": 5}}}", "Animation walk: Expected array for rotate"},
      {"\"walk\": []", "Animation walk: Expected object for walk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.animations);
    Rig r(c.animations);
    EXPECT_EQ(r.data, nullptr);
    ASSERT_NE(r.json->error, nullptr);
    EXPECT_STREQ(r.json->error, c.error);
  }
}

}  // namespace

namespace {

// Holds no skeleton, since refused texts could not give one. atlas must be declared before json,
// because members are initialised in the order of declaration and json is made from atlas.
struct Order {
  spAtlas* atlas = spAtlas_create("", 0, "", nullptr);
  spSkeletonJson* json = spSkeletonJson_create(atlas);
  spSkeletonData* data;
  explicit Order(const std::string& keys) {
    std::string text =
        "{\"bones\": [{\"name\": \"root\"}], \"slots\": [{\"name\": \"a\", \"bone\": \"root\"}, {\"name\": \"b\", \"bone\": "
        "\"root\"}, {\"name\": \"c\", \"bone\": \"root\"}, {\"name\": \"d\", \"bone\": \"root\"}],"
        "\"animations\": {\"shuffle\": {\"drawOrder\": [" + keys + "]}}}";
    data = spSkeletonJson_readSkeletonData(json, text.c_str());
  }
  ~Order() {
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
  }
};

std::string Names(const spSkeleton* skeleton) {
  std::string names;
  for (int i = 0; i < skeleton->slotCount; i++) names += skeleton->drawOrder[i]->data->name;
  return names;
}

TEST(AnimationTest, DrawOrderKeys) {
  // An offset moves a slot from its setup place, and the slots not named fill the free places in
  // setup order. At 0, a goes from 0 to 2 and b, c, d fill 0, 1, 3: bcad. At 1, b goes from 1 to 3
  // and d from 3 to 0, with a and c left in between: dacb. A key without offsets restores the
  // setup order.
  Order o("{\"offsets\": [{\"slot\": \"a\", \"offset\": 2}]}, {\"time\": 1, \"offsets\": [{\"slot\": \"b\", \"offset\": 2},"
          " {\"slot\": \"d\", \"offset\": -3}]}, {\"time\": 2}");
  ASSERT_NE(o.data, nullptr) << o.json->error;
  spSkeleton* skeleton = spSkeleton_create(o.data);
  const spAnimation* shuffle = spSkeletonData_findAnimation(o.data, "shuffle");
  struct Case {
    float time;
    float alpha;
    spPoseBlend blend;
    const char* order;
  };
  // A draw order cannot be mixed, so the weight decides: 0.4 leaves the key out and 0.6 applies
  // it. Left out, FromCurrent keeps the order as it is and FromSetup goes back to abcd. The cases
  // share one skeleton, so their order matters: the fourth needs the abcd left by the third.
  const Case cases[] = {
      {0, 1, spPoseBlend::FromSetup, "bcad"},   {1.5f, 1, spPoseBlend::FromSetup, "dacb"},
      {2, 1, spPoseBlend::FromSetup, "abcd"},   {0.5f, 0.4f, spPoseBlend::FromCurrent, "abcd"},
      {0.5f, 0.6f, spPoseBlend::FromCurrent, "bcad"}, {1, 0.4f, spPoseBlend::FromSetup, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    spAnimation_pose(shuffle, skeleton, -1, c.time, false, nullptr, nullptr, c.alpha, c.blend);
    EXPECT_EQ(Names(skeleton), c.order);
  }
  spSkeleton_dispose(skeleton);

  struct Broken {
    const char* keys;
    const char* error;
  };
  // A place has to lie in 0 to 3 and be free. In the first text c would go to 2 + 2 = 4; in the
  // third a takes place 1, and b with offset 0 wants the same. Slots must also be listed in setup
  // order, even when their places do not clash, as in the second.
  const Broken broken[] = {
      {"{\"offsets\": [{\"slot\": \"c\", \"offset\": 2}]}", "Animation shuffle: Expected a free place for offset of c"},
      {"{\"offsets\": [{\"slot\": \"c\", \"offset\": 0}, {\"slot\": \"a\", \"offset\": 1}]}",
       "Animation shuffle: Expected slots in slot order for offsets of drawOrder"},
      {"{\"offsets\": [{\"slot\": \"a\", \"offset\": 1}, {\"slot\": \"b\", \"offset\": 0}]}",
       "Animation shuffle: Expected a free place for offset of b"},
      {"{\"offsets\": [{\"slot\": \"e\"}]}", "Animation shuffle: Slot not found: e"},
  };
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.keys);
    Order bad(b.keys);
    EXPECT_EQ(bad.data, nullptr);
    ASSERT_NE(bad.json->error, nullptr);
    EXPECT_STREQ(bad.json->error, b.error);
  }
}

}  // namespace
