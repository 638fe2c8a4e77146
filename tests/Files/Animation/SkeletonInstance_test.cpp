// Skeleton instances on a rig read from text: setup and destruction, frame
// time, the update by frame position, the rotated bounds, tracks and their
// frames, animation queries and their warnings, and event delivery.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonSkin.h"
#include "Files/Base/Common.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"
#include "SkeletonRig.h"
#include "skel/SkelFixture.h"
#include "support/ConsoleCapture.h"

namespace {

using skeltest::Held;
using skeltest::SkeletonRig;

// Compares floats by their exact bits, so neither a rounding step in the last place nor a zero of
// the other sign slips through.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// A global, because the listener is a plain function pointer that can't capture anything. Set it
// to 0 before each count.
int g_Disposed = 0;
void CountDisposed(spAnimationState*, spEventType type, spTrackEntry*, spEvent*) {
  if (type == SP_ANIMATION_DISPOSED) ++g_Disposed;
}

using SkeletonSetup = SkeletonRig;

// What an instance looks like straight after setup: the first animation loops on track 0 without a
// mix, at frame 0, and marked dirty so that the next update can't take the quick path.
TEST_F(SkeletonSetup, TheFirstAnimationStartsOnTrackZeroWithTheDefaultSkin) {
  Held h(data_);
  const SkeletonInstance& s = h.s;
  ASSERT_NE(s.skeleton, nullptr);
  ASSERT_NE(s.bounds, nullptr);
  ASSERT_NE(s.rotatedBounds, nullptr);
  // The state points back at this very record, so a record that has been set up must stay at its
  // address.
  EXPECT_EQ(s.state->rendererObject, &h.s);
  const spTrackEntry* entry = SkeletonInstance_GetTrack(&s, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->animation->name, "walk");
  EXPECT_TRUE(entry->loop);
  EXPECT_EQ(entry->mixDuration, 0.0f);
  EXPECT_EQ(s.currentAnimation, entry->animation);
  EXPECT_EQ(s.frame, 0.0f);
  EXPECT_EQ(s.dirty, 1);
  EXPECT_EQ(s.skeleton->skin, data_->skeletonData->defaultSkin);
  // The first update is a full one even at frame 0.
  EXPECT_TRUE(SkeletonInstance_Update(&h.s, nullptr, nullptr, 0.0f, 1.0f, 1.0f, 0.0f));
  EXPECT_EQ(s.dirty, 0);
}

// Two levels of emptiness. A rig without animations still gets a skeleton, only no track entry; a
// record without skeleton data gets neither skeleton nor state, and the calls on it return false.
TEST_F(SkeletonSetup, WithoutAnimationsOrDataLittleOrNothingIsBuilt) {
  Held bare(Read(skeltest::kBareJson));
  EXPECT_NE(bare.s.skeleton, nullptr);
  EXPECT_EQ(SkeletonInstance_GetTrack(&bare.s, 0), nullptr);
  EXPECT_EQ(bare.s.currentAnimation, nullptr);
  EXPECT_EQ(bare.s.frame, 0.0f);
  EXPECT_EQ(bare.s.skeleton->skin, nullptr);

  // No skeleton data: an empty record that every routine passes over.
  const SkeletonSpriteData none = {};
  Held empty(&none);
  EXPECT_EQ(empty.s.skeleton, nullptr);
  EXPECT_EQ(empty.s.state, nullptr);
  EXPECT_FALSE(SkeletonInstance_Update(&empty.s, Owner(), nullptr, 3.0f, 1.0f, 1.0f, 0.0f));
  EXPECT_FALSE(SkeletonInstance_SetAnimation(&empty.s, "walk", 0, true, nullptr));
  // The 7s show that a failed bounding box call leaves the output alone.
  float box[4] = {7, 7, 7, 7};
  EXPECT_FALSE(SkeletonInstance_ComputeBoundingBox(&empty.s, box, 0, 0, 0, 1, 1, 0));
  EXPECT_EQ(box[0], 7.0f);
  SkeletonInstance_Destroy(&empty.s);  // twice: still nothing
}

// With no mix, wave replaces walk on track 0 at once, which leaves one entry each on tracks 0 and
// 1. With a mix of 0.5 s, walk is still held as the entry being faded from, so three entries have
// to be disposed.
TEST_F(SkeletonSetup, DestroyingDisposesEveryEntryOnceAndAllowsASecondSetup) {
  struct Case {
    const char* what;
    float mix;  // from walk to wave on track 0; wave also on track 1
    int entries;
  };
  const Case cases[] = {{"one entry per track", 0.0f, 2}, {"an entry fading out too", 0.5f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkeletonInstance s;
    SkeletonInstance_Init(&s, data_);
    SkeletonInstance_SetMix(&s, "walk", "wave", c.mix);
    SkeletonInstance_SetAnimation(&s, "wave", 0, true, nullptr);
    SkeletonInstance_SetAnimation(&s, "wave", 1, true, nullptr);
    // The entries the sets replaced are gone once applied.
    SkeletonInstance_Update(&s, nullptr, nullptr, 1.0f, 1, 1, 0);
    // Installed only after the update has got rid of the replaced entries, so the count covers the
    // destruction alone.
    s.state->listener = CountDisposed;
    g_Disposed = 0;
    SkeletonInstance_Destroy(&s);
    EXPECT_EQ(g_Disposed, c.entries);
    EXPECT_EQ(s.skeleton, nullptr);
    EXPECT_EQ(s.state, nullptr);
    // Destroying leaves null pointers behind, so the same record can be set up again and starts
    // over with the first animation.
    SkeletonInstance_Setup(&s, data_->skeletonData);
    EXPECT_STREQ(SkeletonInstance_GetTrack(&s, 0)->animation->name, "walk");
    SkeletonInstance_Destroy(&s);
  }
}

// The copy takes over the animations, the frame and the skin but has a skeleton and state data of
// its own, so posing one or changing its mixes doesn't reach the other.
TEST_F(SkeletonSetup, ACopyShowsTheSourcesAnimationFrameAndSkin) {
  Held source(data_);
  SkeletonInstance_SetAnimation(&source.s, "wave", 0, false, nullptr);
  SkeletonInstance_SetAnimation(&source.s, "wave", 1, false, nullptr);
  source.s.frame = 12.0f;
  SkeletonInstance_SetSkin(&source.s, "blue");
  // The copy is a separate heap record that the caller must pass to SkeletonInstance_Delete.
  SkeletonInstance* copy = SkeletonInstance_Copy(&source.s);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->currentAnimation->name, "wave");
  // Every track of the copy loops, whatever the source's did.
  for (int32_t track : {0, 1}) {
    ASSERT_NE(SkeletonInstance_GetTrack(copy, track), nullptr) << track;
    EXPECT_TRUE(SkeletonInstance_GetTrack(copy, track)->loop) << track;
  }
  EXPECT_EQ(copy->frame, 12.0f);
  EXPECT_STREQ(copy->skeleton->skin->name, "blue");
  EXPECT_NE(copy->skeleton, source.s.skeleton);
  EXPECT_NE(copy->stateData, source.s.stateData);
  SkeletonInstance_Delete(copy);
  EXPECT_EQ(SkeletonInstance_Copy(nullptr), nullptr);
}

using SkeletonFrames = SkeletonRig;

// The sprite's speed counts only when it is in frames per second and not 0: 15 gives 1/15 s.
// Otherwise the game speed decides; without one, the last frame time in microseconds, where 40000
// gives 1/25 s; and with nothing to go by, 1/30 s.
TEST_F(SkeletonFrames, FrameTimeFollowsTheSpriteOrTheGameSpeed) {
  struct Case {
    const char* what;
    bool sprite;
    int32_t speedType;
    float speed;
    double gameSpeed;
    int64_t frameDelta;
    float expected;
  };
  const Case cases[] = {
      {"speed per game frame", true, 1, 5.0f, 60.0, 0, 1.0f / 60.0f},
      {"frames per second", true, 0, 15.0f, 60.0, 0, 1.0f / 15.0f},
      {"a sprite speed of none", true, 0, 0.0f, 60.0, 0, 1.0f / 60.0f},
      {"no sprite", false, 0, 0.0f, 50.0, 0, 1.0f / 50.0f},
      {"no fixed speed: the last frame time", false, 0, 0.0f, 0.0, 40000, 1.0f / 25.0f},
      {"neither", false, 0, 0.0f, 0.0, 0, 1.0f / 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetGameSpeed(c.gameSpeed);
    g_TimingFrameDelta.store(c.frameDelta);
    CSprite sprite;
    sprite.m_playbackSpeedType = c.speedType;
    sprite.m_playbackSpeed = c.speed;
    EXPECT_EQ(Bits(SkeletonInstance_GetFrameTime(c.sprite ? &sprite : nullptr)), Bits(c.expected));
  }
  // Both settings are shared, so they are put back before frame counts are taken. At 30 frames a
  // second, the one second of walk makes 30 frames.
  g_TimingFrameDelta.store(0);
  SetGameSpeed(30.0);
  Held h(data_);
  EXPECT_FLOAT_EQ(SkeletonInstance_GetFrameCount(&h.s, nullptr), 30.0f);
  // The count comes from the entry on track 0, so with the track cleared it is 0.
  SkeletonInstance_ClearTrack(&h.s, 0, false, 0.0f);
  EXPECT_EQ(SkeletonInstance_GetFrameCount(&h.s, nullptr), 0.0f);
}

// A full update at frame `from` (moving there from 0 as a jump), then the
// step under test.
TEST_F(SkeletonFrames, TheUpdateTurnsFrameStepsIntoAnimationTime) {
  // The previous direction tells a wrap from a jump. Going forwards, 29.5 to 0.5 is one frame on,
  // so the time becomes 30.5/30 and not 29 frames less. Going back from time 0.02 by two frames
  // gives about -0.047, and the animation's one second is added: 0.953. A crossing leaves the
  // direction at 0.
  struct Case {
    const char* what;
    float from;
    int32_t direction;  // the previous step's
    float trackTimeBefore;
    float to;
    float trackTimeAfter;
    int32_t directionAfter;
    float frameAfter;
  };
  const Case cases[] = {
      {"forwards across the end: one frame on", 29.5f, 1, 29.5f / 30, 0.5f, 30.5f / 30, 0, 0.5f},
      {"one frame forwards", 3.0f, 0, 0.1f, 4.0f, 0.1f + 1.0f / 30, 1, 4.0f},
      {"two frames back", 10.0f, 0, 10.0f / 30, 8.0f, 10.0f / 30 - 2.0f / 30, -1, 8.0f},
      {"back below the start: wraps to the end", 2.0f, 0, 0.02f, 0.0f, 1.0f - (2.0f / 30 - 0.02f), -1, 0.0f},
      {"backwards across the start", 0.5f, -1, 0.5f / 30, 29.5f, 0.5f / 30 - 1.0f / 30 + 1.0f, 0, 29.5f},
      {"a frame past the end is wrapped", 28.0f, 0, 28.0f / 30, 31.0f, 31.0f / 30, 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Held h(data_);
    // Uses up the full update that a new instance is due, so the step below is judged by its frame
    // difference.
    SkeletonInstance_Update(&h.s, nullptr, nullptr, 0.0f, 1, 1, 0);
    // The position, direction and track time are set by hand, which lets each case start from a
    // state of its own without playing up to it.
    h.s.frame = c.from;
    h.s.direction = c.direction;
    SkeletonInstance_GetTrack(&h.s, 0)->trackTime = c.trackTimeBefore;
    // The frame is wrapped but the track time may run past the end: from 28 to 31 the time is
    // 31/30 while the frame reads 1.
    EXPECT_TRUE(SkeletonInstance_Update(&h.s, nullptr, nullptr, c.to, 1, 1, 0));
    EXPECT_NEAR(TrackTime(h.s), c.trackTimeAfter, 1e-5);
    EXPECT_EQ(h.s.direction, c.directionAfter);
    // The frame count is 1 / (1 / 30) in single precision, a little under 30.
    EXPECT_NEAR(h.s.frame, c.frameAfter, 1e-5);
  }
}

// When frame, scale and rotation stay the same and nothing is dirty, the update returns false and
// doesn't apply the animation. An owner still gets its event 58 and fresh rotated bounds; without
// an owner nothing is done.
TEST_F(SkeletonFrames, AnUnchangedFrameTakesTheQuickPath) {
  StandInOwner();
  struct Case {
    const char* what;
    bool owner;
    bool dirty;
    bool zeroFrames;
    float frame;  // the instance is at 5
    bool result;
    std::vector<int32_t> events;
    float advanced;  // track time gained
  };
  // The dirty flag forces a full update but adds no time, since the frame has not moved. The
  // exception is an animation without length, which has no frames to measure by and is moved on by
  // a whole second.
  const Case cases[] = {
      {"with an owner: its update event and the transform", true, false, false, 5.0f, false, {58}, 0.0f},
      {"within the epsilon", true, false, false, 5.000001f, false, {58}, 0.0f},
      {"no owner: nothing at all", false, false, false, 5.0f, false, {}, 0.0f},
      {"dirty: applied where it stands", true, true, false, 5.0f, true, {58}, 0.0f},
      {"dirty with no frames: a whole second on", false, true, true, 5.0f, true, {}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_ = {};
    Held h(data_);
    if (c.zeroFrames) SkeletonInstance_SetAnimation(&h.s, "still", 0, true, nullptr);
    // Brings the instance to frame 5 and clears the first dirty flag; the case then sets the flag
    // as it needs it.
    SkeletonInstance_Update(&h.s, nullptr, nullptr, 5.0f, 1, 1, 0);
    h.s.dirty = c.dirty ? 1 : 0;
    // The rig has one bounding polygon, so a count that is back at 1 means that the transform ran.
    h.s.rotatedBounds->count = 0;  // shows whether the transform ran
    const float before = TrackTime(h.s);
    EXPECT_EQ(SkeletonInstance_Update(&h.s, c.owner ? Owner() : nullptr, nullptr, c.frame, 1, 1, 0), c.result);
    EXPECT_EQ(log_.events, c.events);
    EXPECT_NEAR(TrackTime(h.s) - before, c.advanced, 1e-6);
    EXPECT_EQ(h.s.rotatedBounds->count, c.owner || c.result ? 1 : 0);
    EXPECT_EQ(h.s.dirty, 0);
  }
}

// The rotation is applied only to the rotated copy; the plain bounds stay as posed. A quarter turn
// takes (x, y) to (y, -x), so the corner (1, 0) lands on (0, -1) and (2, -1) on (-1, -2).
TEST_F(SkeletonFrames, ScaleAndRotationReachTheSkeletonAndItsRotatedBounds) {
  Held h(data_);
  ASSERT_TRUE(SkeletonInstance_Update(&h.s, nullptr, nullptr, 0.0f, 1, 1, 90.0f));
  ASSERT_EQ(h.s.bounds->count, 1);
  ASSERT_EQ(h.s.rotatedBounds->count, 1);
  const float* plain = h.s.bounds->polygons[0]->vertices;
  const float* turned = h.s.rotatedBounds->polygons[0]->vertices;
  EXPECT_EQ(plain[0], 1.0f);
  EXPECT_EQ(plain[1], 0.0f);
  EXPECT_NEAR(turned[0], 0.0f, 1e-6);
  EXPECT_EQ(turned[1], -1.0f);
  // Posed y down: (1,0) (2,0) (2,-1) (1,-1) turned a quarter: x in [-1, 0], y in [-2, -1].
  EXPECT_NEAR(h.s.rotatedBounds->minX, -1.0f, 1e-6);
  EXPECT_NEAR(h.s.rotatedBounds->maxX, 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(h.s.rotatedBounds->minY, -2.0f);
  EXPECT_FLOAT_EQ(h.s.rotatedBounds->maxY, -1.0f);
  EXPECT_FLOAT_EQ(h.s.bounds->minX, 1.0f);
  EXPECT_FLOAT_EQ(h.s.bounds->minY, -1.0f);
  EXPECT_FLOAT_EQ(h.s.bounds->maxY, 0.0f);
  float box[4];
  // Scaled by 2 the square spans x 2 to 4. Turned, that becomes y -4 to -2, and at y 50 the box
  // runs from 46 to 48.
  ASSERT_TRUE(SkeletonInstance_ComputeBoundingBox(&h.s, box, 0.0f, 100, 50, 2, 1, 90.0f));
  EXPECT_FLOAT_EQ(box[1], 50.0f - 4.0f);  // the x scale of 2 doubles the square before it turns
  EXPECT_FLOAT_EQ(box[3], 50.0f - 2.0f);
  // Asking for a box is not a pure query: the scale and rotation passed in stay on the instance.
  EXPECT_EQ(h.s.skeleton->scaleX, 2.0f);
  EXPECT_EQ(h.s.rotation, 90.0f);
}

// Half a second at 30 frames a second is frame 15. The carry is added to the image index, 30 + 1 =
// 31 and wrapped to 1, and is set to 0 so that it isn't counted again by the next call.
TEST_F(SkeletonFrames, ToTimeAndFromAnInstancesIndexAndCarry) {
  StandInOwner();
  Held h(data_);
  ASSERT_TRUE(SkeletonInstance_UpdateToTime(&h.s, 0.5f, 1, 1, 0));
  EXPECT_EQ(h.s.frame, 15.0f);
  float carry = 30.0f;
  SkeletonInstance_UpdateFromInstance(&h.s, Owner(), nullptr, 1.0f, &carry, 1, 1, 0);
  EXPECT_EQ(carry, 0.0f);
  EXPECT_NEAR(h.s.frame, 1.0f, 1e-5);  // 31 wrapped
  // The event target is no longer set once the update is over.
  EXPECT_EQ(SkeletonEventTarget, nullptr);
}

using SkeletonTracks = SkeletonRig;

// Setting returns true only when a mix takes over on track 0; the frame then runs on and the
// record stays clean. Without a mix track 0 restarts at frame 0 and is marked dirty. Other tracks
// return false and touch neither the frame nor the current animation.
TEST_F(SkeletonTracks, SettingAnAnimationRestartsOrMixesAsTrackZeroDecides) {
  struct Case {
    const char* what;
    const char* name;
    int32_t track;
    float mix;  // from walk to the new one
    bool result;
    const char* onTrack;  // then on that track
    bool restarted;  // frame 0 and dirty
  };
  // A null name means the first animation on track 0 but nothing on any other track. An unknown
  // name leaves the running animation as it is. Tracks below 0 or from kMaxTracks up are refused,
  // and asking for their entry gives null.
  const Case cases[] = {
      {"the one playing, no mix: restart", "walk", 0, 0.0f, false, "walk", true},
      {"another, no mix: restart", "wave", 0, 0.0f, false, "wave", true},
      {"a mix of 0.2 s", "wave", 0, 0.2f, true, "wave", false},
      {"no name on track 0: the first", nullptr, 0, 0.0f, false, "walk", true},
      {"no such animation", "nope", 0, 0.0f, false, "walk", false},
      {"another track", "wave", 2, 0.0f, false, "wave", false},
      {"no name on another track", nullptr, 2, 0.0f, false, nullptr, false},
      {"a negative track", "wave", -1, 0.0f, false, nullptr, false},
      {"the last track", "wave", kMaxTracks - 1, 0.0f, false, "wave", false},
      // The table is sized by the track: one past the bound is refused.
      {"past the last track", "wave", kMaxTracks, 0.0f, false, nullptr, false},
      {"a billion", "wave", 1000000000, 0.0f, false, nullptr, false},
      {"the top of the range", "wave", INT32_MAX, 0.0f, false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Held h(data_);
    // Frame 7 with the dirty flag cleared, so a restart can be told from a call that did nothing.
    SkeletonInstance_Update(&h.s, nullptr, nullptr, 7.0f, 1, 1, 0);
    SkeletonInstance_SetMix(&h.s, "walk", "wave", c.mix);
    ASSERT_EQ(h.s.frame, 7.0f);
    EXPECT_EQ(SkeletonInstance_SetAnimation(&h.s, c.name, c.track, true, nullptr), c.result);
    const spTrackEntry* entry = SkeletonInstance_GetTrack(&h.s, c.track);
    if (c.onTrack == nullptr) {
      EXPECT_EQ(entry, nullptr);
    } else {
      ASSERT_NE(entry, nullptr);
      EXPECT_STREQ(entry->animation->name, c.onTrack);
    }
    EXPECT_EQ(h.s.frame, c.restarted ? 0.0f : 7.0f);
    EXPECT_EQ(h.s.dirty, c.restarted ? 1 : 0);
    if (c.track != 0) EXPECT_STREQ(h.s.currentAnimation->name, "walk");
    // Holds for the refused huge tracks too: the table must not have grown for them.
    EXPECT_LE(h.s.state->trackCount, kMaxTracks);
  }
}

// The same call returns true on one instance and false on the other, because the mix was set only
// in the first one's state data.
TEST_F(SkeletonTracks, MixesAreTheInstancesOwnAndClearingFades) {
  Held a(data_), b(data_);
  SkeletonInstance_SetMix(&a.s, "walk", "wave", 0.25f);
  SkeletonInstance_SetMix(&a.s, "walk", "wave", 0.5f);  // replaces
  SkeletonInstance_SetMix(&a.s, "walk", "nope", 0.5f);  // ignored
  EXPECT_TRUE(SkeletonInstance_SetAnimation(&a.s, "wave", 0, true, nullptr));
  EXPECT_EQ(SkeletonInstance_GetTrack(&a.s, 0)->mixDuration, 0.5f);
  EXPECT_FALSE(SkeletonInstance_SetAnimation(&b.s, "wave", 0, true, nullptr));

  // Clearing with a fade puts the runtime's empty animation on the track and mixes into it. The
  // track end equals the mix time, so the entry doesn't outlast the fade. The current animation is
  // still wave.
  SkeletonInstance_ClearTrack(&a.s, 0, true, 0.3f);
  const spTrackEntry* empty = SkeletonInstance_GetTrack(&a.s, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->animation, spAnimation_empty());
  EXPECT_EQ(empty->mixDuration, 0.3f);
  EXPECT_EQ(empty->trackEnd, 0.3f);
  EXPECT_STREQ(a.s.currentAnimation->name, "wave");
  // Without a fade the entry is gone at once. Clearing a track that was never used adds none, so
  // the count stays 1.
  SkeletonInstance_ClearTrack(&b.s, 0, false, 0.0f);
  EXPECT_EQ(SkeletonInstance_GetTrack(&b.s, 0), nullptr);
  SkeletonInstance_ClearTrack(&b.s, 5, true, 0.3f);  // no such track: nothing
  EXPECT_EQ(b.s.state->trackCount, 1);
}

// A frame is wrapped into the animation's length before it becomes time: 35 of 30 frames gives
// 5/30 s and -1 gives 29/30 s. An animation without length has nothing to wrap into and gets 0.
TEST_F(SkeletonTracks, TrackFramesWrapIntoTheAnimation) {
  struct Case {
    const char* what;
    const char* animation;
    float frame;
    float trackTime;
  };
  const Case cases[] = {
      {"past the end", "walk", 35.0f, WrapFloat(35.0f, 30.0f) / 30.0f},
      {"before the start", "walk", -1.0f, WrapFloat(-1.0f, 30.0f) / 30.0f},
      {"inside", "walk", 12.0f, 12.0f / 30.0f},
      {"an animation of no length", "still", 12.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Held h(data_);
    SkeletonInstance_SetAnimation(&h.s, c.animation, 0, true, nullptr);
    // Cleared by hand so the flag checked below can only come from setting the frame.
    h.s.dirty = 0;
    SkeletonInstance_SetTrackFrame(&h.s, 0, c.frame);
    EXPECT_EQ(Bits(TrackTime(h.s)), Bits(c.trackTime));
    EXPECT_EQ(h.s.dirty, 1);
    EXPECT_FLOAT_EQ(SkeletonInstance_GetTrackFrame(&h.s, 0), c.trackTime * 30.0f);
  }
  // Pins the wrap itself: 35 in 30 is exactly 5, with no rounding left over.
  EXPECT_EQ(Bits(5.0f / 30.0f), Bits(WrapFloat(35.0f, 30.0f) / 30.0f));
  Held h(data_);
  h.s.dirty = 0;
  SkeletonInstance_SetTrackFrame(&h.s, 3, 4.0f);  // no track
  EXPECT_EQ(h.s.dirty, 0);
  EXPECT_EQ(SkeletonInstance_GetTrackFrame(&h.s, 3), 0.0f);
  // Below one whole frame a second there is no rate to convert with, so setting changes nothing
  // and reading gives 0.
  SetGameSpeed(0.5);  // an integer fps of 0
  SkeletonInstance_SetTrackFrame(&h.s, 0, 4.0f);
  EXPECT_EQ(h.s.dirty, 0);
  EXPECT_EQ(SkeletonInstance_GetTrackFrame(&h.s, 0), 0.0f);
  SetGameSpeed(60.0);
  EXPECT_FLOAT_EQ(SkeletonInstance_GetTrackFrameCount(&h.s, nullptr, 0), 60.0f);
  EXPECT_EQ(SkeletonInstance_GetTrackFrameCount(&h.s, nullptr, 1), 0.0f);
}

// A length too large for an i32 frame count gives the largest count.
TEST_F(SkeletonTracks, AFrameCountPastTheI32RangeSaturates) {
  // The last key sets the length, here 1e30 s. Times 60 that is far outside an int32_t, where a
  // plain float conversion would be undefined.
  const SkeletonSpriteData* endless = Read(
      R"({"bones":[{"name":"root"}],"animations":{"ages":{"bones":{"root":{"rotate":[{"time":0},{"time":1e30}]}}}}})");
  ASSERT_NE(endless->skeletonData, nullptr);
  Held h(endless);
  SetGameSpeed(60.0);
  EXPECT_EQ(SkeletonInstance_GetAnimationFrames(&h.s, "ages"), INT32_MAX);
}

TEST_F(SkeletonTracks, AnimationQueriesAndTheirWarnings) {
  Held h(data_);
  // The frame rate is cut to a whole number before it is multiplied: one second at 59.94 gives 59
  // frames.
  SetGameSpeed(59.94);
  EXPECT_EQ(SkeletonInstance_GetAnimationFrames(&h.s, "walk"), 59);
  EXPECT_EQ(SkeletonInstance_GetAnimationDuration(&h.s, "long"), 1.5);
  SetGameSpeed(60.0);
  int32_t count = -1;
  // Returns a block the caller frees with MemoryManager::Free. At 60 frames a second the values 30
  // and 90 are keys at 0.5 s and 1.5 s; the second sits right at the animation's end and is still
  // listed.
  float* frames = SkeletonInstance_GetEventFrames(&h.s, "long", "step", &count);
  ASSERT_NE(frames, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(frames[0], 30.0f);
  EXPECT_EQ(frames[1], 90.0f);
  MemoryManager::Free(frames);

  struct Case {
    const char* animation;
    const char* event;
    const char* warning;
  };
  // Each row gets one step further than the last: no animation, no timelines, timelines but no
  // events, events but none of that name. Only the first reason met is printed.
  const Case cases[] = {
      {"nope", "step", "WARNING: Could not find animation \"nope\"\n"},
      {"still", "step", "WARNING: Animation \"still\" has no timelines\n"},
      {"turn", "step", "WARNING: Could not find any events in animation \"turn\"\n"},
      {"walk", "mark", "WARNING: Could not find event with name \"mark\" in animation \"walk\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    // A new capture for every case, so an earlier warning can't be taken for this one.
    test::ConsoleCapture console;
    // A count that isn't 0, to show that a failed query resets it along with returning null.
    count = 7;
    EXPECT_EQ(SkeletonInstance_GetEventFrames(&h.s, c.animation, c.event, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(console.All(), c.warning);
  }
  test::ConsoleCapture console;
  EXPECT_EQ(SkeletonInstance_GetAnimationDuration(&h.s, "nope"), 0.0);
  EXPECT_EQ(SkeletonInstance_GetAnimationFrames(&h.s, "nope"), 0);
  EXPECT_EQ(console.All(),
            "WARNING: Could not find animation \"nope\"\nWARNING: Could not find animation \"nope\"\n");
}

using SkeletonEvents = SkeletonRig;

// The step from frame 0 to 16 passes the key, and the script sees event 59 with a map describing
// it. The trailing 5 in the logged text is the number of entries in that map.
TEST_F(SkeletonEvents, AnEventKeyRunsTheAnimationEventWithItsMap) {
  StandInOwner();
  Held h(data_);
  SkeletonInstance_Update(&h.s, nullptr, nullptr, 0.0f, 1, 1, 0);
  // Keys are delivered to the instance named here. The update itself gets no owner, so event 58
  // stays out of the log.
  SkeletonEventTargetScope target(Owner());
  EXPECT_TRUE(SkeletonInstance_Update(&h.s, nullptr, nullptr, 16.0f, 1, 1, 0));
  EXPECT_EQ(log_.events, std::vector<int32_t>{59});
  // The key has no string: the event's own "walk".
  ASSERT_EQ(log_.maps.size(), 1u);
  EXPECT_EQ(log_.maps[0], "name=step;track=0.000000;integer=3.000000;float=0.250000;string=walk;5");
  EXPECT_EQ(eventData_, -1);
}

// The map is valid only while event 59 runs. A script may destroy it early, and the cleanup
// afterwards must cope with an index that no longer finds a map.
TEST_F(SkeletonEvents, TheMapGoesAfterTheEventWhoeverDestroysIt) {
  StandInOwner();
  struct Case {
    const char* what;
    bool scriptDestroys;
  };
  for (const Case c : {Case{"left to the listener", false}, Case{"destroyed by the script", true}}) {
    SCOPED_TRACE(c.what);
    log_ = {};
    // Remembers the index from inside the handler; it also proves that the handler ran, since it
    // would otherwise still be -1.
    int32_t seen = -1;
    log_.during59 = [&] {
      seen = eventData_;
      if (c.scriptDestroys) DsMap_Destroy(eventData_);
    };
    Held h(data_);
    SkeletonInstance_Update(&h.s, nullptr, nullptr, 0.0f, 1, 1, 0);
    SkeletonEventTargetScope target(Owner());
    SkeletonInstance_Update(&h.s, nullptr, nullptr, 16.0f, 1, 1, 0);
    ASSERT_GE(seen, 0);
    EXPECT_EQ(FindDsMap(seen), nullptr);
    EXPECT_EQ(eventData_, -1);
  }
}

// Records a handler drops while an update runs are set aside, each once
// however often it is dropped, and freed once the updates end.
TEST_F(SkeletonEvents, RecordsDroppedDuringAnUpdateAreSetAsideOnceAndFreedAfter) {
  StandInOwner();
  std::vector<SkeletonInstance*> dropped;
  log_.during59 = [&] {
    // Reading `retired` after the record was dropped works only because an update is running: the
    // drop marks the record and leaves the freeing for later. The second drop must notice the
    // mark.
    for (int i = 0; i < 2000; ++i) {
      SkeletonInstance* r = SkeletonInstance_New(data_);
      dropped.push_back(r);
      SkeletonInstance_Delete(r);
      SkeletonInstance_Delete(r);  // dropped again: still one entry
      EXPECT_EQ(r->retired, 1);
    }
  };
  Held h(data_);
  SkeletonInstance_Update(&h.s, nullptr, nullptr, 0.0f, 1, 1, 0);
  SkeletonEventTargetScope target(Owner());
  SkeletonInstance_Update(&h.s, nullptr, nullptr, 16.0f, 1, 1, 0);
  ASSERT_EQ(dropped.size(), 2000u);
  // Each is freed once here (a second free is a sanitizer report, a record
  // never freed a leak report).
  SkeletonInstance_FreeRetired();
}

// A key reaches a script only if a target is set and the instance still lives. With two tracks the
// handler runs once for each, with a map of its own.
TEST_F(SkeletonEvents, EventsAreGatedByTargetFrameAndTheLivingInstance) {
  StandInOwner();
  struct Case {
    const char* what;
    bool target;
    bool secondTrack;
    bool gone;
    std::vector<std::string> maps;
  };
  const std::string walk = "name=step;track=0.000000;integer=3.000000;float=0.250000;string=walk;5";
  // Wave's key brings its own integer 9, and the track number tells the two maps apart.
  const std::string wave = "name=step;track=1.000000;integer=9.000000;float=0.250000;string=walk;5";
  const Case cases[] = {
      {"one track", true, false, false, {walk}},
      {"two tracks: one map each, in track order", true, true, false, {walk, wave}},
      {"no target: none", false, true, false, {}},
      {"a destroyed instance: none", true, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_ = {};
    log_.gone = c.gone;
    std::vector<int32_t> between;
    // Taken while the handler runs: each map must hold exactly its five entries, so nothing is
    // left over from the track before.
    log_.during59 = [&] { between.push_back(static_cast<int32_t>(FindDsMap(eventData_)->Count())); };
    Held h(data_);
    if (c.secondTrack) SkeletonInstance_SetAnimation(&h.s, "wave", 1, true, nullptr);
    SkeletonInstance_Update(&h.s, nullptr, nullptr, 0.0f, 1, 1, 0);
    SkeletonEventTargetScope target(c.target ? Owner() : nullptr);
    SkeletonInstance_Update(&h.s, nullptr, nullptr, 16.0f, 1, 1, 0);
    EXPECT_EQ(log_.maps, c.maps);
    EXPECT_EQ(eventData_, -1);
    for (int32_t n : between) EXPECT_EQ(n, 5);
    // The same frame again (another scale makes it a full update): its
    // events are not let through twice.
    SkeletonInstance_Update(&h.s, nullptr, nullptr, 16.0f, 2, 2, 0);
    EXPECT_EQ(log_.maps, c.maps);
    if (c.target) EXPECT_TRUE(SkeletonEventsSuppressed);
  }
}

// The runtime's hero: "walk" keys "step" at 0.25 s (no string: the event's
// "left") and 0.75 s (its own "right"); skin "alt" swaps the head.
TEST_F(SkeletonEvents, TheHeroFixturesKeysAndSkinsReachTheInstance) {
  // The skeleton and atlas come from fixture files, so this goes through a complete rig and not
  // the small text one.
  StandInOwner();
  const std::string json = skeltest::Fixture("hero.json"), atlas = skeltest::Fixture("hero.atlas");
  Held h(rigs_.Read(json.c_str(), atlas.c_str()));
  ASSERT_NE(h.s.skeleton, nullptr);
  EXPECT_STREQ(h.s.currentAnimation->name, "walk");
  EXPECT_FLOAT_EQ(SkeletonInstance_GetFrameCount(&h.s, nullptr), 30.0f);
  SkeletonInstance_Update(&h.s, nullptr, nullptr, 0.0f, 1, 1, 0);
  // Set after the first update, so the events counted come from the loop alone.
  SkeletonEventTargetScope target(Owner());
  // Steps of five frames up to 25. The keys at 0.25 s and 0.75 s are frames 7.5 and 22.5, so one
  // is passed between 5 and 10 and the other between 20 and 25, each once.
  for (float frame = 5.0f; frame < 30.0f; frame += 5.0f) SkeletonInstance_Update(&h.s, nullptr, nullptr, frame, 1, 1, 0);
  EXPECT_EQ(log_.maps, (std::vector<std::string>{
                           "name=step;track=0.000000;integer=3.000000;float=0.250000;string=left;5",
                           "name=step;track=0.000000;integer=3.000000;float=0.250000;string=right;5"}));
  // Changing the skin swaps the attachment in the head slot right away, with no update in between.
  SkeletonInstance_SetSkin(&h.s, "alt");
  const spSlot* head = h.s.skeleton->slots[1];
  ASSERT_NE(head->attachment, nullptr);
  EXPECT_STREQ(head->attachment->name, "head-alt");
  int32_t count = 0;
  float* frames = SkeletonInstance_GetEventFrames(&h.s, "walk", "step", &count);
  ASSERT_EQ(count, 2);
  EXPECT_FLOAT_EQ(frames[0], 7.5f);
  EXPECT_FLOAT_EQ(frames[1], 22.5f);
  MemoryManager::Free(frames);
}

// Scopes nest: an inner null target turns delivery off for a while, and leaving the scope brings
// back the outer target instead of clearing it.
TEST_F(SkeletonEvents, TheTargetScopePutsTheOuterTargetBack) {
  CInstance* outer = Owner();
  {
    SkeletonEventTargetScope draw(outer);
    {
      SkeletonEventTargetScope query(nullptr);
      EXPECT_EQ(SkeletonEventTarget, nullptr);
    }
    EXPECT_EQ(SkeletonEventTarget, outer);
  }
  EXPECT_EQ(SkeletonEventTarget, nullptr);
}

}  // namespace
